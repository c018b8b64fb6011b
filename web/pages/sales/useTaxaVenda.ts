// The fee percentage of the sale form's method and instalments.
//
// Easy to get wrong: the fee lookups are synchronous and answer the defaults
// until the fee table has loaded: the table is loaded on opening and the
// percentage looked up again whenever its repository reports it (re)loaded.
import { useEffect, useState } from 'react';
import { getActiveStoreId, REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';
import { carregarTaxasPagamento, TAXAS_TABLE_KEY, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { taxaPercentualDaForma } from './vendas-model';

export function useTaxaVenda(formaPagamento: string, parcelas: number): number {
  const [taxaPercentual, setTaxaPercentual] = useState(0);
  const [taxasVersao, setTaxasVersao] = useState(0);

  useEffect(() => {
    let alive = true;
    void carregarTaxasPagamento().then(() => {
      if (alive) setTaxasVersao((n) => n + 1);
    });
    const onRepo = (e: Event) => {
      const tableKey = (e as CustomEvent<{ tableKey?: string } | undefined>).detail?.tableKey;
      if (tableKey === TAXAS_TABLE_KEY) setTaxasVersao((n) => n + 1);
    };
    const onTaxas = () => setTaxasVersao((n) => n + 1);
    window.addEventListener(REPO_EVENTS.repoChanged, onRepo);
    window.addEventListener(REPO_EVENTS.sqliteReady, onRepo);
    window.addEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    window.addEventListener(STORE_CHANGED_EVENT, onTaxas);
    return () => {
      alive = false;
      window.removeEventListener(REPO_EVENTS.repoChanged, onRepo);
      window.removeEventListener(REPO_EVENTS.sqliteReady, onRepo);
      window.removeEventListener(TAXAS_UPDATED_EVENT, onTaxas);
      window.removeEventListener(STORE_CHANGED_EVENT, onTaxas);
    };
  }, []);

  useEffect(() => {
    setTaxaPercentual(taxaPercentualDaForma(formaPagamento, parcelas, getActiveStoreId() ?? ''));
  }, [formaPagamento, parcelas, taxasVersao]);

  return taxaPercentual;
}
