// The settings page's maintenance cleanups over the store's ten everyday
// collections, kept beside the repositories so the page reaches them only
// through these functions. Used devices, people, suppliers, card fees,
// settings and attachments are never touched here.
//
// Easy to get wrong: a repository removes only ids it has loaded, and a
// collection that was never opened counts as empty until loaded, so every
// operation awaits `listAsync()` before it counts or removes anything.
import { errorText } from '../platform';
import {
  clientesRepo,
  cobrancasRepo,
  codigosRepo,
  devolucoesRepo,
  encomendasRepo,
  financeiroRepo,
  ordensRepo,
  produtosRepo,
  recibosRepo,
  vendasRepo,
  type Repository,
} from './repositories';
import { logger } from '../diagnostics/logger';
import { getValidStoreId } from './store-id';

export interface CleanupResult {
  success: boolean;
  removed: Record<string, number>;
  error?: string;
}

interface CleanupCollection {
  name: string;
  repo: Pick<Repository, 'listAsync' | 'remove' | 'clear'>;
  testFields: readonly string[];
}

const STORE_CLEANUP_COLLECTIONS: readonly CleanupCollection[] = [
  { name: 'clientes', repo: clientesRepo, testFields: ['nome'] },
  { name: 'produtos', repo: produtosRepo, testFields: ['nome'] },
  { name: 'vendas', repo: vendasRepo, testFields: ['clienteNome', 'vendedor', 'observacoes'] },
  { name: 'ordens', repo: ordensRepo, testFields: ['clienteNome'] },
  { name: 'financeiro', repo: financeiroRepo, testFields: ['descricao', 'responsavel'] },
  { name: 'cobrancas', repo: cobrancasRepo, testFields: ['clienteNome'] },
  { name: 'devolucoes', repo: devolucoesRepo, testFields: ['clienteNome'] },
  { name: 'encomendas', repo: encomendasRepo, testFields: ['clienteNome'] },
  { name: 'recibos', repo: recibosRepo, testFields: ['clienteNome'] },
  { name: 'codigos', repo: codigosRepo, testFields: ['codigo'] },
];

const TEST_DATA_MARKERS = ['[TESTE_E2E]', '[TESTE_PERSIST]'] as const;

const CLEANUP_LOGS = {
  clear: '[StoreCleanup] ❌ Erro ao limpar dados:',
  orphans: '[StoreCleanup] ❌ Erro ao remover dados órfãos:',
  tests: '[StoreCleanup] ❌ Erro ao remover dados de teste:',
} as const;

type Row = Record<string, unknown>;

function isTestRow(row: Row, fields: readonly string[]): boolean {
  return fields.some((f) => {
    const v = row[f];
    if (v == null) return false;
    const text = String(v).trim();
    return TEST_DATA_MARKERS.some((m) => text.includes(m));
  });
}

function rowStoreId(row: Row): string {
  const a = row.store_id;
  if (typeof a === 'string' && a !== '') return a;
  const b = row.storeId;
  return typeof b === 'string' ? b : '';
}

async function run(log: string, collections: readonly CleanupCollection[], step: (c: CleanupCollection) => Promise<number>): Promise<CleanupResult> {
  const removed: Record<string, number> = {};
  try {
    for (const c of collections) removed[c.name] = await step(c);
    return { success: true, removed };
  } catch (err) {
    logger.error(log, err);
    const message = errorText(err, 'Erro desconhecido');
    return { success: false, removed, error: message };
  }
}

async function removeWhere(c: CleanupCollection, pick: (row: Row) => boolean): Promise<number> {
  const rows = (await c.repo.listAsync()) as Row[];
  let n = 0;
  for (const row of rows) {
    if (!pick(row)) continue;
    if (await c.repo.remove(String(row.id))) n += 1;
  }
  return n;
}

export function clearStoreData(collections = STORE_CLEANUP_COLLECTIONS): Promise<CleanupResult> {
  return run(CLEANUP_LOGS.clear, collections, async (c) => {
    const before = (await c.repo.listAsync()).length;
    if (!(await c.repo.clear())) throw new Error(`Falha ao limpar ${c.name}`);
    const after = (await c.repo.listAsync()).length;
    return Math.max(0, before - after);
  });
}

export function removeOrphanData(collections = STORE_CLEANUP_COLLECTIONS): Promise<CleanupResult> {
  const store = getValidStoreId() || '';
  return run(CLEANUP_LOGS.orphans, collections, (c) =>
    removeWhere(c, (row) => {
      const id = rowStoreId(row);
      return id === '' || id !== store;
    }),
  );
}

export function removeTestData(collections = STORE_CLEANUP_COLLECTIONS): Promise<CleanupResult> {
  return run(CLEANUP_LOGS.tests, collections, (c) => removeWhere(c, (row) => isTestRow(row, c.testFields)));
}

export function removedTotal(result: CleanupResult): number {
  return Object.values(result.removed).reduce((a, b) => a + b, 0);
}
