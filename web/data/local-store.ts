// SqliteLocalStore: one collection (one tableKey) of the active store, held
// in memory for synchronous reads and kept in step with the `records` table.
// Writes change the list first, then write the row, read it back to verify,
// keep a fallback snapshot in local storage and announce the change; a failed
// write puts the list back and raises the error flags. Nothing here throws to
// a caller for a storage failure.
import { errorText, hasErrorCode, type ErrorCode } from '../platform';
import { logger } from '../diagnostics/logger';
import { dispatchStorageEvent, emitEvent, matchesStorageKey } from '../events';
import { describeStoreDb, openStoreDatabase, type SqlStatementRunner, type StoreConnection } from './db';
import { dataKeyFile, decryptAtRest, encryptAtRest, isCryptoDisabled, isEncryptedValue } from './crypto';
import { beginWrite, endWrite } from './pending';
import { readScopedJson, removeScopedKey, scopedStorageKey } from './scoped-storage';
import { boundedListJson, openSealedFields, openSealedSnapshot, parseStoredSnapshot, sealSnapshot } from './snapshot';
import { notePlainRecordWrite } from './reseal';
import { getActiveStoreId, STORE_CHANGED_EVENT } from './store-id';
import { setDataStoreFlag } from './flags';
import { announceRecords, type RecordChangeKind } from './change-feed';
import { storage } from '../platform/storage';

export interface EntityRecord {
  id: string;
  [field: string]: unknown;
}

type RepoOp = 'upsert' | 'upsertMany' | 'remove' | 'removeMany' | 'clear';

interface RepoBusMessage {
  v?: 1;
  storeId: string;
  tableKey: string;
  ts: number;
}

interface RepoChange {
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
const NATIVE_READ_UNAVAILABLE: readonly ErrorCode[] = ['NOT_SUPPORTED', 'UNKNOWN_COMMAND', 'NOT_ALLOWED', 'DATA_KEY_UNAVAILABLE'];

const TRACED_TABLES = new Set(['customers', 'products', 'sales', 'orders', 'finance', 'usados', 'usados_vendas']);
const VERIFY_LIMIT = 20;
const DECRYPT_CHUNK = 512;

function makePk(tableKey: string, id: string): string {
  return `${tableKey}::${id}`;
}

export function getFallbackSnapshotKey(tableKey: string): string {
  return `${tableKey}:fallback-snapshot`;
}

export function getCompatPingKey(tableKey: string): string {
  return `${tableKey}:ping`;
}

function isEntity(value: unknown): value is EntityRecord {
  return !!value && typeof value === 'object' && !Array.isArray(value) && typeof (value as EntityRecord).id === 'string';
}

function countOf(rows: Array<{ c?: unknown }>): number {
  const value = rows[0]?.c;
  return typeof value === 'number' ? value : Number(value ?? 0);
}

// Statements of a transaction are sent together; its ROLLBACK must come
// only after every one of them has ended, so wait for all before failing.
async function settleAll(work: Array<Promise<unknown>>): Promise<void> {
  const results = await Promise.allSettled(work);
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}

function firstDistinctIds(ids: string[]): string[] {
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

function publishRepoChange(storeId: string, tableKey: string, ts: number = Date.now()): void {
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

interface Mutation {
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

export function setLoadsFirst(first: LoadsFirst | null): void {
  loadsFirst = first;
}

export class SqliteLocalStore<T extends EntityRecord = EntityRecord> {
  readonly storageKey: string;
  cache: T[] | null = null;
  cacheStoreId: string | null = null;
  cacheRevision = 0;
  cacheLoaded = false;
  listenersInstalled = false;
  preloadPromise: Promise<number> | null = null;
  private preloadScope: string | null = null;
  // Single writes made while the collection is not loaded, by id (null: a
  // removal), in order: a write never waits for a load, so the next load's
  // result, which may or may not have read their rows, gets them laid over.
  private writtenUnloaded = new Map<string, T | null>();
  // The snapshot missed writes made while unloaded: the next load writes it.
  private snapshotBehind = false;
  private snapshotTooBigAt: number | null = null;

  // A sealed snapshot is written after the write that asked for it, once
  // sealing has run; only the newest list asked for each key is written, in
  // change order. A clear drops the ones still waiting.
  private readonly sealedSnapshot: boolean;
  private readonly writesWithoutLoad: boolean;
  private readonly snapshotsWanted = new Map<string, { list: readonly T[]; epoch: number }>();
  private snapshotDrain: Promise<void> | null = null;
  private snapshotEpoch = 0;

  constructor(tableKey: string, options: LocalStoreOptions = {}) {
    this.storageKey = tableKey;
    this.sealedSnapshot = options.sealedSnapshot === true;
    this.writesWithoutLoad = options.writesWithoutLoad === true;
    this.installListeners();
  }

  get tableKey(): string {
    return this.storageKey;
  }

  getScopeStoreId(): string {
    return (getActiveStoreId() ?? '').trim();
  }

  getResolvedScopeStoreId(): string {
    return getActiveStoreId() || 'default';
  }

  private installListeners(): void {
    if (this.listenersInstalled || typeof window === 'undefined' || typeof window.addEventListener !== 'function') {
      return;
    }
    window.addEventListener('storage', (event) => {
      if (!matchesStorageKey((event as StorageEvent).key, this.storageKey)) return;
      this.cache = null;
      this.cacheLoaded = false;
      this.announce(this.getResolvedScopeStoreId(), 'reload', []);
    });
    window.addEventListener(STORE_CHANGED_EVENT, () => {
      this.cache = null;
      this.cacheLoaded = false;
      this.cacheStoreId = this.getScopeStoreId();
      this.announce(this.getResolvedScopeStoreId(), 'reload', []);
    });
    this.listenersInstalled = true;
  }

  // ---- reads

  ensureCacheLoaded(): T[] {
    const scope = this.getScopeStoreId();
    if (this.cache && this.cacheStoreId === scope) {
      // a list made by writes alone is not the collection: a reader loads it
      if (!this.cacheLoaded && !this.preloadPromise) void this.preload();
      return this.cache;
    }
    this.startPartialList(scope);
    void this.preload();
    return this.cache ?? [];
  }

  // The list of a collection not loaded yet: empty, then what this run
  // writes, until a load lays its rows under it.
  private startPartialList(scope: string): void {
    this.cacheStoreId = scope;
    this.cacheLoaded = false;
    this.cache = [];
    this.writtenUnloaded = new Map();
  }

  list(): T[] {
    return this.ensureCacheLoaded().slice();
  }

  /**
   * The cached list itself, without a copy: for readers that only look
   * (derived views), within the turn: a single write changes it in place.
   */
  items(): readonly T[] {
    return this.ensureCacheLoaded();
  }

  /**
   * What is held in memory for the current store, without starting a load:
   * the whole collection once loaded, before that only what this run wrote.
   */
  held(): readonly T[] {
    return this.cache && this.cacheStoreId === this.getScopeStoreId() ? this.cache : [];
  }

  /** The cache holds a finished load (or a write's result) of the current store. */
  isLoaded(): boolean {
    return this.cacheLoaded && this.cache !== null && this.cacheStoreId === this.getScopeStoreId();
  }

  getById(id: string): T | null {
    return this.indexed(this.ensureCacheLoaded()).get(id) ?? null;
  }

  // Ids of the cached list, so that a lookup in a large collection does not
  // walk it. Kept in step by single writes (which change the list in place);
  // anything that replaces the list rebuilds it on the next lookup. The first
  // item of an id wins, as a search from the start.
  private index: Map<string, T> | null = null;
  private indexOf: readonly T[] | null = null;

  private indexed(list: readonly T[]): Map<string, T> {
    if (this.index && this.indexOf === list) return this.index;
    const map = new Map<string, T>();
    for (const item of list) if (!map.has(item.id)) map.set(item.id, item);
    this.index = map;
    this.indexOf = list;
    return map;
  }

  count(): number {
    return this.ensureCacheLoaded().length;
  }

  // False after a load that fell back to the snapshot or could decrypt no
  // row: a backup must not take that list for the collection's contents.
  lastLoadOk = true;

  preload(): Promise<number> {
    const scope = this.getScopeStoreId();
    if (this.cacheLoaded && this.cache && this.cacheStoreId === scope) return Promise.resolve(this.cache.length);
    if (this.preloadPromise && this.preloadScope === scope) return this.preloadPromise;
    const revision = this.cacheRevision;
    const loading = this.load(scope, revision).finally(() => {
      if (this.preloadPromise === loading) {
        this.preloadPromise = null;
        this.preloadScope = null;
      }
    });
    this.preloadPromise = loading;
    this.preloadScope = scope;
    return loading;
  }

  private async load(scope: string, revision: number): Promise<number> {
    const tableKey = this.storageKey;
    try {
      await loadsFirst?.(tableKey)?.catch(() => undefined);
      const db = await openStoreDatabase(scope || 'default');
      const counted = await db.select<{ c: unknown }>(RECORDS_SQL.countTable, [tableKey]);
      if (countOf(counted) === 0) await this.migrateLegacyList(db, scope);
      const { items, encrypted, failed, rows } = await this.readRows(db, tableKey);
      if (encrypted > 0 && failed === encrypted && items.length === 0 && rows > 0) {
        const text = LOCAL_STORE_TEXTS.keyLoss(tableKey, failed, encrypted);
        logger.error(text);
        setDataStoreFlag('__kestrovaDbCorrupted', true);
        setDataStoreFlag('__kestrovaSqliteError', text);
        emitEvent(REPO_EVENTS.sqliteFailed, { tableKey, error: text });
        this.lastLoadOk = false;
        this.applyPreloadResult(scope, revision, []);
        return 0;
      }
      this.lastLoadOk = true;
      this.applyPreloadResult(scope, revision, items);
      setDataStoreFlag('__kestrovaDbCorrupted', false);
      setDataStoreFlag('__kestrovaSqliteError', null);
      emitEvent(REPO_EVENTS.sqliteReady, { tableKey });
      return items.length;
    } catch (err) {
      const error = errorText(err, LOCAL_STORE_TEXTS.loadFallback);
      setDataStoreFlag('__kestrovaSqliteError', error);
      setDataStoreFlag('__kestrovaDbCorrupted', true);
      emitEvent(REPO_EVENTS.sqliteFailed, { tableKey, error });
      this.trace('preload_fallback', { error });
      this.lastLoadOk = false;
      const fallback = await this.readFallbackList();
      this.applyPreloadResult(scope, revision, fallback);
      return fallback.length;
    }
  }

  // A sealed snapshot is opened with the data key; a plain one of a
  // collection that must be sealed (an older version's) is read this once
  // and rewritten sealed, or removed without a key.
  private async readFallbackList(): Promise<T[]> {
    const key = scopedStorageKey(getFallbackSnapshotKey(this.storageKey));
    const stored = parseStoredSnapshot(storage()?.getItem(key) ?? null);
    if (stored?.kind === 'sealed') {
      const list = await openSealedSnapshot(stored.sealed);
      if (list) return list.filter(isEntity) as T[];
    } else if (stored?.kind === 'plain') {
      const list = (await openSealedFields(stored.list)) as T[];
      if (this.sealedSnapshot) this.requestSealedSnapshot(key, list);
      return list;
    }
    const legacy = readScopedJson<unknown>(this.storageKey, null);
    if (legacy.success && Array.isArray(legacy.data)) return legacy.data as T[];
    return [];
  }

  private async migrateLegacyList(db: Awaited<ReturnType<typeof openStoreDatabase>>, scope: string): Promise<void> {
    const tableKey = this.storageKey;
    const legacy = readScopedJson<unknown>(tableKey, []);
    const list = legacy.success && Array.isArray(legacy.data) ? (legacy.data as unknown[]) : [];
    if (list.length === 0) return;
    try {
      const ts = Date.now();
      const rows = await Promise.all(
        list.filter(isEntity).map(async (item) => [makePk(tableKey, item.id), tableKey, item.id, await this.storedValue(scope, item), ts]),
      );
      await db.transaction(async (tx) => {
        await settleAll(rows.map((row) => tx.execute(RECORDS_SQL.upsert, row)));
      }, 'BEGIN TRANSACTION');
    } catch (err) {
      logger.error(LOCAL_STORE_TEXTS.migrationFailed(tableKey), err);
      throw err;
    }
    removeScopedKey(tableKey);
  }

  // The host reads and opens the values in one call where it can; the
  // page's own path (one select, one decryption and one parse per value)
  // stays for a host without that call or without the key file.
  private async readRows(db: StoreConnection, tableKey: string): Promise<{ items: T[]; encrypted: number; failed: number; rows: number }> {
    const native = await this.loadNatively(db, tableKey);
    if (native) return native;
    const rows = await db.select<{ value: unknown }>(RECORDS_SQL.selectValues, [tableKey]);
    return { ...(await this.decodeRows(rows)), rows: rows.length };
  }

  private async loadNatively(db: StoreConnection, tableKey: string): Promise<{ items: T[]; encrypted: number; failed: number; rows: number } | null> {
    if (!db.loadRecords) return null;
    try {
      // The key is loaded only once a value needs it, as a decryption would;
      // a look at one row says so before the read, which without the key
      // would read the whole collection for nothing.
      let known = await dataKeyFile(false);
      if (known === null && !isCryptoDisabled() && (await db.select(RECORDS_SQL.anySealed, [tableKey])).length > 0) known = await dataKeyFile(true);
      let loaded = await db.loadRecords(tableKey, known);
      // A sealed value written since the look.
      if (known === null && loaded.encrypted > 0 && !isCryptoDisabled()) {
        const keyFile = await dataKeyFile(true);
        if (keyFile) loaded = await db.loadRecords(tableKey, keyFile);
      }
      const items: T[] = [];
      for (const item of loaded.items) {
        if (typeof item !== 'string') {
          if (isEntity(item)) items.push(item as T);
          continue;
        }
        try {
          const parsed: unknown = JSON.parse(item);
          if (isEntity(parsed)) items.push(parsed as T);
        } catch {
          // not a record: skipped without counting
        }
      }
      return { items, encrypted: loaded.encrypted, failed: loaded.failed, rows: loaded.rows };
    } catch (err) {
      if (hasErrorCode(err, ...NATIVE_READ_UNAVAILABLE)) return null;
      throw err;
    }
  }

  private async decodeRows(rows: Array<{ value: unknown }>): Promise<{ items: T[]; encrypted: number; failed: number }> {
    let encrypted = 0;
    let failed = 0;
    const items: T[] = [];
    for (let start = 0; start < rows.length; start += DECRYPT_CHUNK) {
      const chunk = rows.slice(start, start + DECRYPT_CHUNK);
      const texts = await Promise.all(
        chunk.map(async (row): Promise<string | null> => {
          const value = row.value;
          if (typeof value !== 'string') return null;
          if (!isEncryptedValue(value)) return value;
          encrypted += 1;
          try {
            const plain = await decryptAtRest(value);
            if (isEncryptedValue(plain)) {
              failed += 1;
              return null;
            }
            return plain;
          } catch {
            failed += 1;
            return null;
          }
        }),
      );
      for (const text of texts) {
        if (text === null) continue;
        try {
          const parsed: unknown = JSON.parse(text);
          if (isEntity(parsed)) items.push(parsed as T);
        } catch {
          // not a record: skipped without counting
        }
      }
    }
    return { items, encrypted, failed };
  }

  applyPreloadResult(scope: string, revision: number, loaded: T[]): boolean {
    if (this.getScopeStoreId() !== scope) return false;
    const partial = this.cache !== null && this.cacheStoreId === scope && !this.cacheLoaded;
    let list = loaded.slice();
    if (partial && this.writtenUnloaded.size > 0) {
      // The rows read may be from before or after each write: the writes
      // laid over them give the same list either way, each record in its
      // stored place and a new one last.
      const at = new Map<string, number>();
      list.forEach((item, i) => at.set(item.id, i));
      const gone = new Set<number>();
      for (const [id, item] of this.writtenUnloaded) {
        const i = at.get(id);
        if (item === null) {
          if (i !== undefined) gone.add(i);
        } else if (i === undefined) {
          at.set(id, list.length);
          list.push(item);
        } else {
          list[i] = item;
        }
      }
      if (gone.size > 0) list = list.filter((_, i) => !gone.has(i));
    } else if (!partial && this.cache && this.cacheStoreId === scope && this.cacheRevision !== revision) {
      // written while a dropped list reloaded: what this window wrote first
      const cached = new Set(this.cache.map((item) => item.id));
      list = [...this.cache, ...loaded.filter((item) => !cached.has(item.id))];
    }
    this.writtenUnloaded = new Map();
    this.cache = list;
    this.cacheStoreId = scope;
    this.cacheLoaded = true;
    if (this.snapshotBehind) {
      this.snapshotBehind = false;
      this.writeCompanions(list, Date.now());
    }
    this.announce(scope || 'default', 'reload', []);
    return true;
  }

  // ---- writes

  // For a write of many records: waits for a running load, and loads an
  // unloaded collection first, so the snapshot written after the change
  // holds the whole collection.
  private async listForWrite(): Promise<T[]> {
    if (this.preloadPromise) await this.preloadPromise.catch(() => undefined);
    const scope = this.getScopeStoreId();
    if (!(this.cache && this.cacheStoreId === scope && this.cacheLoaded)) {
      this.ensureCacheLoaded();
      await this.preload().catch(() => undefined);
    }
    this.cacheRevision += 1;
    return this.ensureCacheLoaded();
  }

  // A change of many records replaces the list: `change` answers a new list
  // and leaves the one it is given as it was, which a failure puts back.
  private async beginMutation(
    change: (previous: readonly T[]) => T[],
    ids: readonly string[] | 'all',
    patchIndex?: (index: Map<string, T>) => void,
  ): Promise<Mutation> {
    const previous = await this.listForWrite();
    const index = this.index && this.indexOf === previous ? this.index : null;
    this.cache = change(previous);
    if (index && patchIndex) {
      patchIndex(index);
      this.indexOf = this.cache;
    }
    this.cacheLoaded = true;
    return {
      scope: this.getScopeStoreId(),
      partial: false,
      ids,
      undo: () => {
        this.cache = previous;
      },
    };
  }

  // For a write of one record: never waits and never loads. A collection
  // not loaded keeps the record in its partial list (and for the next
  // load's result) without being read whole.
  private listForSingleWrite(): T[] {
    const scope = this.getScopeStoreId();
    if (!(this.cache && this.cacheStoreId === scope)) this.startPartialList(scope);
    this.cacheRevision += 1;
    return this.cache ?? [];
  }

  // Notes a single write on the partial list; answers how to take it back.
  private noteUnloaded(id: string, item: T | null): () => void {
    if (this.cacheLoaded) return () => undefined;
    const had = this.writtenUnloaded.has(id);
    const before = this.writtenUnloaded.get(id);
    const notes = this.writtenUnloaded;
    notes.delete(id);
    notes.set(id, item);
    return () => {
      if (notes !== this.writtenUnloaded || notes.get(id) !== item) return;
      if (had) notes.set(id, before ?? null);
      else notes.delete(id);
    };
  }

  private restore(mutation: Mutation): void {
    if (this.cacheStoreId !== mutation.scope) return;
    mutation.undo();
    if (mutation.partial) {
      this.announce(mutation.scope || 'default', 'revert', mutation.ids === 'all' ? [] : mutation.ids);
      return;
    }
    this.cacheLoaded = true;
    if (mutation.ids === 'all') this.announce(mutation.scope || 'default', 'reload', []);
    else this.announce(mutation.scope || 'default', 'revert', mutation.ids);
  }

  // The row's value; one stored plain (encryption off) is noted, so that a
  // later start with the key seals it.
  private async storedValue(scope: string, item: unknown): Promise<string> {
    const value = await encryptAtRest(JSON.stringify(item));
    if (!isEncryptedValue(value)) notePlainRecordWrite(scope || 'default');
    return value;
  }

  private currentList(mutation: Mutation): T[] {
    return this.cache && this.cacheStoreId === mutation.scope ? this.cache : [];
  }

  // The size a verified write announces: unknown for a partial list.
  private sizeAfter(mutation: Mutation): number | undefined {
    return mutation.partial ? undefined : this.currentList(mutation).length;
  }

  // While encryption is off a plain value must not replace a row that is
  // still encrypted: that row is unreadable for now, not gone.
  private async refuseOverEncrypted(db: SqlStatementRunner, op: RepoOp, rows: Array<{ id: string; value: string }>): Promise<void> {
    if (!isCryptoDisabled() || rows.every((row) => isEncryptedValue(row.value))) return;
    if (rows.length === 1) {
      const stored = await db.select<{ value: unknown }>(RECORDS_SQL.storedValue, [makePk(this.storageKey, rows[0].id)]);
      if (stored.length > 0 && isEncryptedValue(stored[0].value)) {
        throw new Error(LOCAL_STORE_TEXTS.keepsEncrypted(op, this.storageKey, rows[0].id));
      }
      return;
    }
    const encryptedIds = new Set((await db.select<{ id: unknown }>(RECORDS_SQL.encryptedIds, [this.storageKey])).map((row) => String(row.id)));
    const hit = rows.find((row) => encryptedIds.has(row.id));
    if (hit) throw new Error(LOCAL_STORE_TEXTS.keepsEncrypted(op, this.storageKey, hit.id));
  }

  private async verifyPresent(db: SqlStatementRunner, op: RepoOp, ids: string[]): Promise<void> {
    for (const id of ids) {
      const rows = await db.select<{ c: unknown }>(RECORDS_SQL.countRow, [makePk(this.storageKey, id), this.storageKey, id]);
      if (countOf(rows) < 1) throw new Error(LOCAL_STORE_TEXTS.notPersisted(op, this.storageKey, id));
    }
  }

  private async verifyAbsent(db: SqlStatementRunner, op: RepoOp, ids: string[]): Promise<void> {
    for (const id of ids) {
      const rows = await db.select<{ c: unknown }>(RECORDS_SQL.countRow, [makePk(this.storageKey, id), this.storageKey, id]);
      if (countOf(rows) !== 0) throw new Error(LOCAL_STORE_TEXTS.notRemoved(op, this.storageKey, id));
    }
  }

  // A write counts as pending from the moment it is called, before it waits
  // for a load or the connection: a flush in between must wait for it, or the
  // close that flushed could end the program before the row is written.
  private async registered<R>(label: string, work: () => Promise<R>): Promise<R> {
    beginWrite(label);
    try {
      return await work();
    } finally {
      endWrite(label);
    }
  }

  async upsert(item: T): Promise<T | null> {
    const tableKey = this.storageKey;
    if (!isEntity(item)) {
      this.emitDesktopWriteFailure('upsert', new Error(LOCAL_STORE_TEXTS.missingId('upsert', tableKey)), {});
      return null;
    }
    const id = item.id;
    return this.registered(`${tableKey}:upsert`, () => this.upsertRegistered(item, id));
  }

  private async upsertRegistered(item: T, id: string): Promise<T | null> {
    const tableKey = this.storageKey;
    const mutation = await this.beginUpsert(item, id);
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      const value = await this.storedValue(mutation.scope, item);
      await this.refuseOverEncrypted(db, 'upsert', [{ id, value }]);
      const now = Date.now();
      await db.execute(RECORDS_SQL.upsert, [makePk(tableKey, id), tableKey, id, value, now]);
      await this.verifyPresent(db, 'upsert', [id]);
      this.settleVerified(mutation, 'upsert', id, now);
      return item;
    } catch (err) {
      this.restore(mutation);
      this.trace('upsert_failed', { itemId: id, error: errorText(err) });
      this.emitDesktopWriteFailure('upsert', err, { itemId: id });
      return null;
    }
  }

  // One record changes the list in place, found through the index: a sale
  // in a collection of 10^5 records neither copies nor walks it. Its undo
  // takes out only this record (a later write of another id stays).
  private async beginUpsert(item: T, id: string): Promise<Mutation> {
    const list = this.writesWithoutLoad ? this.listForSingleWrite() : await this.listForWrite();
    if (!this.writesWithoutLoad) this.cacheLoaded = true;
    const partial = !this.cacheLoaded;
    const unnote = this.noteUnloaded(id, item);
    const index = this.indexed(list);
    const old = index.get(id);
    const at = old === undefined ? -1 : list.indexOf(old);
    if (at < 0) list.push(item);
    else list[at] = item;
    index.set(id, item);
    return {
      scope: this.getScopeStoreId(),
      partial,
      ids: [id],
      undo: () => {
        unnote();
        const now = this.cache;
        const i = now ? now.lastIndexOf(item) : -1;
        if (!now || i < 0) return;
        if (old === undefined) now.splice(i, 1);
        else now[i] = old;
        if (this.index && this.indexOf === now && this.index.get(id) === item) {
          if (old === undefined) this.index.delete(id);
          else this.index.set(id, old);
        }
      },
    };
  }

  // Copies the list: a removal is rare, and every record of the id goes.
  private async beginRemove(id: string): Promise<Mutation> {
    if (!this.writesWithoutLoad) {
      return this.beginMutation(
        (list) => list.filter((item) => item.id !== id),
        [id],
        (index) => index.delete(id),
      );
    }
    const previous = this.listForSingleWrite();
    const partial = !this.cacheLoaded;
    const unnote = this.noteUnloaded(id, null);
    const index = this.index && this.indexOf === previous ? this.index : null;
    this.cache = previous.filter((item) => item.id !== id);
    if (index) {
      index.delete(id);
      this.indexOf = this.cache;
    }
    return {
      scope: this.getScopeStoreId(),
      partial,
      ids: [id],
      undo: () => {
        unnote();
        this.cache = previous;
      },
    };
  }

  // What every verified single write does last: companions, the
  // announcement and the trace.
  private settleVerified(mutation: Mutation, op: 'upsert' | 'remove', id: string, ts: number): void {
    const list = this.currentList(mutation);
    // A list dropped meanwhile (a store change, another window) is not this
    // collection's contents: no snapshot of it; nor is a partial one, whose
    // snapshot the next load writes.
    if (mutation.partial) this.writePing(ts, true);
    else if (this.cache && this.cacheStoreId === mutation.scope) this.writeCompanions(list, ts);
    this.emitPersistenceWriteVerified(mutation.scope || 'default', op, id, this.sizeAfter(mutation), [id]);
    this.trace(op, { itemId: id, verified: true });
  }

  // ---- writes staged for a transaction of several collections

  /**
   * Takes an upsert into the list now and answers the row to write; the
   * caller writes it in its transaction and then settles or reverts it.
   * Null (the failure reported, the list as it was) when the value could not
   * be made.
   */
  async stageUpsert(item: T): Promise<StagedWrite | null> {
    const tableKey = this.storageKey;
    if (!isEntity(item)) {
      this.emitDesktopWriteFailure('upsert', new Error(LOCAL_STORE_TEXTS.missingId('upsert', tableKey)), {});
      return null;
    }
    return this.stage(
      'upsert',
      item.id,
      () => this.beginUpsert(item, item.id),
      (scope) => this.storedValue(scope, item),
    );
  }

  async stageRemove(id: string): Promise<StagedWrite | null> {
    return this.stage('remove', id, () => this.beginRemove(id), null);
  }

  private async stage(
    op: 'upsert' | 'remove',
    id: string,
    begin: () => Promise<Mutation>,
    valueOf: ((scope: string) => Promise<string>) | null,
  ): Promise<StagedWrite | null> {
    const label = `${this.storageKey}:${op}`;
    beginWrite(label);
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      endWrite(label);
    };
    let mutation: Mutation | null = null;
    try {
      mutation = await begin();
      const value = valueOf ? await valueOf(mutation.scope) : null;
      const staged = mutation;
      return {
        tableKey: this.storageKey,
        scope: staged.scope,
        op,
        id,
        pk: makePk(this.storageKey, id),
        value,
        check: (db) => (value === null ? Promise.resolve() : this.refuseOverEncrypted(db, 'upsert', [{ id, value }])),
        settle: () => {
          if (ended) return;
          this.settleVerified(staged, op, id, Date.now());
          end();
        },
        revert: (error) => {
          if (ended) return;
          this.restore(staged);
          this.trace(`${op}_failed`, { itemId: id, error: error === null ? 'batch' : errorText(error) });
          if (error !== null) this.emitDesktopWriteFailure(op, error, { itemId: id });
          end();
        },
      };
    } catch (err) {
      if (mutation) this.restore(mutation);
      this.emitDesktopWriteFailure(op, err, { itemId: id });
      end();
      return null;
    }
  }

  // ---- a write computed from the stored row, inside a transaction

  /**
   * A change of one record made from its row as stored, inside the caller's
   * transaction (write-batch.ts): stock moves by a quantity against what is
   * on disk, never by a value the page read earlier, so a write that failed
   * or ran meanwhile cannot be overwritten. The list is not touched until
   * `settle`, which puts the committed record in; a revert leaves it alone.
   */
  stageAdjust(id: string, change: (current: T) => T): StagedAdjust {
    const label = `${this.storageKey}:adjust`;
    beginWrite(label);
    let ended = false;
    let committed: T | null = null;
    // the row as it stood on disk when read: what stays there after a rollback
    let seen: T | null = null;
    const scope = this.getScopeStoreId();
    const end = () => {
      if (ended) return false;
      ended = true;
      endWrite(label);
      return true;
    };
    return {
      tableKey: this.storageKey,
      scope,
      id,
      pk: makePk(this.storageKey, id),
      apply: async (db, ts) => {
        const rows = await db.select<{ value: unknown }>(RECORDS_SQL.storedValue, [makePk(this.storageKey, id)]);
        const stored = rows[0]?.value;
        if (typeof stored !== 'string') throw new Error(LOCAL_STORE_TEXTS.notFound(this.storageKey, id));
        const text = isEncryptedValue(stored) ? await decryptAtRest(stored) : stored;
        if (isEncryptedValue(text)) throw new Error(LOCAL_STORE_TEXTS.keepsEncrypted('adjust', this.storageKey, id));
        const current = JSON.parse(text) as T;
        if (isEntity(current) && current.id === id) seen = current;
        const next = change(current);
        if (!isEntity(next) || next.id !== id) throw new Error(LOCAL_STORE_TEXTS.missingId('adjust', this.storageKey));
        await db.execute(RECORDS_SQL.upsert, [makePk(this.storageKey, id), this.storageKey, id, await this.storedValue(scope, next), ts]);
        committed = next;
      },
      settle: () => {
        if (!end() || committed === null) return;
        this.acceptCommitted(scope, committed);
      },
      revert: (error) => {
        if (!end()) return;
        // the list learns what the disk holds, which may be another
        // writer's value it had not seen yet
        if (seen !== null) this.acceptCommitted(scope, seen);
        this.trace('adjust_failed', { itemId: id, error: error === null ? 'batch' : errorText(error) });
        if (error !== null) this.emitDesktopWriteFailure('upsert', error, { itemId: id });
      },
    };
  }

  // The record as committed replaces the cached one in place; a list of
  // another store (or none loaded) is left for its next load.
  private acceptCommitted(scope: string, item: T): void {
    // a load running without a list yet must still learn the record
    if (!this.cache && this.preloadPromise && this.preloadScope === scope) this.startPartialList(scope);
    const partial = !this.isLoaded();
    if (this.cache && this.cacheStoreId === scope) {
      this.noteUnloaded(item.id, item);
      const list = this.cache;
      const index = this.indexed(list);
      const old = index.get(item.id);
      const at = old === undefined ? -1 : list.indexOf(old);
      if (at < 0) list.push(item);
      else list[at] = item;
      index.set(item.id, item);
      this.cacheRevision += 1;
      if (partial) this.writePing(Date.now(), true);
      else this.writeCompanions(list, Date.now());
    }
    this.emitPersistenceWriteVerified(scope || 'default', 'upsert', item.id, partial ? undefined : (this.cache?.length ?? 0), [item.id]);
    this.trace('adjust', { itemId: item.id, verified: true });
  }

  async upsertMany(items: T[]): Promise<number> {
    const tableKey = this.storageKey;
    if (!Array.isArray(items) || items.length === 0) return 0;
    if (!items.every(isEntity)) {
      this.emitDesktopWriteFailure('upsertMany', new Error(LOCAL_STORE_TEXTS.missingId('upsertMany', tableKey)), {
        count: items.length,
      });
      return 0;
    }
    return this.registered(`${tableKey}:upsertMany`, () => this.upsertManyRegistered(items));
  }

  private async upsertManyRegistered(items: T[]): Promise<number> {
    const tableKey = this.storageKey;
    const mutation = await this.beginMutation(
      (previous) => {
        const byId = new Map(previous.map((existing) => [existing.id, existing] as const));
        for (const item of items) byId.set(item.id, item);
        return [...byId.values()];
      },
      items.map((item) => item.id),
    );
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      const ts = Date.now();
      const rows = await Promise.all(items.map(async (item) => ({ id: item.id, value: await this.storedValue(mutation.scope, item) })));
      await this.refuseOverEncrypted(db, 'upsertMany', rows);
      await db.transaction(async (tx) => {
        await settleAll(rows.map((row) => tx.execute(RECORDS_SQL.upsert, [makePk(tableKey, row.id), tableKey, row.id, row.value, ts])));
      }, 'BEGIN IMMEDIATE');
      await this.verifyPresent(db, 'upsertMany', firstDistinctIds(items.map((item) => item.id)));
      const list = this.currentList(mutation);
      this.writeCompanions(list, ts);
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'upsertMany', undefined, list.length, mutation.ids);
      this.trace('upsert_many', { count: items.length, verified: true });
      return items.length;
    } catch (err) {
      this.trace('upsert_many_failed', { count: items.length, error: errorText(err) });
      this.restore(mutation);
      this.emitDesktopWriteFailure('upsertMany', err, { count: items.length });
      return 0;
    }
  }

  remove(id: string): Promise<boolean> {
    return this.registered(`${this.storageKey}:remove`, () => this.removeRegistered(id));
  }

  private async removeRegistered(id: string): Promise<boolean> {
    const tableKey = this.storageKey;
    const mutation = await this.beginRemove(id);
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.execute(RECORDS_SQL.deleteRow, [makePk(tableKey, id)]);
      await this.verifyAbsent(db, 'remove', [id]);
      this.settleVerified(mutation, 'remove', id, Date.now());
      return true;
    } catch (err) {
      this.restore(mutation);
      this.trace('remove_failed', { itemId: id, error: errorText(err) });
      this.emitDesktopWriteFailure('remove', err, { itemId: id });
      return false;
    }
  }

  async removeMany(ids: string[]): Promise<number> {
    const tableKey = this.storageKey;
    if (!Array.isArray(ids) || ids.length === 0) return 0;
    return this.registered(`${tableKey}:removeMany`, () => this.removeManyRegistered(ids));
  }

  private async removeManyRegistered(ids: string[]): Promise<number> {
    const tableKey = this.storageKey;
    const gone = new Set(ids);
    const mutation = await this.beginMutation(
      (previous) => previous.filter((item) => !gone.has(item.id)),
      [...gone],
      (index) => {
        for (const id of gone) index.delete(id);
      },
    );
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.transaction(async (tx) => {
        await settleAll(ids.map((id) => tx.execute(RECORDS_SQL.deleteRow, [makePk(tableKey, id)])));
      }, 'BEGIN IMMEDIATE');
      await this.verifyAbsent(db, 'removeMany', firstDistinctIds(ids));
      const list = this.currentList(mutation);
      this.writeCompanions(list, Date.now());
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'removeMany', undefined, list.length, mutation.ids);
      this.trace('remove_many', { count: ids.length, verified: true });
      return ids.length;
    } catch (err) {
      this.trace('remove_many_failed', { count: ids.length, error: errorText(err) });
      this.restore(mutation);
      this.emitDesktopWriteFailure('removeMany', err, { count: ids.length });
      return 0;
    }
  }

  clear(): Promise<boolean> {
    return this.registered(`${this.storageKey}:clear`, () => this.clearRegistered());
  }

  private async clearRegistered(): Promise<boolean> {
    const tableKey = this.storageKey;
    const mutation = await this.beginMutation(() => [], 'all');
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.execute(RECORDS_SQL.deleteTable, [tableKey]);
      const left = countOf(await db.select<{ c: unknown }>(RECORDS_SQL.countTable, [tableKey]));
      if (left !== 0) throw new Error(LOCAL_STORE_TEXTS.notCleared('clear', tableKey, left));
      this.writeCompanions([], Date.now());
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'clear', undefined, 0, 'all');
      removeScopedKey(tableKey);
      this.snapshotEpoch += 1;
      removeScopedKey(getFallbackSnapshotKey(tableKey));
      removeScopedKey(getCompatPingKey(tableKey));
      this.trace('clear', { verified: true });
      return true;
    } catch (err) {
      this.restore(mutation);
      this.trace('clear_failed', { error: errorText(err) });
      this.emitDesktopWriteFailure('clear', err, {});
      return false;
    }
  }

  // ---- companions, events, trace

  // Snapshot and ping failures are their own: a snapshot that no longer fits
  // is not updated (and not tried again until the collection shrinks).
  private writeCompanions(list: T[], ts: number): void {
    const s = storage();
    if (!s) return;
    // the key of the store the change was made in, even if the store
    // changes while the snapshot is sealed
    const key = scopedStorageKey(getFallbackSnapshotKey(this.storageKey));
    if (this.sealedSnapshot) this.requestSealedSnapshot(key, list);
    else this.writePlainSnapshot(s, key, list);
    this.writePing(ts);
  }

  private writePing(ts: number, partial = false): void {
    if (partial) this.snapshotBehind = true;
    try {
      storage()?.setItem(scopedStorageKey(getCompatPingKey(this.storageKey)), JSON.stringify(ts));
    } catch {
      // ignored
    }
  }

  private snapshotTooBig(length: number): boolean {
    return this.snapshotTooBigAt !== null && length >= this.snapshotTooBigAt;
  }

  private noteSnapshotTooBig(length: number): void {
    this.snapshotTooBigAt = length;
    logger.warnOnce(`snapshot:${this.storageKey}`, LOCAL_STORE_TEXTS.snapshotSkipped(this.storageKey));
  }

  private writePlainSnapshot(s: Storage, key: string, list: readonly T[]): void {
    if (this.snapshotTooBig(list.length)) return;
    const text = boundedListJson(list);
    if (text === null) return this.noteSnapshotTooBig(list.length);
    try {
      s.setItem(key, text);
      this.snapshotTooBigAt = null;
    } catch {
      this.noteSnapshotTooBig(list.length);
    }
  }

  private requestSealedSnapshot(key: string, list: readonly T[]): void {
    this.snapshotsWanted.set(key, { list, epoch: this.snapshotEpoch });
    if (!this.snapshotDrain) this.snapshotDrain = this.drainSealedSnapshots();
  }

  // Ends in the same turn as its last look at the wanted lists, so a list
  // asked for after that look starts a new drain; it first lets its caller
  // store it.
  private async drainSealedSnapshots(): Promise<void> {
    await null;
    try {
      for (let next = this.snapshotsWanted.entries().next(); !next.done; next = this.snapshotsWanted.entries().next()) {
        const [key, job] = next.value;
        this.snapshotsWanted.delete(key);
        if (job.epoch !== this.snapshotEpoch || this.snapshotTooBig(job.list.length)) continue;
        try {
          await this.writeSealedSnapshot(key, job);
        } catch {
          // a snapshot never fails the write that asked for it
        }
      }
    } finally {
      this.snapshotDrain = null;
    }
  }

  private async writeSealedSnapshot(key: string, job: { list: readonly T[]; epoch: number }): Promise<void> {
    const outcome = await sealSnapshot(job.list);
    if (job.epoch !== this.snapshotEpoch || this.snapshotsWanted.has(key)) return;
    const s = storage();
    if (!s) return;
    if ('stored' in outcome) {
      try {
        s.setItem(key, outcome.stored);
        this.snapshotTooBigAt = null;
      } catch {
        this.noteSnapshotTooBig(job.list.length);
      }
    } else if (outcome.skipped === 'too-big') {
      this.noteSnapshotTooBig(job.list.length);
    } else if (parseStoredSnapshot(s.getItem(key))?.kind === 'plain') {
      // without a key a plain list must not stay behind either
      s.removeItem(key);
    }
  }

  /** Resolves once every snapshot asked for so far is written. */
  async snapshotWritten(): Promise<void> {
    while (this.snapshotDrain) await this.snapshotDrain;
  }

  private announce(storeId: string, kind: RecordChangeKind, ids: readonly string[]): void {
    announceRecords({ storeId, tableKey: this.storageKey, kind, ids });
  }

  private emitPersistenceWriteVerified(
    storeId: string,
    op: RepoOp,
    itemId: string | undefined,
    count: number | undefined,
    ids: readonly string[] | 'all',
  ): void {
    if (ids === 'all') this.announce(storeId, 'reload', []);
    else this.announce(storeId, op === 'remove' || op === 'removeMany' ? 'remove' : 'upsert', ids);
    const ts = Date.now();
    try {
      publishRepoChange(storeId, this.storageKey, ts);
    } catch {
      // ignored
    }
    const change: RepoChange = { storeId, tableKey: this.storageKey, op, ts };
    if (itemId !== undefined) change.itemId = itemId;
    if (count !== undefined) change.count = count;
    emitEvent(REPO_EVENTS.repoChanged, change);
    emitEvent(REPO_EVENTS.writeVerified, change);
  }

  private emitDesktopWriteFailure(op: RepoOp, err: unknown, extra: { itemId?: string; count?: number }): void {
    const text = LOCAL_STORE_TEXTS.writeFailed(this.storageKey, op, errorText(err));
    logger.error(text);
    setDataStoreFlag('__kestrovaSqliteError', text);
    setDataStoreFlag('__kestrovaDbCorrupted', true);
    emitEvent(REPO_EVENTS.sqliteWriteFailed, { tableKey: this.storageKey, op, ...extra, error: text });
  }

  private trace(event: string, fields: Record<string, unknown>): void {
    if (!TRACED_TABLES.has(this.storageKey)) return;
    const storeId = this.getResolvedScopeStoreId();
    const cacheCount = this.cache?.length ?? 0;
    describeStoreDb(storeId)
      .then((info) => {
        logger.warn(LOCAL_STORE_TEXTS.trace(event), {
          storageKey: this.storageKey,
          storeId,
          tableKey: this.storageKey,
          cacheCount,
          dbFile: info.fileName,
          dbPath: info.dbPath,
          dbPickedFrom: info.pickedFrom,
          ...fields,
        });
      })
      .catch(() => undefined);
  }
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

export function createLocalStore<T extends EntityRecord = EntityRecord>(tableKey: string, options: LocalStoreOptions = {}): SqliteLocalStore<T> {
  return new SqliteLocalStore<T>(tableKey, options);
}
