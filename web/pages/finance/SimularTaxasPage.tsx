// The card-fee simulator: the net amount of a debit or credit payment at the
// store's rates, and the editor of those rates.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { getActiveStoreId, REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';
import { carregarTaxasPagamento, inicializarTaxasPadrao, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { PageHeader } from '../../ui/PageHeader';
import { TableMobile } from '../../ui/TableMobile';
import { formatMoney } from '../../format';
import { lerTaxas, lerValorSimulado, PADRAO, pct, simular, type TaxasSimulador } from './simulador';
import { TaxasEditorModal } from './TaxasEditorModal';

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

  const storeId = (getActiveStoreId() ?? '').trim() || 'default';

  const carregar = useCallback(async () => {
    // never rejects: the lookups answer the defaults meanwhile
    await carregarTaxasPagamento();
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
    const names = ['storage', TAXAS_UPDATED_EVENT, REPO_EVENTS.sqliteReady, STORE_CHANGED_EVENT];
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
          <button type="button" className="btn-secondary" onClick={() => setEditando(true)}>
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

      {editando ? <TaxasEditorModal taxas={taxas} storeId={storeId} onClose={() => setEditando(false)} onSaved={carregar} /> : null}
    </div>
  );
}
