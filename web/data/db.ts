// Database files and connections: which file belongs to which store, where
// it lies, and the one connection per file and run that every collection of
// the store shares (schema and PRAGMAs applied on that open).
//
// All writes of a store go through that one connection, so an open
// transaction would take in any statement sent meanwhile. `transaction()`
// holds a per-connection gate from BEGIN to COMMIT/ROLLBACK; plain statements
// queue behind it. A transaction must send its own statements through the
// handle it is given, never through the connection (that would wait on
// itself).
import { errorText, hasSessionToken, sql, whenSignedIn } from '../platform';
import type { ExecuteResult, LoadedRecords, Row, SqlConnection } from '../platform/sql';
import { logger } from '../diagnostics/logger';
import { getAppDirs, joinPath, makeDirs, removePath, statOrNull, type AppDirs } from './files';
import { noteStorageFailure, noteStorageWritten, STORAGE_START_TEXTS, storageStartFault } from './storage-faults';
import { STORE_CHANGED_EVENT, type StoreChangedDetail } from './store-id';

export const GLOBAL_STORE_NAME = '__global__';
const DEFAULT_STORE_NAME = 'default';

type DbSourceLabel = 'appData_db' | 'appLocal_db' | 'appData_root' | 'appLocal_root' | 'relative';

export interface StoreDbInfo {
  requestedStoreId: string;
  storeIdToken: string;
  fileName: string;
  resolvedPath: string;
  pickedFrom: DbSourceLabel;
  dbPath: string;
  openedAt: number;
}

export interface SqlStatementRunner {
  execute(query: string, values?: unknown[]): Promise<ExecuteResult>;
  select<T = Row>(query: string, values?: unknown[]): Promise<T[]>;
}

export interface StoreConnection extends SqlStatementRunner {
  readonly alias: string;
  readonly dbPath: string;
  close(): Promise<boolean>;
  // Runs `work` between `begin` and COMMIT (ROLLBACK when it throws) while
  // every other statement of this connection waits.
  transaction<T>(work: (tx: SqlStatementRunner) => Promise<T>, begin?: string): Promise<T>;
  // Runs `work` (a host command that takes the connection's alias and holds
  // its own transaction) while every other statement of this connection waits.
  exclusive<T>(work: (alias: string) => Promise<T>): Promise<T>;
  // A collection's stored values read and opened by the host in one call
  // (`keyFile`: where the run's key came from, null without one).
  loadRecords?(tableKey: string, keyFile: string | null): Promise<LoadedRecords>;
}

const SCHEMA_STATEMENTS = [
  'CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)',
  'CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey)',
  'CREATE INDEX IF NOT EXISTS idx_records_tableKey_id ON records(tableKey, id)',
  'CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)',
  'CREATE INDEX IF NOT EXISTS idx_kv_key ON kv(key)',
] as const;

// synchronous FULL: with WAL at NORMAL a commit is not yet on disk when it
// returns, so a power cut right after a confirmed sale could lose it.
const REQUIRED_PRAGMAS = [
  'PRAGMA journal_mode = WAL;',
  'PRAGMA synchronous = FULL;',
  'PRAGMA foreign_keys = ON;',
  'PRAGMA busy_timeout = 5000;',
] as const;

const BEST_EFFORT_PRAGMAS = [
  'PRAGMA temp_store = MEMORY;',
  'PRAGMA cache_size = -8000;',
  'PRAGMA wal_autocheckpoint = 1000;',
  'PRAGMA mmap_size = 134217728;',
  'PRAGMA optimize;',
] as const;

const DB_TEXTS = {
  closed: (storeId: string, n: number) => `[SQLite] fechou conexões da loja ${storeId} (${n})`,
  createdNotRemoved: (path: string) => `[SQLite] arquivo criado sem estrutura não pôde ser removido: ${path}`,
} as const;

// ---------------------------------------------------------------------------
// File names and places

export function storeDbToken(storeId: string | null | undefined): string {
  const raw = typeof storeId === 'string' && storeId ? storeId : DEFAULT_STORE_NAME;
  return raw
    .toLowerCase()
    .replace(/[^a-z0-9_-]/g, '-')
    .replace(/-+/g, '-')
    .slice(0, 60);
}

export function storeDbFileName(storeId: string | null | undefined): string {
  return `kestrova-${storeDbToken(storeId)}.db`;
}

// True for a name the store could give one of its files (a store's or the
// key-value file).
export function isStoreDbFileName(name: string): boolean {
  return /^kestrova-[a-z0-9_-]{1,60}\.db$/.test(name);
}

interface Candidate {
  path: string;
  label: DbSourceLabel;
}

// Folders do not move during a run; a failed lookup is asked again next time.
let dirsPromise: Promise<AppDirs> | null = null;
async function appDirs(): Promise<AppDirs> {
  if (!dirsPromise) dirsPromise = getAppDirs();
  const dirs = await dirsPromise;
  if (!dirs.appDataDir || !dirs.appLocalDataDir) dirsPromise = null;
  return dirs;
}

interface StoreFileFolder {
  label: Exclude<DbSourceLabel, 'relative'>;
  dir: string;
}

// Every folder a store file can be opened from, in candidate order. The one
// list serves both the path pick and the key guard, which must look in every
// place a stored value could be read from. The bare relative name is left
// out: the host resolves it inside the data folder, which is listed.
export async function storeFileFolders(): Promise<StoreFileFolder[]> {
  const dirs = await appDirs();
  const wanted: Array<[StoreFileFolder['label'], string[] | null]> = [
    ['appData_db', dirs.appDataDir ? [dirs.appDataDir, 'db'] : null],
    ['appLocal_db', dirs.appLocalDataDir ? [dirs.appLocalDataDir, 'db'] : null],
    ['appData_root', dirs.appDataDir ? [dirs.appDataDir] : null],
    ['appLocal_root', dirs.appLocalDataDir ? [dirs.appLocalDataDir] : null],
  ];
  const joined = await Promise.all(
    wanted.map(([label, parts]) =>
      parts === null
        ? Promise.resolve(null)
        : joinPath(...parts).then(
            (dir): StoreFileFolder | null => (dir ? { label, dir } : null),
            () => null,
          ),
    ),
  );
  return joined.filter((f): f is StoreFileFolder => f !== null);
}

// Joining is pure, so each file's candidate list is built once per run.
const candidateCache = new Map<string, Candidate[]>();

async function candidatesFor(fileName: string): Promise<Candidate[]> {
  const cached = candidateCache.get(fileName);
  if (cached) return cached;
  const folders = await storeFileFolders();
  const joined = await Promise.all(
    folders.map((f) =>
      joinPath(f.dir, fileName).then(
        (p): Candidate | null => (p ? { path: p, label: f.label } : null),
        () => null,
      ),
    ),
  );
  const resolved = joined.filter((c): c is Candidate => c !== null);
  resolved.push({ path: fileName, label: 'relative' });
  if (resolved.length === 5) candidateCache.set(fileName, resolved);
  return resolved;
}

async function resolveDbFilePath(fileName: string): Promise<{ path: string; pickedFrom: DbSourceLabel }> {
  const candidates = await candidatesFor(fileName);
  const stats = await Promise.all(candidates.map((c) => statOrNull(c.path)));
  const existing = candidates
    .map((c, order) => ({ ...c, order, stat: stats[order] }))
    .filter((c) => c.stat !== null)
    .map((c) => ({ ...c, size: c.stat!.size || 0, time: c.stat!.mtime?.getTime() ?? 0 }));
  if (existing.length === 0) {
    const dirs = await appDirs();
    if (!dirs.appDataDir) return { path: fileName, pickedFrom: 'relative' };
    const dbDir = await joinPath(dirs.appDataDir, 'db');
    try {
      await makeDirs(dbDir);
    } catch {
      // answered all the same; the open reports the real failure
    }
    return { path: await joinPath(dbDir, fileName), pickedFrom: 'appData_db' };
  }
  existing.sort((a, b) => b.size - a.size || b.time - a.time || a.order - b.order);
  return { path: existing[0].path, pickedFrom: existing[0].label };
}

export async function describeStoreDb(storeId?: string | null): Promise<StoreDbInfo> {
  const requestedStoreId = typeof storeId === 'string' && storeId ? storeId : DEFAULT_STORE_NAME;
  const storeIdToken = storeDbToken(requestedStoreId);
  const fileName = `kestrova-${storeIdToken}.db`;
  const { path, pickedFrom } = await resolveDbFilePath(fileName);
  return {
    requestedStoreId,
    storeIdToken,
    fileName,
    resolvedPath: path,
    pickedFrom,
    dbPath: `sqlite::${path}`,
    openedAt: Date.now(),
  };
}

// ---------------------------------------------------------------------------
// Connections

// Statements whose success shows the disk took a write again.
const DISK_WRITE = /^\s*(INSERT|UPDATE|DELETE|REPLACE|COMMIT|END)\b/i;

// Every statement's outcome tells the data store what the disk is doing
// (storage-faults.ts); the caller still gets the failure as it came.
function noted(raw: SqlConnection): SqlConnection {
  return {
    alias: raw.alias,
    async execute(query, values) {
      try {
        const result = await raw.execute(query, values);
        if (DISK_WRITE.test(query)) noteStorageWritten();
        return result;
      } catch (err) {
        noteStorageFailure(err);
        throw err;
      }
    },
    async select<T = Row>(query: string, values?: unknown[]) {
      try {
        return await raw.select<T>(query, values);
      } catch (err) {
        noteStorageFailure(err);
        throw err;
      }
    },
    close: () => raw.close(),
  };
}

function makeConnection(given: SqlConnection, dbPath: string): StoreConnection {
  const raw = noted(given);
  // Number of transactions holding or waiting for the gate; `tail` settles
  // when the last of them has ended.
  let exclusive = 0;
  let tail: Promise<void> = Promise.resolve();

  async function whenFree(): Promise<void> {
    while (exclusive > 0) await tail;
  }

  const direct: SqlStatementRunner = {
    execute: (query, values = []) => raw.execute(query, values),
    select: <T = Row>(query: string, values: unknown[] = []) => raw.select<T>(query, values),
  };

  return {
    alias: raw.alias,
    dbPath,
    async execute(query, values = []) {
      if (exclusive > 0) await whenFree();
      return raw.execute(query, values);
    },
    async select<T = Row>(query: string, values: unknown[] = []) {
      if (exclusive > 0) await whenFree();
      return raw.select<T>(query, values);
    },
    async loadRecords(tableKey: string, keyFile: string | null) {
      if (exclusive > 0) await whenFree();
      return sql.sqlLoadRecords(raw.alias, tableKey, keyFile);
    },
    async close() {
      if (exclusive > 0) await whenFree();
      return raw.close();
    },
    async exclusive<T>(work: (alias: string) => Promise<T>): Promise<T> {
      exclusive += 1;
      const previous = tail;
      let release!: () => void;
      tail = new Promise<void>((resolve) => (release = resolve));
      try {
        await previous;
        return await work(raw.alias);
      } finally {
        exclusive -= 1;
        release();
      }
    },
    async transaction<T>(work: (tx: SqlStatementRunner) => Promise<T>, begin = 'BEGIN IMMEDIATE'): Promise<T> {
      exclusive += 1;
      const previous = tail;
      let release!: () => void;
      tail = new Promise<void>((resolve) => (release = resolve));
      try {
        await previous;
        await raw.execute(begin, []);
        let result: T;
        try {
          result = await work(direct);
          await raw.execute('COMMIT', []);
        } catch (err) {
          try {
            await raw.execute('ROLLBACK', []);
          } catch {
            // nothing left to undo
          }
          throw err;
        }
        return result;
      } finally {
        exclusive -= 1;
        release();
      }
    },
  };
}

function isRowsRefusal(message: string): boolean {
  const lower = message.toLowerCase();
  return lower.includes('returned results') || lower.includes('did you mean to call query');
}

// Some bridges refuse a row-returning statement through execute; the PRAGMA
// then runs through select and its outcome is not looked at. Those refusals
// carry no code, only these words of theirs (never translated); ours runs
// such statements through execute and never refuses them.
async function runPragma(conn: SqlStatementRunner, statement: string): Promise<void> {
  try {
    await conn.execute(statement, []);
  } catch (err) {
    if (!isRowsRefusal(errorText(err))) throw err;
    try {
      await conn.select(statement, []);
    } catch {
      // ignored on purpose
    }
  }
}

async function ensureSchema(conn: StoreConnection): Promise<void> {
  for (const statement of SCHEMA_STATEMENTS) await conn.execute(statement, []);
  for (const pragma of REQUIRED_PRAGMAS) await runPragma(conn, pragma);
  for (const pragma of BEST_EFFORT_PRAGMAS) {
    try {
      await runPragma(conn, pragma);
    } catch {
      // best effort
    }
  }
}

const openMap = new Map<string, Promise<StoreConnection>>();
const infoMap = new Map<string, StoreDbInfo>();

// Checks a store's file around its first open of the run (store-file.ts):
// an empty or unreadable file where the store held data is set aside before
// SQLite writes over it. Plugged in from above so that this module does not
// depend on the key-value store the guard records in.
interface StoreFileGuard {
  /** Before the first open; may move the file aside, or reject to keep SQLite off it. */
  beforeOpen(info: StoreDbInfo): Promise<void>;
  /** After SQLite refused the file; true when it was set aside and a new file may be opened. */
  afterFailedOpen(info: StoreDbInfo, error: unknown): Promise<boolean>;
}

let storeFileGuard: StoreFileGuard | null = null;

export function setStoreFileGuard(guard: StoreFileGuard | null): void {
  storeFileGuard = guard;
}

// The record index (window.ts) is opened on a store's connection before
// anything is written through it, so its triggers see every write. Plugged
// in from above: the key file's place belongs to the key module.
//
// The host opens the index for a signed-in page only. A connection opened
// before the sign-in (the start's load, refused record by record) gets its
// index when the session begins, and `openStoreDatabase` hands it to no
// signed-in caller before that opening has ended; nothing can be written
// through it before then, the host refusing a signed-out page's writes.
interface RecordIndexOpener {
  open(conn: StoreConnection): Promise<void>;
}

let recordIndexOpener: RecordIndexOpener | null = null;

export function setRecordIndexOpener(opener: RecordIndexOpener | null): void {
  recordIndexOpener = opener;
}

// By database path: a connection still without its index, or its opening.
const indexAfterSignIn = new Map<string, StoreConnection | Promise<void>>();

function openDeferredIndex(dbPath: string): Promise<void> {
  const entry = indexAfterSignIn.get(dbPath);
  if (entry === undefined) return Promise.resolve();
  if (entry instanceof Promise) return entry;
  const opener = recordIndexOpener;
  const opening = (opener ? opener.open(entry) : Promise.resolve()).finally(() => {
    if (indexAfterSignIn.get(dbPath) === opening) indexAfterSignIn.delete(dbPath);
  });
  indexAfterSignIn.set(dbPath, opening);
  return opening;
}

function openIndexWhenSignedIn(conn: StoreConnection): void {
  indexAfterSignIn.set(conn.dbPath, conn);
  void whenSignedIn().then(() => openDeferredIndex(conn.dbPath));
}

async function openConnection(dbPath: string, indexed: boolean, createdPath: string | null = null): Promise<StoreConnection> {
  let raw: SqlConnection;
  try {
    raw = await sql.loadDatabase(dbPath);
  } catch (err) {
    noteStorageFailure(err);
    throw err;
  }
  const conn = makeConnection(raw, dbPath);
  try {
    await ensureSchema(conn);
  } catch (err) {
    // the alias must not stay on a file that may be moved aside
    await raw.close().catch(() => false);
    // A file this open made and could not give a schema (a full or closed
    // disk) holds nothing: left behind, it would pass for a store.
    if (createdPath !== null) await removeCreatedFile(createdPath);
    throw err;
  }
  if (indexed && recordIndexOpener) {
    if (hasSessionToken()) await recordIndexOpener.open(conn);
    else openIndexWhenSignedIn(conn);
  }
  return conn;
}

async function removeCreatedFile(path: string): Promise<void> {
  for (const suffix of ['', '-wal', '-shm', '-journal']) {
    if ((await statOrNull(path + suffix)) === null) continue;
    try {
      await removePath(path + suffix);
    } catch (err) {
      logger.warn(DB_TEXTS.createdNotRemoved(path + suffix), err);
    }
  }
}

function startOpen(dbPath: string, info?: StoreDbInfo): Promise<StoreConnection> {
  const guard = info ? storeFileGuard : null;
  const indexed = info !== undefined && info.requestedStoreId !== GLOBAL_STORE_NAME;
  const opening = (async () => {
    const createdPath = info && (await statOrNull(info.resolvedPath)) === null ? info.resolvedPath : null;
    // The start found the store unreadable: no new store file in its place.
    const startFault = storageStartFault();
    if (createdPath !== null && startFault !== null) throw new Error(STORAGE_START_TEXTS[startFault]);
    if (!guard || !info) return openConnection(dbPath, indexed, createdPath);
    await guard.beforeOpen(info);
    try {
      return await openConnection(dbPath, indexed, createdPath);
    } catch (err) {
      if (await guard.afterFailedOpen(info, err).catch(() => false)) return openConnection(dbPath, indexed);
      throw err;
    }
  })();
  // Failures are seen by the awaiting callers; this only keeps an unawaited
  // copy from being reported as unhandled.
  opening.catch(() => undefined);
  openMap.set(dbPath, opening);
  return opening;
}

export async function openStoreDatabase(storeId?: string | null): Promise<StoreConnection> {
  const info = await describeStoreDb(storeId);
  let opening = openMap.get(info.dbPath);
  if (opening) {
    if (!infoMap.has(info.dbPath)) infoMap.set(info.dbPath, info);
  } else {
    infoMap.set(info.dbPath, info);
    opening = startOpen(info.dbPath, info);
  }
  const conn = await opening;
  if (indexAfterSignIn.has(conn.dbPath) && hasSessionToken()) await openDeferredIndex(conn.dbPath);
  return conn;
}

export function openGlobalDatabase(): Promise<StoreConnection> {
  return openStoreDatabase(GLOBAL_STORE_NAME);
}

function belongsToFile(dbPath: string, fileName: string): boolean {
  if (!dbPath.endsWith(fileName)) return false;
  const before = dbPath.charAt(dbPath.length - fileName.length - 1);
  return before === '/' || before === '\\' || before === ':';
}

export async function closeStoreDatabases(storeId: string): Promise<number> {
  const fileName = storeDbFileName(storeId);
  let closed = 0;
  for (const [dbPath, opening] of [...openMap.entries()]) {
    if (!belongsToFile(dbPath, fileName)) continue;
    openMap.delete(dbPath);
    infoMap.delete(dbPath);
    indexAfterSignIn.delete(dbPath);
    try {
      const conn = await opening;
      try {
        await conn.close();
      } catch {
        // ignored
      }
    } catch {
      // a failed open has nothing to close
    }
    closed += 1;
  }
  logger.debugOnce(`sqlite-close:${storeId}`, DB_TEXTS.closed(storeId, closed));
  return closed;
}

export function listOpenDatabases(): StoreDbInfo[] {
  return [...infoMap.values()].sort((a, b) => a.fileName.localeCompare(b.fileName));
}

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener(STORE_CHANGED_EVENT, (event) => {
    const detail = (event as CustomEvent<StoreChangedDetail | undefined>).detail;
    const oldStoreId = detail?.oldStoreId;
    if (typeof oldStoreId === 'string' && oldStoreId) void closeStoreDatabases(oldStoreId);
  });
}
