// Windows of the large collections: a page asks for the rows it shows (one
// page of a list, a count, sums over a period, one record) and the host
// answers by SQL over the record index kept beside the records
// (src/ext/record_index.h), so nothing reads a whole sales or ledger history
// to show a screen.
//
// Relies on: the store's connection (db.ts), which opens the index before its
// first write through `setRecordIndexOpener`, so every write of this run is
// indexed in its own transaction; the key file's place (crypto.ts), where the
// host opens sealed values and makes search tokens.
//
// Easy to get wrong:
// - A window says whether its collection's index is `complete`. An existing
//   store is indexed once, in steps, in the background (`moveStoreIndex`);
//   until then a page must say the list is being prepared, never show a
//   partial list or sum as the whole.
// - Field, order and group names are the host's fixed list (`WindowField`);
//   anything else is refused there. The user's text goes only into `search`.
// - Search finds words by their beginning for customers and products, and
//   whole words for sales; a query of digits (a CPF or phone as typed) is
//   matched as one run of digits.
import { errorText, hasHostBridge, sql, whenSignedIn } from '../platform';
import { hasErrorCode } from '../platform/errors';
import type { IndexProgress, WindowArgs, WindowSum } from '../platform/sql';
import { logger } from '../diagnostics/logger';
import { KEY_FILE_NAME, KEY_FOLDER, dataKeyFile, isCryptoDisabled } from './crypto';
import { openStoreDatabase, setRecordIndexOpener, type StoreConnection } from './db';
import { getAppDirs, joinPath } from './files';
import { getActiveStoreId } from './store-id';

/** The collections the host indexes, in the order a move indexes them. */
const WINDOWED_COLLECTIONS = ['sales', 'finance', 'customers', 'products', 'orders', 'cobrancas'] as const;
export type WindowedCollection = (typeof WINDOWED_COLLECTIONS)[number];

/**
 * What each indexed column holds, per collection (the host's fixed list):
 * at: the record's date in ms; num: its document number; amount: its value;
 * qty: stock; kind, status, method, origin, category: short codes; ref: a
 * foreign id.
 */
type WindowField = 'at' | 'num' | 'amount' | 'qty' | 'kind' | 'status' | 'method' | 'ref' | 'origin' | 'category' | 'id';

export interface WindowQuery {
  search?: string;
  where?: Partial<Record<WindowField, string | number | boolean | null | Array<string | number>>>;
  range?: { field: WindowField; from?: number | null; to?: number | null };
  order?: WindowField;
  desc?: boolean;
  offset?: number;
  limit?: number;
}

export interface WindowPage<T> {
  rows: T[];
  total: number;
  /** False while the collection's index is still being built. */
  complete: boolean;
}

interface WindowTotal {
  key: string | number | null;
  count: number;
  amount: number;
  qty: number;
}

export const WINDOW_TEXTS = {
  indexOpenFailed: '[RecordIndex] índice de registros não abriu; será refeito na próxima abertura:',
  moveFailed: '[RecordIndex] preparação do índice falhou:',
  preparing: 'Preparando os dados da loja…',
  incomplete: 'Organizando o histórico… os resultados podem estar incompletos',
} as const;

export const RECORD_INDEX_PROGRESS_EVENT = 'kestrova:record-index-progress';

export interface RecordIndexProgressDetail {
  tableKey: string;
  indexed: number;
  total: number;
  complete: boolean;
  /** Every collection of the move together: what a progress bar shows. */
  overall: { indexed: number; total: number; complete: boolean };
  /** The move stopped on a failure; the next start goes on from its cursor. */
  failed?: boolean;
}

const isEntity = (v: unknown): v is { id: string } =>
  v !== null && typeof v === 'object' && !Array.isArray(v) && typeof (v as { id?: unknown }).id === 'string';

function asEntity<T>(item: unknown): T | null {
  if (isEntity(item)) return item as T;
  if (typeof item !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(item);
    return isEntity(parsed) ? (parsed as T) : null;
  } catch {
    return null;
  }
}

let keyPath: Promise<string | null> | null = null;

// The key file's place, known before the key exists: the host reads it when a
// value needs it, so a first start's key (made at its first sealed write)
// reaches the index too.
function keyFilePath(): Promise<string | null> {
  keyPath ??= (async () => {
    const dirs = await getAppDirs();
    return dirs.appDataDir ? joinPath(dirs.appDataDir, KEY_FOLDER, KEY_FILE_NAME) : null;
  })().catch(() => null);
  return keyPath;
}

async function openIndex(conn: StoreConnection): Promise<void> {
  try {
    await sql.sqlIndexOpen(conn.alias, await keyFilePath());
  } catch (err) {
    if (hasErrorCode(err, 'NOT_SUPPORTED')) return;
    // Writes of this run go unindexed: the index is marked for a rebuild so
    // no window calls it complete.
    logger.error(WINDOW_TEXTS.indexOpenFailed, errorText(err));
    await conn.execute('DELETE FROM record_index_state', []).catch(() => undefined);
  }
}

setRecordIndexOpener({ open: openIndex });

function store(): Promise<StoreConnection> {
  return openStoreDatabase(getActiveStoreId() || 'default');
}

// The key file for a read: the loaded key's, or none while no key is loaded
// (nothing sealed can exist yet), loaded when a search needs tokens.
async function readKeyFile(needKey: boolean): Promise<string | null> {
  if (isCryptoDisabled()) return null;
  return (await dataKeyFile(false)) ?? (needKey ? dataKeyFile(true) : null);
}

function argsOf(tableKey: string, q: WindowQuery): WindowArgs {
  return { tableKey, ...q } as WindowArgs;
}

/** One page of a collection; rejects with the host's text when the read fails. */
export async function readWindow<T>(tableKey: WindowedCollection, query: WindowQuery = {}): Promise<WindowPage<T>> {
  const conn = await store();
  let keyFile = await readKeyFile(Boolean(query.search));
  let answer = await sql.sqlWindow(conn.alias, keyFile, argsOf(tableKey, query));
  if (answer.failed > 0 && keyFile === null && !isCryptoDisabled()) {
    keyFile = await dataKeyFile(true);
    if (keyFile) answer = await sql.sqlWindow(conn.alias, keyFile, argsOf(tableKey, query));
  }
  const rows: T[] = [];
  for (const item of answer.rows) {
    const entity = asEntity<T>(item);
    if (entity) rows.push(entity);
  }
  return { rows, total: answer.total, complete: answer.complete };
}

/** Counts and sums of `amount` and `qty` over a window's filter, grouped by one field or not at all. */
export async function sumWindow(
  tableKey: WindowedCollection,
  query: Omit<WindowQuery, 'order' | 'desc' | 'offset' | 'limit'> & { groupBy?: WindowField } = {},
): Promise<WindowTotal[]> {
  const conn = await store();
  const keyFile = await readKeyFile(Boolean(query.search));
  const sums: WindowSum[] = await sql.sqlWindowSums(conn.alias, keyFile, argsOf(tableKey, query));
  return sums.map((s) => ({ key: typeof s.key === 'boolean' ? Number(s.key) : s.key, count: s.count, amount: s.amount, qty: s.qty }));
}

/** One record by id, or null. */
export async function readRecord<T>(tableKey: WindowedCollection, id: string): Promise<T | null> {
  const conn = await store();
  const keyFile = await readKeyFile(true);
  return asEntity<T>(await sql.sqlWindowGet(conn.alias, keyFile, tableKey, id));
}

let moving: Promise<boolean> | null = null;

function publish(detail: RecordIndexProgressDetail): void {
  if (typeof window === 'undefined') return;
  try {
    window.dispatchEvent(new CustomEvent(RECORD_INDEX_PROGRESS_EVENT, { detail }));
  } catch {
    // a listener's failure is not the move's
  }
}

/**
 * Indexes an existing store once (nothing to do after that): each collection
 * in steps on the store's connection, each step its own savepoint with the
 * move's cursor, so a kill loses at most one step and a restart goes on from
 * there. Progress is published as `RECORD_INDEX_PROGRESS_EVENT`, with the
 * whole move's figure in `overall`: one first step per collection learns
 * every collection's size before the long steps, so the bar never runs back
 * when the next collection starts. Starts once the page is signed in.
 * Resolves true when every collection is complete; never rejects.
 */
export function moveStoreIndex(batch = 2000): Promise<boolean> {
  if (!hasHostBridge()) return Promise.resolve(false);
  moving ??= (async () => {
    try {
      // The host moves a signed-in page's store only.
      await whenSignedIn();
      const conn = await store();
      const progress = new Map<string, IndexProgress>();
      const step = async (tableKey: WindowedCollection): Promise<IndexProgress> => {
        // Between the page's own transactions, never inside one.
        const p = await conn.exclusive((alias) => sql.sqlIndexStep(alias, tableKey, batch));
        progress.set(tableKey, p);
        const overall = { indexed: 0, total: 0, complete: true };
        for (const known of progress.values()) {
          overall.indexed += Math.min(known.indexed, known.total);
          overall.total += known.total;
          overall.complete &&= known.complete;
        }
        overall.complete &&= progress.size === WINDOWED_COLLECTIONS.length;
        publish({ tableKey, ...p, overall });
        return p;
      };
      for (const tableKey of WINDOWED_COLLECTIONS) await step(tableKey);
      for (const tableKey of WINDOWED_COLLECTIONS) {
        let p = progress.get(tableKey);
        while (!p?.complete) p = await step(tableKey);
      }
      return true;
    } catch (err) {
      if (!hasErrorCode(err, 'NOT_SUPPORTED')) {
        logger.error(WINDOW_TEXTS.moveFailed, errorText(err));
        publish({ tableKey: '', indexed: 0, total: 0, complete: false, overall: { indexed: 0, total: 0, complete: false }, failed: true });
      }
      return false;
    } finally {
      moving = null;
    }
  })();
  return moving;
}
