// The SQL bridge over real SQLite (better-sqlite3). One connection per alias;
// an alias is a strand: its statements run one at a time, each on a later
// tick, in the order the calls arrived, like the host's worker strands.
//
// Binding follows the host: "$N" takes values[N - 1] wherever it stands, "?"
// and "?N" the value at their own SQLite index. A parameter without a value
// (the list is short, or a name such as ":x") stays unbound, which SQLite
// reads as NULL; values no parameter asks for are ignored. better-sqlite3
// binds "?N" and "$N" by name (the digits), so those go over as one named
// record beside the anonymous ones.
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { type Args, HostFailure, invalidArgsText, stringArg, typeReason } from './args';
import { scanParameters, isRefusedStatement } from './sql-text';
import { systemErrorText } from './os-error';
import { FAILED, SKIPPED, attachRecordIndex, indexStep, readSums, readWindow } from './record-index';

export const MULTIPLE_STATEMENTS_TEXT = 'only one SQL statement per call is allowed';
export const REFUSED_STATEMENT_TEXT = 'ATTACH, DETACH and VACUUM INTO are not allowed';
export const CANNOT_OPEN_TEXT = 'unable to open database file';
export const STORE_FILE_GONE_TEXT = 'store file removed or replaced: ';

// SQLite's result codes by the names better-sqlite3 gives them; an extended
// name not listed here is reported by its primary code, as far as the page
// is concerned the same failure.
const SQLITE_CODES: Record<string, number> = {
  SQLITE_PERM: 3,
  SQLITE_READONLY: 8,
  SQLITE_READONLY_RECOVERY: 264,
  SQLITE_READONLY_CANTLOCK: 520,
  SQLITE_READONLY_ROLLBACK: 776,
  SQLITE_READONLY_DBMOVED: 1032,
  SQLITE_READONLY_CANTINIT: 1288,
  SQLITE_READONLY_DIRECTORY: 1544,
  SQLITE_IOERR: 10,
  SQLITE_CORRUPT: 11,
  SQLITE_FULL: 13,
  SQLITE_CANTOPEN: 14,
  SQLITE_NOTADB: 26,
};

// The host's wording of a storage failure under SQLite (src/ext/sql.cpp):
// the message, " (sqlite error N)", and the errno under a failed open.
export function sqliteFailureText(message: string, code: string, osErrno = 0): string {
  const known = SQLITE_CODES[code] ?? SQLITE_CODES[code.replace(/_[A-Z]+$/, '')];
  if (known === undefined) return message;
  const withErrno = (known & 0xff) === 14 || (known & 0xff) === 10;
  return `${message} (sqlite error ${known})${withErrno && osErrno > 0 ? ` (os error ${osErrno})` : ''}`;
}

function sqliteError(err: unknown): HostFailure | null {
  const e = err as { code?: unknown; message?: unknown } | null;
  if (!(err instanceof Error) || typeof e?.code !== 'string' || !e.code.startsWith('SQLITE_')) return null;
  return new HostFailure(sqliteFailureText(String(e.message), e.code));
}

// Why a file cannot be opened, as the system would say under SQLite's open.
function openErrno(full: string): number {
  if (!nodeFs.existsSync(nodePath.dirname(full))) return 2;
  try {
    if (nodeFs.statSync(full).isDirectory()) return 21;
    nodeFs.accessSync(full, nodeFs.constants.R_OK | nodeFs.constants.W_OK);
  } catch (err) {
    const code = (err as { code?: unknown }).code;
    if (code === 'EACCES') return 13;
    if (code === 'EROFS') return 30;
  }
  return 0;
}
export const notLoadedText = (db: string) => `database not loaded: ${db}`;
export const invalidConnectionText = (db: string) => `invalid connection string: ${db}`;

const BUSY_TIMEOUT_MS = 5000;
const INT64_MIN = -(2 ** 63);
const INT64_LIMIT = 2 ** 63;

export type LaterTick = () => Promise<void>;

class Strand {
  private tail: Promise<unknown> = Promise.resolve();
  constructor(private readonly tick: LaterTick) {}

  push<T>(work: () => T): Promise<T> {
    const result = this.tail.then(this.tick).then(work);
    this.tail = result.catch(() => undefined);
    return result;
  }

  idle(): Promise<unknown> {
    return this.tail;
  }
}

// The file part of "sqlite::<path>"; "sqlite:<path>" is accepted too.
export function connectionPath(connection: string): string | null {
  if (!connection.startsWith('sqlite:')) return null;
  let rest = connection.slice('sqlite:'.length);
  if (rest !== ':memory:' && rest.startsWith(':')) rest = rest.slice(1);
  return rest === '' ? null : rest;
}

function bindValue(v: unknown): unknown {
  if (v === null || v === undefined) return null;
  if (typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 1n : 0n;
  if (typeof v === 'number') {
    if (Number.isInteger(v) && v >= INT64_MIN && v < INT64_LIMIT) return BigInt(v);
    return v;
  }
  return JSON.stringify(v);
}

function bindArgs(query: string, values: unknown[]): unknown[] {
  const anonymous: unknown[] = [];
  const numbered: Record<string, unknown> = {};
  for (const p of scanParameters(query)) {
    const value = p.named ? null : bindValue(values[p.position]);
    if (p.text === '?') anonymous.push(value);
    else numbered[p.text.slice(1)] = value;
  }
  return Object.keys(numbered).length > 0 ? [...anonymous, numbered] : anonymous;
}

function rowValue(v: unknown): unknown {
  if (typeof v === 'bigint') {
    return v >= BigInt(Number.MIN_SAFE_INTEGER) && v <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(v) : v.toString();
  }
  if (Buffer.isBuffer(v)) return Array.from(v);
  return v;
}

function rowObject(row: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(row)) out[k] = rowValue(v);
  return out;
}

type Db = InstanceType<typeof Database>;

function prepare(db: Db, query: string): Database.Statement | null {
  if (isRefusedStatement(query)) throw new HostFailure(REFUSED_STATEMENT_TEXT);
  try {
    return db.prepare(query).safeIntegers(true);
  } catch (err) {
    if (err instanceof RangeError && /more than one statement/.test(err.message)) throw new HostFailure(MULTIPLE_STATEMENTS_TEXT);
    // Only blanks and comments: SQLite prepares nothing and nothing runs.
    if (err instanceof RangeError && /contains no statements/.test(err.message)) return null;
    throw err;
  }
}

function scalar(db: Db, query: string): bigint {
  return (db.prepare(query).safeIntegers(true).get() as { v: bigint }).v;
}

function lastInsertId(db: Db): unknown {
  return rowValue(scalar(db, 'SELECT last_insert_rowid() AS v'));
}

function execute(db: Db, query: string, values: unknown[]) {
  const stmt = prepare(db, query);
  if (!stmt) return { rowsAffected: 0, lastInsertId: lastInsertId(db) };
  const bound = bindArgs(query, values);
  if (stmt.reader) {
    // Run to the end like the host; only a writing statement (INSERT …
    // RETURNING) counts its changes.
    const before = scalar(db, 'SELECT total_changes() AS v');
    stmt.all(...bound);
    // changes() keeps the count of the last write, whatever ran since.
    const changed = scalar(db, 'SELECT total_changes() AS v') !== before;
    const changes = changed ? Number(scalar(db, 'SELECT changes() AS v')) : 0;
    return { rowsAffected: changes, lastInsertId: lastInsertId(db) };
  }
  const r = stmt.run(...bound);
  return { rowsAffected: Number(r.changes), lastInsertId: rowValue(BigInt(r.lastInsertRowid)) };
}

function select(db: Db, query: string, values: unknown[]) {
  const stmt = prepare(db, query);
  if (!stmt) return [];
  const bound = bindArgs(query, values);
  if (!stmt.reader) {
    stmt.run(...bound);
    return [];
  }
  return (stmt.all(...bound) as Record<string, unknown>[]).map(rowObject);
}

function valuesArg(cmd: string, args: Args): unknown[] {
  const v = args.values;
  if (v === undefined || v === null) return [];
  if (!Array.isArray(v)) throw new HostFailure(invalidArgsText(cmd, 'values', typeReason(v, 'a sequence')));
  return v;
}

export class SqlDouble {
  private readonly connections = new Map<string, Db>();
  // The file each alias opened, as it was: a change to a file deleted or
  // replaced since is refused, as the host refuses it.
  private readonly files = new Map<string, { path: string; ino: number }>();
  private readonly strands = new Map<string, Strand>();
  private readonly indexed = new Set<string>();

  constructor(
    private readonly dataDir: string,
    private readonly tick: LaterTick,
  ) {}

  private strand(alias: string): Strand {
    let s = this.strands.get(alias);
    if (!s) this.strands.set(alias, (s = new Strand(this.tick)));
    return s;
  }

  private connection(alias: string): Db {
    const db = this.connections.get(alias);
    if (!db) throw new HostFailure(notLoadedText(alias));
    return db;
  }

  /** Work of another command on an alias's connection, in the alias's order. */
  onAlias<T>(alias: string, work: (db: Db) => T): Promise<T> {
    return this.strand(alias).push(() => work(this.connection(alias)));
  }

  private open(alias: string): string {
    if (this.connections.has(alias)) return alias;
    const file = connectionPath(alias);
    if (file === null) throw new HostFailure(invalidConnectionText(alias));
    const full = file === ':memory:' ? file : nodePath.resolve(this.dataDir, file);
    // better-sqlite3 words a missing folder its own way; SQLite says this.
    const errno = full === ':memory:' ? 0 : openErrno(full);
    if (errno !== 0) throw new HostFailure(sqliteFailureText(CANNOT_OPEN_TEXT, 'SQLITE_CANTOPEN', errno));
    let db: Db;
    try {
      db = new Database(full, { timeout: BUSY_TIMEOUT_MS });
    } catch (err) {
      throw sqliteError(err) ?? err;
    }
    if (full !== ':memory:') this.files.set(alias, { path: full, ino: nodeFs.statSync(full).ino });
    // better-sqlite3 is built with foreign keys on; the host's SQLite is not.
    db.pragma('foreign_keys = OFF');
    this.connections.set(alias, db);
    return alias;
  }

  // Starts the call at once (so arrival order is kept) and answers later.
  call(cmd: string, args: Args): Promise<unknown> | undefined {
    switch (cmd) {
      case 'sql|load': {
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => this.open(alias));
      }
      case 'sql|execute':
      case 'sql|select': {
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => {
          const db = this.connection(alias);
          const query = stringArg(cmd, args, 'query');
          const values = valuesArg(cmd, args);
          this.refuseChangeToAGoneFile(alias, db, query);
          try {
            return cmd === 'sql|execute' ? execute(db, query, values) : select(db, query, values);
          } catch (err) {
            throw sqliteError(err) ?? err;
          }
        });
      }
      case 'sql|load_records': {
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => {
          const db = this.connection(alias);
          const tableKey = stringArg(cmd, args, 'tableKey');
          const keyFile = args.keyFile === undefined || args.keyFile === null ? null : stringArg(cmd, args, 'keyFile');
          return loadRecords(db, tableKey, keyFile === null ? null : readDataKey(keyFile));
        });
      }
      case 'sql|index_open': {
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => {
          const db = this.connection(alias);
          const keyFile = optionalKeyFile(cmd, args);
          // Read when a value needs it: a first start writes the key later.
          const keySource = () => {
            if (keyFile === null) return null;
            try {
              return readDataKey(keyFile);
            } catch {
              return null;
            }
          };
          attachRecordIndex(db, keySource, openSealed);
          this.indexed.add(alias);
          return true;
        });
      }
      case 'sql|index_step': {
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => {
          const db = this.connection(alias);
          if (!this.indexed.has(alias)) throw new HostFailure('record index not open on this database');
          const tableKey = stringArg(cmd, args, 'tableKey');
          const batch = typeof args.batch === 'number' ? Math.min(20000, Math.max(1, Math.trunc(args.batch))) : 2000;
          return indexStep(db, tableKey, batch);
        });
      }
      case 'sql|window':
      case 'sql|window_sums':
      case 'sql|window_get': {
        const alias = stringArg(cmd, args, 'db');
        // The host reads windows on a connection of their own; here the
        // alias's own serves, in its order.
        return this.strand(alias).push(() => {
          const db = this.connection(alias);
          const keyFile = optionalKeyFile(cmd, args);
          const key = keyFile === null ? null : readDataKey(keyFile);
          if (cmd === 'sql|window') return JSON.parse(readWindow(db, key, args, (stored) => openItem(key, stored)));
          if (cmd === 'sql|window_sums') return readSums(db, key, args);
          const tableKey = stringArg(cmd, args, 'tableKey');
          const id = stringArg(cmd, args, 'id');
          const stored = db.prepare('SELECT value FROM records WHERE pk = ?').pluck().get(`${tableKey}::${id}`);
          if (typeof stored !== 'string') return null;
          const item = openItem(key, stored);
          return item === FAILED || item === SKIPPED ? null : item;
        });
      }
      case 'sql|begin':
      case 'sql|commit':
      case 'sql|rollback': {
        const alias = stringArg(cmd, args, 'db');
        const statement = cmd === 'sql|begin' ? 'BEGIN' : cmd === 'sql|commit' ? 'COMMIT' : 'ROLLBACK';
        return this.strand(alias).push(() => {
          execute(this.connection(alias), statement, []);
          return null;
        });
      }
      case 'sql|close': {
        const given = args.db;
        if (given === undefined || given === null) {
          return Promise.all([...this.strands.keys()].map((a) => this.strand(a).push(() => this.closeOne(a)))).then(() => true);
        }
        const alias = stringArg(cmd, args, 'db');
        return this.strand(alias).push(() => {
          this.connection(alias);
          this.closeOne(alias);
          return true;
        });
      }
      default:
        return undefined;
    }
  }

  private refuseChangeToAGoneFile(alias: string, db: Db, query: string): void {
    const file = this.files.get(alias);
    if (!file) return;
    let changes: boolean;
    try {
      const stmt = prepare(db, query);
      changes = stmt !== null && (!stmt.readonly || /^\s*(COMMIT|END|RELEASE)\b/i.test(query));
    } catch {
      return; // the statement's own failure comes when it runs
    }
    if (!changes) return;
    let ino: number | null;
    try {
      ino = nodeFs.statSync(file.path).ino;
    } catch {
      ino = null;
    }
    if (ino !== file.ino) throw new HostFailure(STORE_FILE_GONE_TEXT + file.path);
  }

  private closeOne(alias: string): void {
    this.files.delete(alias);
    const db = this.connections.get(alias);
    if (!db) return;
    this.connections.delete(alias);
    this.indexed.delete(alias);
    db.close();
  }

  // Waits until no statement is queued on any alias.
  async idle(): Promise<void> {
    for (;;) {
      const tails = [...this.strands.values()].map((s) => s.idle());
      await Promise.all(tails);
      const again = [...this.strands.values()].map((s) => s.idle());
      if (again.every((t, i) => t === tails[i])) return;
    }
  }

  disposeNow(): void {
    for (const db of this.connections.values()) {
      try {
        db.close();
      } catch {
        // already closed
      }
    }
    this.connections.clear();
  }

  openAliases(): string[] {
    return [...this.connections.keys()];
  }

  /** The file an alias opened (null in memory or not loaded). */
  fileOf(alias: string): string | null {
    return this.files.get(alias)?.path ?? null;
  }
}

export const SQL_COMMANDS = [
  'sql|load',
  'sql|execute',
  'sql|select',
  'sql|load_records',
  'sql|close',
  'sql|begin',
  'sql|commit',
  'sql|rollback',
  'sql|index_open',
  'sql|index_step',
  'sql|window',
  'sql|window_sums',
  'sql|window_get',
];

function optionalKeyFile(cmd: string, args: Args): string | null {
  return args.keyFile === undefined || args.keyFile === null ? null : stringArg(cmd, args, 'keyFile');
}

// One stored value as a window answers it: a record, a text the page must
// judge, or left out (FAILED when it did not open).
function openItem(key: Buffer | null, stored: string): unknown {
  let text = stored;
  if (stored.startsWith(ENC_PREFIX)) {
    const opened = key ? openSealed(key, stored) : null;
    if (opened === null || opened.startsWith(ENC_PREFIX)) return FAILED;
    text = opened.startsWith('\uFEFF') ? opened.slice(1) : opened;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text;
  }
  return parsed && typeof parsed === 'object' && !Array.isArray(parsed) && typeof (parsed as { id?: unknown }).id === 'string' ? parsed : SKIPPED;
}

// The host's bulk read (src/ext/sql_records.cpp): the same key rules, the
// same counts, records as values and unparsable texts as text, all answered
// as one JSON text.
const ENC_PREFIX = 'enc:v1:';

export function readDataKey(path: string): Buffer {
  let bytes: Buffer;
  try {
    bytes = nodeFs.readFileSync(path);
  } catch (err) {
    throw new HostFailure(`data key unavailable: ${systemErrorText(err)}`);
  }
  if (bytes.length < 16) throw new HostFailure('data key unavailable: key file too short');
  const key = bytes.subarray(0, 32);
  if (![16, 24, 32].includes(key.length)) throw new HostFailure('data key unavailable: key file damaged');
  return key;
}

export function openSealed(key: Buffer, stored: string): string | null {
  const body = stored.slice(ENC_PREFIX.length);
  const cut = body.indexOf(':');
  if (cut <= 0 || cut === body.length - 1) return null;
  try {
    const iv = Buffer.from(atob(body.slice(0, cut)), 'latin1');
    const sealed = Buffer.from(atob(body.slice(cut + 1)), 'latin1');
    if (iv.length === 0 || sealed.length < 16) return null;
    const decipher = nodeCrypto.createDecipheriv(`aes-${key.length * 8}-gcm` as 'aes-256-gcm', key, iv);
    decipher.setAuthTag(sealed.subarray(sealed.length - 16));
    return Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]).toString('utf8');
  } catch {
    return null;
  }
}

export function loadRecords(db: Database.Database, tableKey: string, key: Buffer | null) {
  const rows = db.prepare('SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC').all(tableKey) as Array<{
    value: unknown;
  }>;
  const items: unknown[] = [];
  let encrypted = 0;
  let failed = 0;
  for (const { value } of rows) {
    if (typeof value !== 'string') continue;
    let text = value;
    if (value.startsWith(ENC_PREFIX)) {
      encrypted += 1;
      const opened = key ? openSealed(key, value) : null;
      if (opened === null || opened.startsWith(ENC_PREFIX)) {
        failed += 1;
        continue;
      }
      text = opened;
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      items.push(text);
      continue;
    }
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed) && typeof (parsed as { id?: unknown }).id === 'string') {
      items.push(parsed);
    }
  }
  return { items, rows: rows.length, encrypted, failed };
}
