// The card-fee simulator: the net amount of a debit or credit payment at the
// store's rates, and the editor of those rates.
import { errorText } from '../../platform';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { getActiveStoreId, taxasPagamentoRepo } from '../../data';
import { getTaxaPagamento, inicializarTaxasPadrao, salvarTaxaPagamento, TAXAS_PADRAO, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { TableMobile } from '../../ui/TableMobile';
import { showToast } from '../../ui/toast';
import { formatMoney } from '../../format';

export const SIMULADOR_TEXTS = {
  debitoFora: 'Taxa de débito deve estar entre 0% e 100%',
  creditoFora: (n: number) => `Taxa de crédito ${n}x deve estar entre 0% e 100%`,
  falhaDebito: 'Falha ao salvar taxa de débito.',
  falhaCredito: (n: number) => `Falha ao salvar taxa de crédito ${n}x.`,
  salvas: '✅ Taxas salvas com sucesso!',
  erro: '❌ Erro ao salvar taxas',
} as const;

export interface TaxasSimulador {
  debito: number;
  credito: number[]; // index 0 is 1x
}

const PADRAO: TaxasSimulador = {
  debito: TAXAS_PADRAO.find((t) => t.forma_pagamento === 'debito')!.taxa_percentual,
  credito: Array.from({ length: 12 }, (_, i) => TAXAS_PADRAO.find((t) => t.forma_pagamento === 'credito' && t.parcelas === i + 1)!.taxa_percentual),
};

// The amount as typed: its first comma is the decimal point; a text that
// does not start with a number counts as 0.
export function lerValorSimulado(texto: string): number {
  const n = Number.parseFloat(texto.replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

export interface ResultadoSimulacao {
  valor: number;
  taxa: number;
  valorTaxa: number;
  liquido: number;
  valorParcela: number | null;
  percentualLiquido: number;
}

export function simular(valor: number, tipo: 'credito' | 'debito', parcelas: number, taxas: TaxasSimulador): ResultadoSimulacao | null {
  if (!(valor > 0)) return null;
  const taxa = tipo === 'debito' ? taxas.debito : (taxas.credito[parcelas - 1] ?? 0);
  const valorTaxa = (valor * taxa) / 100;
  const liquido = valor - valorTaxa;
  return {
    valor,
    taxa,
    valorTaxa,
    liquido,
    valorParcela: tipo === 'credito' && parcelas > 1 ? valor / parcelas : null,
    percentualLiquido: (liquido / valor) * 100,
  };
}

const pct = (v: number) => `${v.toFixed(2)}%`;

function lerTaxas(storeId: string): TaxasSimulador {
  return {
    debito: getTaxaPagamento('debito', 1, storeId).taxa_percentual,
    credito: Array.from({ length: 12 }, (_, i) => getTaxaPagamento('credito', i + 1, storeId).taxa_percentual),
  };
}

const toRate = (text: string): number => {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : 0;
};

interface LinhaTaxa {
  id: string;
  tipo: string;
  parcelas: string;
  taxa: number;
}

export function SimularTaxasPage() {
  const [valorTexto, setValorTexto] = useState('1000.00');
  const [tipo, setTipo] = useState<'credito' | 'debito'>('credito');
  const [parcelas, setParcelas] = useState(1);
  const [taxas, setTaxas] = useState<TaxasSimulador>(PADRAO);
  const [editando, setEditando] = useState(false);
  const [edicao, setEdicao] = useState<{ debito: string; credito: string[] }>({ debito: '', credito: [] });
  const [salvando, setSalvando] = useState(false);

  const storeId = (getActiveStoreId() ?? '').trim() || 'default';

  const carregar = useCallback(async () => {
    try {
      await taxasPagamentoRepo.preloadLocal();
    } catch {
      // the lookups answer the defaults meanwhile
    }
    await inicializarTaxasPadrao(storeId);
    setTaxas(lerTaxas(storeId));
  }, [storeId]);

  useEffect(() => {
    void carregar();
    const late = setTimeout(() => void carregar(), 280);
    const onEvent = () => void carregar();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void carregar();
    };
    const names = ['storage', TAXAS_UPDATED_EVENT, 'kestrova:sqlite-ready', 'kestrova:store-changed'];
    for (const n of names) window.addEventListener(n, onEvent);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearTimeout(late);
      for (const n of names) window.removeEventListener(n, onEvent);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [carregar]);

  const resultado = useMemo(() => simular(lerValorSimulado(valorTexto), tipo, parcelas, taxas), [valorTexto, tipo, parcelas, taxas]);

  const linhas: LinhaTaxa[] = useMemo(
    () => [
      { id: 'debito', tipo: 'Débito', parcelas: '-', taxa: taxas.debito },
      ...taxas.credito.map((t, i) => ({ id: `credito-${i + 1}`, tipo: 'Crédito', parcelas: `${i + 1}x`, taxa: t })),
    ],
    [taxas],
  );

  const abrirEdicao = () => {
    setEdicao({ debito: String(taxas.debito), credito: taxas.credito.map(String) });
    setEditando(true);
  };

  const salvar = async () => {
    if (salvando) return;
    const debito = toRate(edicao.debito);
    const credito = edicao.credito.map(toRate);
    if (debito < 0 || debito > 100) {
      showToast(SIMULADOR_TEXTS.debitoFora, 'error');
      return;
    }
    const fora = credito.findIndex((t) => t < 0 || t > 100);
    if (fora >= 0) {
      showToast(SIMULADOR_TEXTS.creditoFora(fora + 1), 'error');
      return;
    }
    setSalvando(true);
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
      await carregar();
      showToast(SIMULADOR_TEXTS.salvas, 'success');
      setEditando(false);
      window.dispatchEvent(new Event(TAXAS_UPDATED_EVENT));
    } catch (err) {
      await carregar();
      showToast(errorText(err, SIMULADOR_TEXTS.erro), 'error');
    } finally {
      setSalvando(false);
    }
  };

  return (
    <div className="simular-taxas-page page-container">
      <PageHeader
        kicker="Financeiro e taxas"
        title="Simulador de taxas"
        subtitle="Calcule taxas e valores líquidos para débito e crédito com base na configuração atual."
      />
      <div className="simular-taxas-grid">
        <section className="simular-card">
          <h3>Parâmetros da simulação</h3>
          <label className="simular-field">
            Valor da Venda
            <span className="simular-valor">
              <span className="simular-prefix">R$</span>
              <input
                className="form-input"
                inputMode="decimal"
                placeholder="0,00"
                value={valorTexto}
                onChange={(e) => setValorTexto(e.target.value.replace(/[^\d,]/g, ''))}
              />
            </span>
          </label>
          <fieldset className="simular-field">
            <legend>Tipo de Transação</legend>
            <label>
              <input type="radio" name="tipo" checked={tipo === 'credito'} onChange={() => setTipo('credito')} /> Crédito
            </label>
            <label>
              <input
                type="radio"
                name="tipo"
                checked={tipo === 'debito'}
                onChange={() => {
                  setTipo('debito');
                  setParcelas(1);
                }}
              />{' '}
              Débito
            </label>
          </fieldset>
          {tipo === 'credito' && (
            <label className="simular-field">
              Número de Parcelas
              <select className="form-input" value={parcelas} onChange={(e) => setParcelas(Number(e.target.value))}>
                {Array.from({ length: 12 }, (_, i) => (
                  <option key={i + 1} value={i + 1}>{`${i + 1}x`}</option>
                ))}
              </select>
            </label>
          )}
          <button type="button" className="btn-secondary" onClick={abrirEdicao}>
            Editar taxas padrão
          </button>
        </section>

        {resultado && (
          <section className="simular-card simular-resultado">
            <h3>Resultado da simulação</h3>
            <p className="simular-tipo">
              {tipo === 'credito' ? 'Crédito' : 'Débito'}
              {tipo === 'credito' && parcelas > 1 && <span className="simular-badge">{`${parcelas}x`}</span>}
            </p>
            <dl className="simular-linhas">
              <dt>Valor Bruto:</dt>
              <dd>{formatMoney(resultado.valor)}</dd>
              <dt>{`Taxa (${pct(resultado.taxa)}):`}</dt>
              <dd className="negativo">{`- ${formatMoney(resultado.valorTaxa)}`}</dd>
              {resultado.valorParcela !== null && (
                <>
                  <dt>Valor por Parcela:</dt>
                  <dd>{formatMoney(resultado.valorParcela)}</dd>
                </>
              )}
              <dt>Valor Líquido a Receber:</dt>
              <dd className="destaque">{formatMoney(resultado.liquido)}</dd>
            </dl>
            <dl className="simular-resumo">
              <dt>Taxa Aplicada:</dt>
              <dd>{pct(resultado.taxa)}</dd>
              <dt>Desconto:</dt>
              <dd>{formatMoney(resultado.valorTaxa)}</dd>
              <dt>Percentual Líquido:</dt>
              <dd>{pct(resultado.percentualLiquido)}</dd>
            </dl>
          </section>
        )}
      </div>

      <section className="simular-card">
        <h3>Taxas configuradas</h3>
        <table className="simular-tabela">
          <thead>
            <tr>
              <th>Tipo</th>
              <th>Parcelas</th>
              <th>Taxa (%)</th>
            </tr>
          </thead>
          <tbody>
            {linhas.map((l) => (
              <tr key={l.id}>
                <td>{l.tipo}</td>
                <td>{l.parcelas}</td>
                <td>{pct(l.taxa)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="simular-tabela-mobile">
          <TableMobile<LinhaTaxa>
            columns={[
              { key: 'tipo', label: 'Tipo', render: (l) => (l.id === 'debito' ? '💵 Débito' : '💳 Crédito') },
              { key: 'parcelas', label: 'Parcelas' },
              { key: 'taxa', label: 'Taxa', render: (l) => pct(l.taxa) },
            ]}
            data={linhas}
            keyExtractor={(l) => l.id}
            emptyMessage="Nenhuma taxa configurada"
          />
        </div>
      </section>

      <Modal
        isOpen={editando}
        onClose={() => setEditando(false)}
        title="Editar taxas padrão"
        size="lg"
        footer={
          <>
            <button type="button" className="btn-secondary" onClick={() => setEditando(false)}>
              Cancelar
            </button>
            <button type="button" className="btn-primary" disabled={salvando} onClick={() => void salvar()}>
              💾 Salvar Alterações
            </button>
          </>
        }
      >
        <p className="simular-nota">
          Configure as taxas para débito e crédito (1x a 12x). Estas taxas serão aplicadas automaticamente nas vendas.
        </p>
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
                onChange={(e) =>
                  setEdicao((p) => ({ ...p, credito: p.credito.map((x, j) => (j === i ? e.target.value : x)) }))
                }
              />
            </label>
          ))}
        </div>
      </Modal>
    </div>
  );
}

export default SimularTaxasPage;
