// The collection store's state and reads: the list held for one collection
// of the active store, its scope, its loads (one at a time, a result for a
// store no longer active dropped, the writes of this run laid over it), the
// row checks a write makes, and the announcements. The writes themselves are
// in local-store.ts, on top of this class.
import { errorCode, errorText } from '../platform';
import { logger } from '../diagnostics/logger';
import { emitEvent, matchesStorageKey } from '../events';
import { describeStoreDb, openStoreDatabase, type SqlStatementRunner } from './db';
import { encryptAtRest, isCryptoDisabled, isEncryptedValue } from './crypto';
import { beginWrite, endWrite } from './pending';
import { notePlainRecordWrite } from './reseal';
import { getActiveStoreId, STORE_CHANGED_EVENT } from './store-id';
import { setDataStoreFlag } from './flags';
import { announceRecords, type RecordChangeKind } from './change-feed';
import { FallbackSnapshot } from './local-store-snapshot';
import { hasLegacyList, layWritesOver, migrateLegacyList, readFallbackList, readRows } from './local-store-rows';
import {
  LOCAL_STORE_TEXTS,
  RECORDS_SQL,
  REPO_EVENTS,
  TRACED_TABLES,
  countOf,
  getLoadsFirst,
  makePk,
  publishRepoChange,
  type EntityRecord,
  type LocalStoreOptions,
  type Mutation,
  type RepoChange,
  type RepoOp,
} from './local-store-parts';

export class LocalStoreCore<T extends EntityRecord = EntityRecord> {
  readonly storageKey: string;
  cache: T[] | null = null;
  cacheStoreId: string | null = null;
  cacheRevision = 0;
  cacheLoaded = false;
  listenersInstalled = false;
  preloadPromise: Promise<number> | null = null;
  protected preloadScope: string | null = null;
  // Single writes made while the collection is not loaded, by id (null: a
  // removal), in order: a write never waits for a load, so the next load's
  // result, which may or may not have read their rows, gets them laid over.
  protected writtenUnloaded = new Map<string, T | null>();

  protected readonly snapshot: FallbackSnapshot<T>;
  readonly writesWithoutLoad: boolean;

  constructor(tableKey: string, options: LocalStoreOptions = {}) {
    this.storageKey = tableKey;
    this.snapshot = new FallbackSnapshot<T>(tableKey, options.sealedSnapshot === true);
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
  protected startPartialList(scope: string): void {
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

  /**
   * An older version's list in local storage, moved into the table while it
   * is still empty, without reading the collection: a collection written
   * without a load may never be read whole, and its list would stay behind.
   */
  async moveLegacyList(): Promise<void> {
    const tableKey = this.storageKey;
    if (!hasLegacyList(tableKey)) return;
    const scope = this.getScopeStoreId();
    const db = await openStoreDatabase(scope || 'default');
    if (countOf(await db.select<{ c: unknown }>(RECORDS_SQL.countTable, [tableKey])) > 0) return;
    await migrateLegacyList(db, tableKey, (item) => this.storedValue(scope, item));
  }

  /** Whether the record's row is stored now, read from disk without loading the collection. */
  async hasStoredRow(id: string): Promise<boolean> {
    const db = await openStoreDatabase(this.getResolvedScopeStoreId());
    return countOf(await db.select<{ c: unknown }>(RECORDS_SQL.countRow, [makePk(this.storageKey, id), this.storageKey, id])) > 0;
  }

  // Ids of the cached list, so that a lookup in a large collection does not
  // walk it. Kept in step by single writes (which change the list in place);
  // anything that replaces the list rebuilds it on the next lookup. The first
  // item of an id wins, as a search from the start.
  protected index: Map<string, T> | null = null;
  protected indexOf: readonly T[] | null = null;

  protected indexed(list: readonly T[]): Map<string, T> {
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
      await getLoadsFirst()?.(tableKey)?.catch(() => undefined);
      const db = await openStoreDatabase(scope || 'default');
      const counted = await db.select<{ c: unknown }>(RECORDS_SQL.countTable, [tableKey]);
      if (countOf(counted) === 0) await migrateLegacyList(db, tableKey, (item) => this.storedValue(scope, item));
      const { items, encrypted, failed, rows } = await readRows<T>(db, tableKey);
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
      // Before the sign-in the host answers no collection: nothing is wrong
      // with the store, and the load runs again once the page asks after it.
      if (errorCode(err) === 'SIGNED_OUT') {
        this.lastLoadOk = false;
        this.applyPreloadResult(scope, revision, []);
        return 0;
      }
      setDataStoreFlag('__kestrovaSqliteError', error);
      setDataStoreFlag('__kestrovaDbCorrupted', true);
      emitEvent(REPO_EVENTS.sqliteFailed, { tableKey, error });
      this.trace('preload_fallback', { error });
      this.lastLoadOk = false;
      const fallback = await readFallbackList<T>(this.storageKey, this.snapshot.sealed, (key, list) => this.snapshot.requestSealed(key, list));
      this.applyPreloadResult(scope, revision, fallback);
      return fallback.length;
    }
  }

  applyPreloadResult(scope: string, revision: number, loaded: T[]): boolean {
    if (this.getScopeStoreId() !== scope) return false;
    const partial = this.cache !== null && this.cacheStoreId === scope && !this.cacheLoaded;
    let list = loaded.slice();
    if (partial && this.writtenUnloaded.size > 0) {
      list = layWritesOver(list, this.writtenUnloaded);
    } else if (!partial && this.cache && this.cacheStoreId === scope && this.cacheRevision !== revision) {
      // written while a dropped list reloaded: what this window wrote first
      const cached = new Set(this.cache.map((item) => item.id));
      list = [...this.cache, ...loaded.filter((item) => !cached.has(item.id))];
    }
    this.writtenUnloaded = new Map();
    this.cache = list;
    this.cacheStoreId = scope;
    this.cacheLoaded = true;
    if (this.snapshot.behind) {
      this.snapshot.behind = false;
      this.snapshot.write(list, Date.now());
    }
    this.announce(scope || 'default', 'reload', []);
    return true;
  }

  // ---- the list a write changes

  // For a write of many records: waits for a running load, and loads an
  // unloaded collection first, so the snapshot written after the change
  // holds the whole collection.
  protected async listForWrite(): Promise<T[]> {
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
  protected async beginMutation(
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
  protected listForSingleWrite(): T[] {
    const scope = this.getScopeStoreId();
    if (!(this.cache && this.cacheStoreId === scope)) this.startPartialList(scope);
    this.cacheRevision += 1;
    return this.cache ?? [];
  }

  // Notes a single write on the partial list; answers how to take it back.
  protected noteUnloaded(id: string, item: T | null): () => void {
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

  protected restore(mutation: Mutation): void {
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
  protected async storedValue(scope: string, item: unknown): Promise<string> {
    const value = await encryptAtRest(JSON.stringify(item));
    if (!isEncryptedValue(value)) notePlainRecordWrite(scope || 'default');
    return value;
  }

  protected currentList(mutation: Mutation): T[] {
    return this.cache && this.cacheStoreId === mutation.scope ? this.cache : [];
  }

  // The size a verified write announces: unknown for a partial list.
  protected sizeAfter(mutation: Mutation): number | undefined {
    return mutation.partial ? undefined : this.currentList(mutation).length;
  }

  // While encryption is off a plain value must not replace a row that is
  // still encrypted: that row is unreadable for now, not gone.
  protected async refuseOverEncrypted(db: SqlStatementRunner, op: RepoOp, rows: Array<{ id: string; value: string }>): Promise<void> {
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

  protected async verifyPresent(db: SqlStatementRunner, op: RepoOp, ids: string[]): Promise<void> {
    for (const id of ids) {
      const rows = await db.select<{ c: unknown }>(RECORDS_SQL.countRow, [makePk(this.storageKey, id), this.storageKey, id]);
      if (countOf(rows) < 1) throw new Error(LOCAL_STORE_TEXTS.notPersisted(op, this.storageKey, id));
    }
  }

  protected async verifyAbsent(db: SqlStatementRunner, op: RepoOp, ids: string[]): Promise<void> {
    for (const id of ids) {
      const rows = await db.select<{ c: unknown }>(RECORDS_SQL.countRow, [makePk(this.storageKey, id), this.storageKey, id]);
      if (countOf(rows) !== 0) throw new Error(LOCAL_STORE_TEXTS.notRemoved(op, this.storageKey, id));
    }
  }

  // A write counts as pending from the moment it is called, before it waits
  // for a load or the connection: a flush in between must wait for it, or the
  // close that flushed could end the program before the row is written.
  protected async registered<R>(label: string, work: () => Promise<R>): Promise<R> {
    beginWrite(label);
    try {
      return await work();
    } finally {
      endWrite(label);
    }
  }

  /** Resolves once every snapshot asked for so far is written. */
  snapshotWritten(): Promise<void> {
    return this.snapshot.written();
  }

  protected announce(storeId: string, kind: RecordChangeKind, ids: readonly string[]): void {
    announceRecords({ storeId, tableKey: this.storageKey, kind, ids });
  }

  protected emitPersistenceWriteVerified(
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

  protected emitDesktopWriteFailure(op: RepoOp, err: unknown, extra: { itemId?: string; count?: number }): void {
    const text = LOCAL_STORE_TEXTS.writeFailed(this.storageKey, op, errorText(err));
    logger.error(text);
    setDataStoreFlag('__kestrovaSqliteError', text);
    setDataStoreFlag('__kestrovaDbCorrupted', true);
    emitEvent(REPO_EVENTS.sqliteWriteFailed, { tableKey: this.storageKey, op, ...extra, error: text });
  }

  protected trace(event: string, fields: Record<string, unknown>): void {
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
