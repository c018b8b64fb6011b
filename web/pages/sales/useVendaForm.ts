// The sale form's state: its fields, its lines (with the line that takes the
// focus), the sale id of this opening, the warranty preferences that fill
// it; `useTotaisVenda` gives its money.
//
// Easy to get wrong:
// - one sale id per opening, kept after a refusal: a retry after a partial
//   failure updates that sale instead of making a second;
// - the warranty preferences arrive after the form may have been filled:
//   pinned months replace the form's, pinned terms fill only empty terms.
import { useCallback, useMemo, useRef, useState } from 'react';
import { hydratePref, readPrefBool, readPrefNumber, readPrefString, setPref } from '../../access/prefs';
import { generateId, getActiveStoreId, STORE_CHANGED_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { calcularTotaisVenda } from '../../sales/money';
import type { Produto, TotaisVenda } from '../../sales/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import {
  adicionarUmaUnidade,
  GARANTIA_SEM_PREFS,
  garantiaPrefKeys,
  lerDesconto,
  linhaVazia,
  mesesGarantia,
  prefVerdadeira,
  type FormularioVenda,
  type GarantiaPrefs,
  type LinhaVenda,
} from './vendas-model';

const ZERO: TotaisVenda = {
  totalBruto: 0,
  descontoValor: 0,
  totalFinal: 0,
  taxaValor: 0,
  totalLiquido: 0,
  custoTotal: 0,
  lucroBruto: 0,
  lucroLiquido: 0,
};

function formInicial(prefs: GarantiaPrefs): FormularioVenda {
  return {
    clienteId: '',
    formaPagamento: 'dinheiro',
    parcelas: 1,
    desconto: '',
    descontoTipo: 'valor',
    warranty_months: prefs.pinned ? prefs.months : 0,
    warranty_terms: prefs.termsPinned ? prefs.terms : '',
    observacoes: '',
  };
}

function lerPrefsLocais(): GarantiaPrefs {
  const keys = garantiaPrefKeys(getActiveStoreId());
  return {
    pinned: readPrefBool(keys.pinned),
    months: mesesGarantia(readPrefNumber(keys.months, 0)),
    termsPinned: readPrefBool(keys.termsPinned),
    terms: readPrefString(keys.terms, ''),
  };
}

const salvarPref = (key: string, value: string | null) => {
  setPref(key, value).catch((err) => logger.warn('[VendasPage] Falha ao gravar preferência:', key, err));
};

// The form's money, with the fee percentage of its method and instalments.
export function useTotaisVenda(linhas: readonly LinhaVenda[], form: FormularioVenda, taxaPercentual: number): TotaisVenda {
  return useMemo(() => {
    if (linhas.length === 0) return ZERO;
    return calcularTotaisVenda([...linhas], lerDesconto(form.desconto), form.descontoTipo, taxaPercentual);
  }, [linhas, form.desconto, form.descontoTipo, taxaPercentual]);
}

export function useVendaForm() {
  const [vendaId, setVendaId] = useState('');
  const [prefs, setPrefs] = useState<GarantiaPrefs>(GARANTIA_SEM_PREFS);
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;
  const [form, setForm] = useState<FormularioVenda>(() => formInicial(GARANTIA_SEM_PREFS));
  const [linhas, setLinhas] = useState<LinhaVenda[]>([]);
  const [focoKey, setFocoKey] = useState<string | null>(null);

  // ---- warranty preferences ------------------------------------------------

  const aplicarPrefs = useCallback((p: GarantiaPrefs) => {
    setPrefs(p);
    setForm((f) => ({
      ...f,
      warranty_months: p.pinned ? p.months : f.warranty_months,
      warranty_terms: p.termsPinned && !f.warranty_terms.trim() ? p.terms : f.warranty_terms,
    }));
  }, []);

  useLatestLoad(
    () => {
      aplicarPrefs(lerPrefsLocais());
      const keys = garantiaPrefKeys(getActiveStoreId());
      return Promise.all([hydratePref(keys.pinned), hydratePref(keys.months), hydratePref(keys.termsPinned), hydratePref(keys.terms)]);
    },
    (lidas) => {
      if (!lidas) return;
      const [pinned, months, termsPinned, terms] = lidas;
      aplicarPrefs({
        pinned: prefVerdadeira(pinned),
        months: mesesGarantia(months ?? 0),
        termsPinned: prefVerdadeira(termsPinned),
        terms: terms ?? '',
      });
    },
    [STORE_CHANGED_EVENT],
    { storage: false, visibility: false },
  );

  const alternarMesesFixos = () => {
    const keys = garantiaPrefKeys(getActiveStoreId());
    if (prefs.pinned) {
      salvarPref(keys.pinned, '0');
      salvarPref(keys.months, '0');
      setPrefs((p) => ({ ...p, pinned: false, months: 0 }));
      return;
    }
    const meses = mesesGarantia(form.warranty_months);
    salvarPref(keys.pinned, '1');
    salvarPref(keys.months, String(meses));
    setPrefs((p) => ({ ...p, pinned: true, months: meses }));
    setForm((f) => (f.warranty_months === 0 ? { ...f, warranty_months: meses } : f));
  };

  const alternarTermosFixos = () => {
    const keys = garantiaPrefKeys(getActiveStoreId());
    if (prefs.termsPinned) {
      salvarPref(keys.termsPinned, null);
      setPrefs((p) => ({ ...p, termsPinned: false }));
      return;
    }
    const termos = form.warranty_terms.trim();
    salvarPref(keys.terms, termos);
    salvarPref(keys.termsPinned, '1');
    setPrefs((p) => ({ ...p, termsPinned: true, terms: termos }));
    setForm((f) => (f.warranty_terms.trim() ? f : { ...f, warranty_terms: termos }));
  };

  // ---- fields and lines ----------------------------------------------------

  const resetar = useCallback(() => {
    setForm(formInicial(prefsRef.current));
    setLinhas([]);
    setFocoKey(null);
  }, []);

  // A fresh form with the sale id of this opening.
  const iniciar = useCallback(() => {
    resetar();
    setVendaId(generateId());
  }, [resetar]);

  const mudar = useCallback((patch: Partial<FormularioVenda>) => setForm((f) => ({ ...f, ...patch })), []);

  // A new line takes the focus, so that a scan made right after the click
  // lands in it.
  const novaLinha = (manual: boolean) => {
    const linha = linhaVazia(manual);
    setFocoKey(linha.key);
    setLinhas((ls) => [...ls, linha]);
  };

  const mudarLinha = (key: string, change: (l: LinhaVenda) => LinhaVenda) => setLinhas((ls) => ls.map((l) => (l.key === key ? change(l) : l)));

  const removerLinha = (key: string) => setLinhas((ls) => ls.filter((x) => x.key !== key));

  const tocarProdutoRapido = (p: Produto) => setLinhas((ls) => adicionarUmaUnidade(ls, p));

  const preenchido =
    linhas.length > 0 ||
    form.clienteId !== '' ||
    form.desconto.trim() !== '' ||
    form.observacoes.trim() !== '' ||
    form.warranty_months > 0 ||
    form.warranty_terms.trim() !== '' ||
    form.formaPagamento !== 'dinheiro' ||
    form.parcelas !== 1;

  return {
    vendaId,
    form,
    mudar,
    linhas,
    focoKey,
    prefs,
    preenchido,
    iniciar,
    resetar,
    novaLinha,
    mudarLinha,
    removerLinha,
    tocarProdutoRapido,
    alternarMesesFixos,
    alternarTermosFixos,
  };
}

export type VendaFormState = ReturnType<typeof useVendaForm>;
