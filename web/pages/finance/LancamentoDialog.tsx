// The hand entry or exit of the cash-flow page: reason, category, who and
// how much; a large amount is confirmed first, and a double click posts once.
import { useState } from 'react';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { lerValorDigitado } from '../../finance/fluxo';
import { formatMoney } from '../../format';
import { criarMovimentacao } from '../../ledger/movimentacoes';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui/toast';

const LANCAMENTO_MANUAL_TEXTS = {
  valorInvalido: 'Informe um valor válido.',
  semResponsavel: 'Informe o responsável.',
  motivoCurto: 'Descreva o motivo com pelo menos 5 caracteres.',
  confirmarValor: (entrada: boolean, valor: string) => `Confirmar ${entrada ? 'entrada' : 'saída'} manual de ${valor}?`,
} as const;

const CATEGORIAS = {
  entrada: ['Caixa', 'Aporte', 'Receita extra', 'Outro'],
  saida: ['Despesa', 'Retirada', 'Fornecedor', 'Salário', 'Outro'],
} as const;

export function LancamentoDialog({ tipo, onClose, onSaved }: { tipo: 'entrada' | 'saida'; onClose: () => void; onSaved: () => void }) {
  const [motivo, setMotivo] = useState('');
  const [categoria, setCategoria] = useState<string>(CATEGORIAS[tipo][0]);
  const [responsavel, setResponsavel] = useState('');
  const [valor, setValor] = useState('');
  const { busy: salvando, run } = useSubmitOnce();

  const confirmar = () =>
    run(async () => {
      const v = lerValorDigitado(valor);
      if (!Number.isFinite(v) || !(v > 0)) return showToast(LANCAMENTO_MANUAL_TEXTS.valorInvalido, 'warning');
      if (!responsavel.trim()) return showToast(LANCAMENTO_MANUAL_TEXTS.semResponsavel, 'warning');
      if (motivo.trim().length < 5) return showToast(LANCAMENTO_MANUAL_TEXTS.motivoCurto, 'warning');
      if (v >= 1000 && !window.confirm(LANCAMENTO_MANUAL_TEXTS.confirmarValor(tipo === 'entrada', formatMoney(v)))) return;
      const mov = await criarMovimentacao(tipo, v, responsavel, motivo, { origem_tipo: 'manual', categoria });
      if (mov) {
        onSaved();
        onClose();
      }
    });

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={tipo === 'entrada' ? 'Nova Entrada' : 'Nova Saída'}
      size="md"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancelar
          </button>
          <button
            type="button"
            className={`btn ${tipo === 'entrada' ? 'btn-primary' : 'btn-danger'}`}
            disabled={salvando}
            onClick={() => void confirmar()}
          >
            {salvando ? 'Salvando...' : 'Confirmar'}
          </button>
        </>
      }
    >
      <label className="form-field">
        <span>Motivo *</span>
        <textarea value={motivo} placeholder="Ex.: sangria, reforço de caixa, pagamento fornecedor..." onChange={(e) => setMotivo(e.target.value)} />
      </label>
      <label className="form-field">
        <span>Categoria</span>
        <select value={categoria} onChange={(e) => setCategoria(e.target.value)}>
          {CATEGORIAS[tipo].map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </label>
      <label className="form-field">
        <span>Responsável *</span>
        <input value={responsavel} placeholder="Seu nome" onChange={(e) => setResponsavel(e.target.value)} />
      </label>
      <label className="form-field">
        <span>Valor *</span>
        <input value={valor} placeholder="0,00" inputMode="decimal" onChange={(e) => setValor(e.target.value)} />
      </label>
    </Modal>
  );
}
