// The editor of the store's card rates: debit and credit 1x to 12x, each
// between 0 and 100 %; saved one by one, the first failure named.
import { useState } from 'react';
import { errorText } from '../../platform';
import { salvarTaxaPagamento, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui/toast';
import { SIMULADOR_TEXTS, toRate, type TaxasSimulador } from './simulador';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

interface TaxasEditorModalProps {
  taxas: TaxasSimulador;
  storeId: string;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

export function TaxasEditorModal({ taxas, storeId, onClose, onSaved }: TaxasEditorModalProps) {
  const [edicao, setEdicao] = useState<{ debito: string; credito: string[] }>(() => ({
    debito: String(taxas.debito),
    credito: taxas.credito.map(String),
  }));
  const { busy: salvando, run } = useSubmitOnce();

  const salvar = async () => {
    await run(async () => {
      const debito = toRate(edicao.debito);
      const lidas = edicao.credito.map(toRate);
      if (debito === null) {
        showToast(SIMULADOR_TEXTS.debitoFora, 'error');
        return;
      }
      const fora = lidas.findIndex((t) => t === null);
      if (fora >= 0) {
        showToast(SIMULADOR_TEXTS.creditoFora(fora + 1), 'error');
        return;
      }
      const credito = lidas.map((t) => t ?? 0);
      try {
        const base = { taxa_fixa: 0, ativo: true, store_id: storeId };
        if (!(await salvarTaxaPagamento({ ...base, forma_pagamento: 'debito', parcelas: 1, taxa_percentual: debito }))) {
          showToast(SIMULADOR_TEXTS.falhaDebito, 'error');
          return;
        }
        for (let i = 0; i < 12; i += 1) {
          if (!(await salvarTaxaPagamento({ ...base, forma_pagamento: 'credito', parcelas: i + 1, taxa_percentual: credito[i] }))) {
            showToast(SIMULADOR_TEXTS.falhaCredito(i + 1), 'error');
            return;
          }
        }
        await onSaved();
        showToast(SIMULADOR_TEXTS.salvas, 'success');
        onClose();
        window.dispatchEvent(new Event(TAXAS_UPDATED_EVENT));
      } catch (err) {
        await onSaved();
        showToast(errorText(err, SIMULADOR_TEXTS.erro), 'error');
      }
    });
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      title="Editar taxas padrão"
      size="lg"
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn-primary" disabled={salvando} onClick={() => void salvar()}>
            💾 Salvar Alterações
          </button>
        </>
      }
    >
      <p className="simular-nota">Configure as taxas para débito e crédito (1x a 12x). Estas taxas serão aplicadas automaticamente nas vendas.</p>
      <label className="simular-field">
        Taxa de débito (%)
        <input
          className="form-input"
          type="number"
          step="0.01"
          min="0"
          max="100"
          value={edicao.debito}
          onChange={(e) => setEdicao((p) => ({ ...p, debito: e.target.value }))}
        />
      </label>
      <h4>Taxas de crédito por parcelas (%)</h4>
      <div className="simular-grade-credito">
        {edicao.credito.map((v, i) => (
          <label key={i} className="simular-field">
            {`${i + 1}x`}
            <input
              className="form-input"
              type="number"
              step="0.01"
              min="0"
              max="100"
              value={v}
              onChange={(e) => setEdicao((p) => ({ ...p, credito: p.credito.map((x, j) => (j === i ? e.target.value : x)) }))}
            />
          </label>
        ))}
      </div>
    </Modal>
  );
}
