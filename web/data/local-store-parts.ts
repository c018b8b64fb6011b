// The pieces the collection store's files share: record and change types,
// the SQL of the records table, the texts, the small helpers, the
// cross-window change bus and the hook that orders loads (set by the
// repositories). No state of one collection lives here.
import type { ErrorCode } from '../platform';
import type { SqlStatementRunner } from './db';
import { dispatchStorageEvent, emitEvent } from '../events';

export interface EntityRecord {
  id: string;
  [field: string]: unknown;
}

export type RepoOp = 'upsert' | 'upsertMany' | 'remove' | 'removeMany' | 'clear';

interface RepoBusMessage {
  v?: 1;
  storeId: string;
  tableKey: string;
  ts: number;
}

export interface RepoChange {
  storeId: string;
  tableKey: string;
  op: RepoOp;
  itemId?: string;
  /** The collection's size after the write; absent when it is not held in memory. */
  count?: number;
  ts: number;
}

export const REPO_EVENTS = {
  repoChanged: 'kestrova:repo-changed',
  writeVerified: 'kestrova:persistence-write-verified',
  sqliteReady: 'kestrova:sqlite-ready',
  sqliteFailed: 'kestrova:sqlite-failed',
  sqliteWriteFailed: 'kestrova:sqlite-write-failed',
} as const;

const REPO_CHANNEL_NAME = 'kestrova:repo';

export const RECORDS_SQL = {
  upsert:
    'INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ($1, $2, $3, $4, $5)\n' +
    'ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt',
  countTable: 'SELECT COUNT(1) as c FROM records WHERE tableKey = ?',
  selectValues: 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC',
  countRow: 'SELECT COUNT(1) as c FROM records WHERE pk = ? AND tableKey = ? AND id = ?',
  deleteRow: 'DELETE FROM records WHERE pk = $1',
  deleteTable: 'DELETE FROM records WHERE tableKey = ?',
  storedValue: 'SELECT value FROM records WHERE pk = ? LIMIT 1',
  encryptedIds: "SELECT id FROM records WHERE tableKey = ? AND value LIKE 'enc:v1:%'",
  anySealed: "SELECT 1 AS c FROM records WHERE tableKey = ? AND typeof(value) = 'text' AND substr(value, 1, 7) = 'enc:v1:' LIMIT 1",
} as const;

export const LOCAL_STORE_TEXTS = {
  notPersisted: (op: string, tableKey: string, id: string) => `[P10R] ${op} nao persistiu registro ${tableKey}/${id} no SQLite ativo.`,
  notRemoved: (op: string, tableKey: string, id: string) => `[P10R] ${op} nao removeu registro ${tableKey}/${id} do SQLite ativo.`,
  notCleared: (op: string, tableKey: string, n: number) => `[P10R] ${op} nao limpou ${tableKey}; ainda existem ${n} registro(s) no SQLite ativo.`,
  keepsEncrypted: (op: string, tableKey: string, id: string) =>
    `[P10R] ${op} nao sobrescreve registro cifrado ${tableKey}/${id} com a criptografia desativada nesta sessao.`,
  missingId: (op: string, tableKey: string) => `[P10R] ${op} recusado: registro sem id em ${tableKey}.`,
  notFound: (tableKey: string, id: string) => `[P10R] registro ${tableKey}/${id} nao existe no SQLite ativo.`,
  migrationFailed: (tableKey: string) => `[SqliteLocalStore:${tableKey}] Migração falhou — ROLLBACK executado:`,
  keyLoss: (tableKey: string, failed: number, encrypted: number) =>
    `[SqliteLocalStore:${tableKey}] Falha ao descriptografar ${failed}/${encrypted} registros. Isso normalmente indica crypto.key perdido/trocado (ou ACL bloqueando leitura).`,
  loadFallback: 'Falha ao inicializar SQLite',
  writeFailed: (tableKey: string, op: string, message: string) => `[SqliteLocalStore:${tableKey}] ${op} falhou no SQLite desktop: ${message}`,
  trace: (event: string) => `[P0-10][SqliteLocalStore] ${event}`,
  snapshotSkipped: (tableKey: string) => `[SqliteLocalStore:${tableKey}] snapshot de fallback não coube no LocalStorage; mantido o anterior.`,
} as const;

// Answers of the bulk read that leave the load to the page's own path: a
// host or a grant without the call, or a key file the host could not use.
export const NATIVE_READ_UNAVAILABLE: readonly ErrorCode[] = ['NOT_SUPPORTED', 'UNKNOWN_COMMAND', 'NOT_ALLOWED', 'DATA_KEY_UNAVAILABLE'];

export const TRACED_TABLES = new Set(['customers', 'products', 'sales', 'orders', 'finance', 'usados', 'usados_vendas']);
const VERIFY_LIMIT = 20;
export const DECRYPT_CHUNK = 512;

export function makePk(tableKey: string, id: string): string {
  return `${tableKey}::${id}`;
}

export function getFallbackSnapshotKey(tableKey: string): string {
  return `${tableKey}:fallback-snapshot`;
}

export function getCompatPingKey(tableKey: string): string {
  return `${tableKey}:ping`;
}

export function isEntity(value: unknown): value is EntityRecord {
  return !!value && typeof value === 'object' && !Array.isArray(value) && typeof (value as EntityRecord).id === 'string';
}

export function countOf(rows: Array<{ c?: unknown }>): number {
  const value = rows[0]?.c;
  return typeof value === 'number' ? value : Number(value ?? 0);
}

// Statements of a transaction are sent together; its ROLLBACK must come
// only after every one of them has ended, so wait for all before failing.
export async function settleAll(work: Array<Promise<unknown>>): Promise<void> {
  const results = await Promise.allSettled(work);
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}

export function firstDistinctIds(ids: string[]): string[] {
  const seen: string[] = [];
  for (const id of ids) {
    if (typeof id !== 'string' || id === '' || seen.includes(id)) continue;
    seen.push(id);
    if (seen.length === VERIFY_LIMIT) break;
  }
  return seen;
}

// ---------------------------------------------------------------------------
// Cross-window change bus

let repoChannel: BroadcastChannel | null = null;

export function installRepoChangeBus(): void {
  if (repoChannel || typeof BroadcastChannel !== 'function') return;
  const channel = new BroadcastChannel(REPO_CHANNEL_NAME);
  channel.onmessage = (event: MessageEvent) => {
    const message = event.data as RepoBusMessage | null;
    if (!message || message.v !== 1) return;
    dispatchStorageEvent(`kestrova:${message.storeId}:${message.tableKey}`, String(message.ts));
    emitEvent(REPO_EVENTS.repoChanged, {
      storeId: message.storeId,
      tableKey: message.tableKey,
      ts: message.ts,
    });
  };
  repoChannel = channel;
}

export function publishRepoChange(storeId: string, tableKey: string, ts: number = Date.now()): void {
  const message: RepoBusMessage = { v: 1, storeId, tableKey, ts };
  emitEvent(REPO_EVENTS.repoChanged, message);
  try {
    repoChannel?.postMessage(message);
  } catch {
    // another window missing the news reloads on its next storage event
  }
}

// ---------------------------------------------------------------------------
// The store

export interface Mutation {
  scope: string;
  // made on a collection not held whole in memory: its list is only what
  // this run wrote, so it is neither counted nor kept as the snapshot
  partial: boolean;
  // what changed, for the change feed: the ids, or the whole list
  ids: readonly string[] | 'all';
  // puts this write's change of the list back, leaving later writes' alone
  undo: () => void;
}

/**
 * A write taken into the in-memory list and waiting for its row to be
 * written with others in one transaction (write-batch.ts). Exactly one of
 * `settle` (the row is written and verified) or `revert` ends it.
 */
export interface StagedWrite {
  readonly tableKey: string;
  readonly scope: string;
  readonly op: 'upsert' | 'remove';
  readonly id: string;
  readonly pk: string;
  /** The stored value of an upsert (sealed when encryption is on). */
  readonly value: string | null;
  /** Refuses, inside the transaction, what the single write refuses. */
  check(db: SqlStatementRunner): Promise<void>;
  settle(): void;
  /** Puts the list back; `error` is reported as this collection's write failure. */
  revert(error: unknown | null): void;
}

/** A change computed from the stored row inside the transaction (`stageAdjust`). */
export interface StagedAdjust {
  readonly tableKey: string;
  readonly scope: string;
  readonly id: string;
  readonly pk: string;
  /** Reads the row, applies the change, writes the result; throws what the change throws. */
  apply(db: SqlStatementRunner, ts: number): Promise<void>;
  /** After COMMIT: the committed record goes into the list and is announced. */
  settle(): void;
  revert(error: unknown | null): void;
}

// Collections whose loads go to the host before any other's (the start's
// core ones, which the ready flag waits for): the host reads one store's
// collections one after another, and a page opened at the start asks for its
// largest ones first. Set by the repositories; null answers "nothing first".
type LoadsFirst = (tableKey: string) => Promise<unknown> | null;
let loadsFirst: LoadsFirst | null = null;

export function getLoadsFirst(): LoadsFirst | null {
  return loadsFirst;
}

export function setLoadsFirst(first: LoadsFirst | null): void {
  loadsFirst = first;
}

export interface LocalStoreOptions {
  /** The collection holds people's data: its snapshot is sealed with the data key, or not kept. */
  sealedSnapshot?: boolean;
  /**
   * A large collection whose pages read windows from the host: a single
   * write never waits for a load nor starts one, so ringing a sale does not
   * read the history. Until a reader loads it, its list is only what this
   * run wrote, which the load's result then takes in.
   */
  writesWithoutLoad?: boolean;
}
