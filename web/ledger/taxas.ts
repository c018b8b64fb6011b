// The card-fee table: the store's rows in `taxas_pagamento`, the built-in
// default table that answers until the store has its own, the lookups the
// sale and service-order pages use, the save with its checks, and the seed.
//
// Easy to get wrong: the lookups are synchronous and read only what is
// loaded; before the collection has loaded they answer the defaults. A page
// that takes a fee loads the collection when it opens and looks again on its
// change event.
import { generateId, resolveStoreId, taxasPagamentoRepo } from '../data';
import { logger } from '../diagnostics';
import { emitEvent } from '../events';

interface TaxaPagamento {
  id: string;
  store_id: string;
  forma_pagamento: string;
  parcelas: number;
  taxa_percentual: number;
  taxa_fixa: number;
  ativo: boolean;
  created_at?: string;
  updated_at?: string;
  [field: string]: unknown;
}

interface TaxaPagamentoInput {
  id?: string;
  store_id?: string;
  forma_pagamento: string;
  parcelas: number;
  taxa_percentual: number;
  taxa_fixa: number;
  ativo: boolean;
  [field: string]: unknown;
}

export const TAXAS_UPDATED_EVENT = 'kestrova-taxas-updated';
// The collection's key in the repository change events (`kestrova:repo-changed`,
// `kestrova:sqlite-ready`), by which a page knows the table has (re)loaded.
export const TAXAS_TABLE_KEY = 'taxas_pagamento';

const CREDITO: Array<[number, number]> = [
  [1, 3.95],
  [2, 7.99],
  [3, 8.99],
  [4, 9.99],
  [5, 10.99],
  [6, 11.99],
  [7, 12.99],
  [8, 13.99],
  [9, 14.99],
  [10, 14.99],
  [11, 15.49],
  [12, 15.49],
];

type TaxaPadrao = Pick<TaxaPagamento, 'forma_pagamento' | 'parcelas' | 'taxa_percentual' | 'taxa_fixa' | 'ativo'>;

const padrao = (forma_pagamento: string, parcelas: number, taxa_percentual: number): TaxaPadrao => ({
  forma_pagamento,
  parcelas,
  taxa_percentual,
  taxa_fixa: 0,
  ativo: true,
});

export const TAXAS_PADRAO: readonly TaxaPadrao[] = Object.freeze([
  padrao('dinheiro', 1, 0),
  padrao('pix', 1, 0),
  padrao('debito', 1, 1.66),
  ...CREDITO.map(([n, pct]) => padrao('credito', n, pct)),
  padrao('outro', 1, 0),
]);

const TAXA_TEXTS = {
  storeDoContexto: '[TaxasPagamento] ✅ store_id obtido do contexto:',
  semStore: '[TaxasPagamento] ❌ store_id não definido! Configure a loja (?store=UUID na URL)',
  formaObrigatoria: '[TaxasPagamento] forma_pagamento é obrigatório',
  parcelas: '[TaxasPagamento] Parcelas deve estar entre 1 e 12',
  percentual: '[TaxasPagamento] Taxa percentual deve estar entre 0 e 100',
  fixa: '[TaxasPagamento] Taxa fixa não pode ser negativa',
  atualizada: '[TaxasPagamento] Taxa atualizada e sincronizada:',
  existenteAtualizada: '[TaxasPagamento] Taxa existente atualizada e sincronizada:',
  criada: '[TaxasPagamento] Nova taxa criada e sincronizada:',
  erroSalvar: '[TaxasPagamento] Erro ao salvar taxa:',
  seedSemStore: '[TaxasPagamento] ❌ Não é possível inicializar taxas sem store_id válido',
  jaExistem: '[TaxasPagamento] Taxas já existem para esta loja',
  inicializando: '[TaxasPagamento] Inicializando taxas padrão para loja:',
  inicializadas: '[TaxasPagamento] ✅ Taxas padrão inicializadas:',
  erroInicializar: '[TaxasPagamento] Erro ao inicializar taxas padrão:',
} as const;

function storedRows(): TaxaPagamento[] {
  return (taxasPagamentoRepo.list() as unknown[]).filter(
    (r): r is TaxaPagamento => !!r && typeof r === 'object' && typeof (r as TaxaPagamento).id === 'string',
  );
}

// Steps 1 and 2 of the lookup: the stored row that answers, if any.
function findStored(rows: TaxaPagamento[], forma: string, parcelas: number): TaxaPagamento | null {
  const exact = rows.find((r) => r.forma_pagamento === forma && Number(r.parcelas) === parcelas && r.ativo === true);
  if (exact) return exact;
  if (forma !== 'credito') {
    const single = rows.find((r) => r.forma_pagamento === forma && Number(r.parcelas) === 1 && r.ativo === true);
    if (single) return single;
  }
  return null;
}

// Starts (or joins) the load of the store's rows; the lookups read them once
// it has finished. Never rejects.
export async function carregarTaxasPagamento(): Promise<void> {
  try {
    await taxasPagamentoRepo.listAsync();
  } catch {
    // the lookups keep answering the defaults
  }
}

export function getTaxaPagamento(forma: string, parcelas = 1, storeId = ''): TaxaPagamento {
  const stored = findStored(storedRows(), forma, parcelas);
  if (stored) return stored;
  const def = TAXAS_PADRAO.find((t) => t.forma_pagamento === forma && t.parcelas === parcelas);
  if (def) return { ...def, id: `default-${forma}-${parcelas}`, store_id: storeId };
  return {
    id: `fallback-${forma}-${parcelas}`,
    store_id: storeId,
    forma_pagamento: forma,
    parcelas,
    taxa_percentual: 0,
    taxa_fixa: 0,
    ativo: true,
  };
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function calcularTaxa(valor: number, forma: string, parcelas = 1, storeId = '') {
  const row = getTaxaPagamento(forma, parcelas, storeId);
  const valorTaxa = (valor * num(row.taxa_percentual)) / 100 + num(row.taxa_fixa);
  return { percentual: num(row.taxa_percentual), valorTaxa, valorFinal: Math.max(0, valor - valorTaxa) };
}

export function calcularTaxaCartao(valor: number, forma: string, parcelas = 1, storeId = '') {
  const { percentual, valorTaxa } = calcularTaxa(valor, forma, parcelas, storeId);
  return { taxa_valor: valorTaxa, taxa_percentual: percentual };
}

export function calcularTaxaDetalhada(valor: number, forma: string, parcelas = 1, storeId = '') {
  const row = getTaxaPagamento(forma, parcelas, storeId);
  const taxa = (valor * num(row.taxa_percentual)) / 100 + num(row.taxa_fixa);
  let juros = 0;
  if (forma === 'credito' && parcelas > 1) {
    const avista = getTaxaPagamento('credito', 1, storeId);
    juros = Math.max(0, taxa - ((valor * num(avista.taxa_percentual)) / 100 + num(avista.taxa_fixa)));
  }
  return {
    taxa_total: Math.max(0, taxa),
    taxa_percentual: num(row.taxa_percentual),
    taxa_fixa: num(row.taxa_fixa),
    juros_parcelamento: juros,
    parcelas: parcelas || 1,
  };
}

export async function salvarTaxaPagamento(input: TaxaPagamentoInput): Promise<TaxaPagamento | null> {
  try {
    let storeId = typeof input.store_id === 'string' ? input.store_id.trim() : '';
    if (!storeId) {
      storeId = resolveStoreId().storeId ?? '';
      if (storeId) logger.info(TAXA_TEXTS.storeDoContexto, storeId);
    }
    if (!storeId) {
      logger.error(TAXA_TEXTS.semStore);
      return null;
    }
    if (!input.forma_pagamento) {
      logger.error(TAXA_TEXTS.formaObrigatoria);
      return null;
    }
    const parcelas = input.parcelas;
    if (!(typeof parcelas === 'number' && parcelas >= 1 && parcelas <= 12)) {
      logger.error(TAXA_TEXTS.parcelas);
      return null;
    }
    const pct = input.taxa_percentual;
    if (!(typeof pct === 'number' && pct >= 0 && pct <= 100)) {
      logger.error(TAXA_TEXTS.percentual);
      return null;
    }
    if (!(typeof input.taxa_fixa === 'number' && input.taxa_fixa >= 0)) {
      logger.error(TAXA_TEXTS.fixa);
      return null;
    }
    const now = new Date().toISOString();
    const rows = storedRows();
    if (input.id) {
      // A replaced row keeps when it was first created.
      const previous = rows.find((r) => r.id === input.id);
      const row = { ...input, id: input.id, store_id: storeId, updated_at: now } as TaxaPagamento;
      if (previous?.created_at) row.created_at = previous.created_at;
      const saved = (await taxasPagamentoRepo.upsert(row)) as TaxaPagamento | null;
      logger.info(TAXA_TEXTS.atualizada, input.id);
      return saved;
    }
    const existing = findStored(rows, input.forma_pagamento, parcelas);
    if (existing) {
      const row = { ...input, id: existing.id, store_id: storeId, updated_at: now } as TaxaPagamento;
      if (existing.created_at) row.created_at = existing.created_at;
      const saved = (await taxasPagamentoRepo.upsert(row)) as TaxaPagamento | null;
      logger.info(TAXA_TEXTS.existenteAtualizada, existing.id);
      return saved;
    }
    const row = { ...input, id: generateId(), store_id: storeId, created_at: now, updated_at: now } as TaxaPagamento;
    const saved = (await taxasPagamentoRepo.upsert(row)) as TaxaPagamento | null;
    logger.info(TAXA_TEXTS.criada, row.id);
    if (saved) emitEvent(TAXAS_UPDATED_EVENT);
    return saved;
  } catch (err) {
    logger.error(TAXA_TEXTS.erroSalvar, err);
    return null;
  }
}

export async function inicializarTaxasPadrao(storeId?: string): Promise<void> {
  try {
    const id = (typeof storeId === 'string' ? storeId.trim() : '') || resolveStoreId().storeId || '';
    if (!id) {
      logger.error(TAXA_TEXTS.seedSemStore);
      return;
    }
    const rows = await taxasPagamentoRepo.listAsync();
    if (rows.length > 0) {
      logger.info(TAXA_TEXTS.jaExistem);
      return;
    }
    logger.info(TAXA_TEXTS.inicializando, id);
    for (const t of TAXAS_PADRAO) {
      await salvarTaxaPagamento({ ...t, store_id: id });
    }
    logger.info(TAXA_TEXTS.inicializadas, TAXAS_PADRAO.length);
  } catch (err) {
    logger.error(TAXA_TEXTS.erroInicializar, err);
  }
}

const ICONES: Record<string, string> = {
  dinheiro: '💵',
  pix: '📱',
  debito: '💳',
  credito: '💳',
  cartao: '💳',
  boleto: '🧾',
  outro: '📝',
};

export function iconeFormaPagamento(forma: string): string {
  return ICONES[forma] ?? '💰';
}
