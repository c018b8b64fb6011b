// The host's sign-in as the double plays it: `sign_in` checks the stored
// user list (sealed under the key file) and answers a token; a call without
// the live token reaches only what the start, the login and the first run
// need, the same list the host keeps (src/ext/session_gate.h, and the SQL
// part in src/ext/sql.cpp). `tests/contract/session.json` holds both to it.
//
// Easy to get wrong: tests start signed in (host.ts opens a session for
// every fresh double); a test of the signed-out page closes it first.
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { HostFailure, stringArg, type Args } from './args';
import { openSealed, readDataKey, type SqlDouble } from './sql-double';

export const SIGN_IN_REQUIRED_TEXT = 'Acesso negado: entre com seu usuário e senha para continuar.';
export const PLAIN_USERS_TEXT = 'A lista de usuários só pode ser gravada cifrada enquanto existe a chave de dados.';
export const ACCOUNTS_UNREADABLE_TEXT = 'Não foi possível ler os usuários deste computador. Feche e abra o programa novamente.';

const KV_FILE = 'kestrova-__global__.db';
const KV_GET = 'SELECT value FROM kv WHERE key = ? LIMIT 1';
const KV_SET =
  'INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt';
const KV_REMOVE = 'DELETE FROM kv WHERE key = ?';
const OPENING = new Set([
  'CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)',
  'CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey)',
  'CREATE INDEX IF NOT EXISTS idx_records_tableKey_id ON records(tableKey, id)',
  'CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)',
  'CREATE INDEX IF NOT EXISTS idx_kv_key ON kv(key)',
  'PRAGMA journal_mode = WAL',
  'PRAGMA synchronous = FULL',
  'PRAGMA foreign_keys = ON',
  'PRAGMA busy_timeout = 5000',
  'PRAGMA temp_store = MEMORY',
  'PRAGMA cache_size = -8000',
  'PRAGMA wal_autocheckpoint = 1000',
  'PRAGMA mmap_size = 134217728',
  'PRAGMA optimize',
]);
const KEY_PROBES = new Set([
  "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('records', 'kv')",
  "SELECT value FROM records WHERE rowid = (SELECT min(rowid) FROM records WHERE value LIKE 'enc:v1:%')",
  "SELECT value FROM records WHERE rowid = (SELECT max(rowid) FROM records WHERE value LIKE 'enc:v1:%')",
  "SELECT value FROM kv WHERE rowid = (SELECT min(rowid) FROM kv WHERE value LIKE 'enc:v1:%')",
  "SELECT value FROM kv WHERE rowid = (SELECT max(rowid) FROM kv WHERE value LIKE 'enc:v1:%')",
]);
const SIGNED_OUT_KEYS: ReadonlyArray<[string, boolean]> = [
  ['local_users_v1', true],
  ['wizard_done', true],
  ['single_store_id', true],
  ['store_id', true],
  ['device_id', true],
  ['print_profile_v1', false],
  ['store_record_count:', true],
  ['store_file_incident:', true],
  ['ui_pref:', false],
  ['auto_backup_last_ms', false],
];
const SIGNED_OUT_COMMANDS = new Set([
  'sign_in',
  'sign_out',
  'get_or_create_device_id',
  'log|log',
  'app|name',
  'app|version',
  'app|identifier',
  'app|framework_version',
  'app|bundle_type',
  'dialog|message',
  'dialog|confirm',
  'path|resolve_directory',
  'fs|stat',
  'fs|lstat',
  'fs|exists',
  'fs|mkdir',
  'desktop_check_update',
  'desktop_install_update',
]);
// A killed backup write's leftover in the backups folder.
const STALE_BACKUP_TEMP = /^\.(?:backup-kestrova-|resgate-antes-restore-)[^/]+\.[0-9]+-[0-9]+\.tmp$/;
const SIGNED_OUT_AREAS = ['window|', 'event|', 'path|'];
const KEY_FILE_COMMANDS = new Set(['fs|read_file', 'fs|write_file']);
const PATH_KEYS = ['path', 'fromPath', 'toPath', 'oldPath', 'newPath'];

const LOGIN = {
  missing: 'Informe e-mail e senha.',
  invalidStore: 'Informe um store_id valido para entrar na loja correta.',
  wrongPassword: 'Senha incorreta.',
  notFound: 'Cadastro nao encontrado para este e-mail e store_id.',
  inactive: 'Usuário desativado.',
  throttled: (wait: string) => `Muitas tentativas. Aguarde ${wait} e tente novamente.`,
};

function statement(query: unknown): string {
  return typeof query === 'string' ? query.trim().replace(/[\s;]+$/, '') : '';
}

function signedOutKey(key: unknown): [string, boolean] | undefined {
  if (typeof key !== 'string') return undefined;
  return SIGNED_OUT_KEYS.find(([k]) => (k.endsWith(':') ? key.startsWith(k) && key.length > k.length : key === k));
}

interface Account {
  id: string;
  login: string;
  role: string;
  store: string;
  principal: boolean;
  active: boolean;
  hash: string;
}

function verify(password: string, stored: string): boolean {
  const parts = stored.split(':');
  if (parts.length === 5 && parts[0] === 'pbkdf2' && parts[1] === 'sha256' && /^\d+$/.test(parts[2])) {
    const n = Number(parts[2]);
    if (n >= 10000 && n <= 10000000) {
      const salt = /^([0-9a-f]{2})*$/i.test(parts[3]) ? Buffer.from(parts[3], 'hex') : Buffer.alloc(0);
      return nodeCrypto.pbkdf2Sync(password, salt, n, 32, 'sha256').toString('hex') === parts[4];
    }
  }
  if (/^[0-9a-fA-F]{64}$/.test(stored)) return nodeCrypto.createHash('sha256').update(password).digest('hex') === stored;
  if (stored.startsWith('plain:')) return stored === `plain:${password}`;
  return false;
}

const norm = (v: unknown) => (typeof v === 'string' ? v.trim().toLowerCase() : '');

export function lockFor(failures: number): number {
  if (failures <= 3) return 0;
  if (failures >= 10) return 900_000;
  return Math.min(5000 * 2 ** (failures - 4), 300_000);
}

function waitText(ms: number): string {
  const s = Math.ceil(ms / 1000);
  return s < 60 ? `${s}s` : `${Math.ceil(s / 60)}min`;
}

export type GateVerdict = 'allow' | 'refuse';

export class SessionDouble {
  token: string | null = null;
  private readonly throttle = new Map<string, { fails: number; at: number; lock: number }>();

  constructor(
    private readonly dataDir: string,
    private readonly sql: SqlDouble,
    // A monotonic clock, as the host's; tests move it.
    readonly now: () => number = () => performance.now(),
  ) {}

  open(): string {
    this.token = nodeCrypto.randomBytes(32).toString('hex');
    return this.token;
  }

  close(): void {
    this.token = null;
  }

  signedIn(sent: string | undefined): boolean {
    return !!this.token && sent === this.token;
  }

  private keyFile(): string {
    return nodePath.join(this.dataDir, 'secure', 'crypto.key');
  }

  private kvFile(): string | null {
    for (const alias of this.sql.openAliases()) {
      const file = this.sql.fileOf(alias);
      if (file && nodePath.basename(file) === KV_FILE) return file;
    }
    for (const file of [nodePath.join(this.dataDir, 'db', KV_FILE), nodePath.join(this.dataDir, KV_FILE)]) if (nodeFs.existsSync(file)) return file;
    return null;
  }

  /** The stored user list, or null when it does not read or open. */
  accounts(): Account[] | null {
    const file = this.kvFile();
    if (!file) return [];
    let stored: unknown;
    try {
      const db = new Database(file, { readonly: true, fileMustExist: true });
      try {
        stored = (db.prepare(KV_GET).get('local_users_v1') as { value?: unknown } | undefined)?.value;
      } finally {
        db.close();
      }
    } catch {
      return null;
    }
    if (stored === undefined) return [];
    if (typeof stored !== 'string') return null;
    let text: string | null = stored;
    if (stored.startsWith('enc:v1:')) {
      try {
        text = openSealed(readDataKey(this.keyFile()), stored);
      } catch {
        text = null;
      }
    }
    if (text === null) return null;
    let list: unknown;
    try {
      list = JSON.parse(text);
    } catch {
      return null;
    }
    if (!Array.isArray(list)) return null;
    return list
      .filter((u): u is Record<string, unknown> => !!u && typeof u === 'object' && !Array.isArray(u))
      .map((u) => ({
        id: typeof u.id === 'string' ? u.id : String(u.id ?? ''),
        login: norm(u.email) || norm(u.username),
        role: typeof u.role === 'string' ? u.role : '',
        store: typeof u.storeId === 'string' ? u.storeId.trim() : '',
        principal: u.isSuperAdmin === true,
        active: u.active !== false,
        hash: typeof u.passwordHash === 'string' ? u.passwordHash : '',
      }));
  }

  noAccount(): boolean {
    const list = this.accounts();
    return list !== null && list.length === 0;
  }

  // The backups folder's names, and the removal of a leftover of a killed
  // backup write there (never with a tree below it).
  private startBackupsCall(cmd: string, args: Args): boolean {
    if (cmd !== 'fs|read_dir' && cmd !== 'fs|remove') return false;
    if (PATH_KEYS.some((k) => k !== 'path' && k in args)) return false;
    if (typeof args.path !== 'string') return false;
    const path = nodePath.normalize(args.path).replace(/(.)\/+$/, '$1');
    const folder = nodePath.join(this.dataDir, 'backups');
    if (cmd === 'fs|read_dir') return path === folder;
    const options = args.options;
    if (options && typeof options === 'object' && 'recursive' in options && (options as { recursive?: unknown }).recursive !== false) return false;
    return nodePath.dirname(path) === folder && STALE_BACKUP_TEMP.test(nodePath.basename(path));
  }

  // A store file the start found empty, set aside under a stamped name.
  private emptyStoreAsideCall(cmd: string, args: Args): boolean {
    if (cmd !== 'fs|rename' || ['path', 'fromPath', 'toPath'].some((k) => k in args)) return false;
    if (typeof args.oldPath !== 'string' || typeof args.newPath !== 'string') return false;
    const from = nodePath.normalize(args.oldPath);
    const to = nodePath.normalize(args.newPath);
    const name = nodePath.basename(from);
    if (nodePath.dirname(from) !== nodePath.join(this.dataDir, 'db') || !name.startsWith('kestrova-') || !name.endsWith('.db')) return false;
    if (!to.startsWith(from) || !/^\.vazio-[0-9]{8}-[0-9]{6}$/.test(to.slice(from.length))) return false;
    try {
      const st = nodeFs.statSync(from);
      return st.isFile() && st.size === 0;
    } catch {
      return false;
    }
  }

  private firstRunFileCall(cmd: string, args: Args): boolean {
    if (cmd === 'fs|read_dir') return true;
    if (!KEY_FILE_COMMANDS.has(cmd)) return false;
    const folder = nodePath.join(this.dataDir, 'secure');
    let named = false;
    for (const k of PATH_KEYS) {
      if (!(k in args)) continue;
      const value = args[k];
      if (typeof value !== 'string') return false;
      const path = nodePath.normalize(value).replace(/\/+$/, '');
      const ok = nodePath.dirname(path) === folder && ['crypto.key', 'crypto.key.bak'].includes(nodePath.basename(path));
      if (!ok) return false;
      named = true;
    }
    return named;
  }

  private sqlVerdict(cmd: string, args: Args): GateVerdict {
    if (cmd === 'sql|load' || cmd === 'sql|close') return 'allow';
    if (cmd !== 'sql|execute' && cmd !== 'sql|select') return 'refuse';
    const q = statement(args.query);
    if (OPENING.has(q)) return 'allow';
    if (KEY_PROBES.has(q)) return this.noAccount() ? 'allow' : 'refuse';
    const file = typeof args.db === 'string' ? this.sql.fileOf(args.db) : null;
    if (!file || nodePath.basename(file) !== KV_FILE) return 'refuse';
    const read = q === KV_GET;
    const write = q === KV_SET || q === KV_REMOVE;
    if (!read && !write) return 'refuse';
    const values = Array.isArray(args.values) ? args.values : [];
    const key = signedOutKey(values[0]);
    if (!key || (write && !key[1])) return 'refuse';
    if (write && values[0] === 'local_users_v1' && !this.noAccount()) return 'refuse';
    return 'allow';
  }

  /** Whether a call goes on; a refusal is answered SIGN_IN_REQUIRED_TEXT. */
  judge(cmd: string, args: Args, signedIn: boolean): GateVerdict {
    // Asked by a page loaded again: whether the token it kept still holds.
    if (cmd === 'session_alive') return signedIn ? 'allow' : 'refuse';
    if (cmd.startsWith('sql|') && !signedIn) return this.sqlVerdict(cmd, args);
    if (signedIn || SIGNED_OUT_COMMANDS.has(cmd) || SIGNED_OUT_AREAS.some((a) => cmd.startsWith(a))) return 'allow';
    if (this.startBackupsCall(cmd, args) || this.emptyStoreAsideCall(cmd, args)) return 'allow';
    if (this.firstRunFileCall(cmd, args)) return this.noAccount() ? 'allow' : 'refuse';
    return 'refuse';
  }

  /** A plain user list while the key file exists: refused signed in or not. */
  plainUsersWrite(cmd: string, args: Args): boolean {
    if (cmd !== 'sql|execute' || statement(args.query) !== KV_SET) return false;
    const values = Array.isArray(args.values) ? args.values : [];
    if (values[0] !== 'local_users_v1') return false;
    const plain = typeof values[1] !== 'string' || !values[1].startsWith('enc:v1:');
    return plain && nodeFs.existsSync(this.keyFile());
  }

  signIn(args: Args): unknown {
    const name = stringArg('sign_in', args, 'name');
    const password = stringArg('sign_in', args, 'password');
    const store = stringArg('sign_in', args, 'store').trim();
    if (!norm(name) || !password) throw new HostFailure(LOGIN.missing);
    if (!/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(store)) throw new HostFailure(LOGIN.invalidStore);
    const key = `${store}:${norm(name)}`;
    const entry = this.throttle.get(key);
    if (entry && entry.lock > 0) {
      const passed = Math.max(0, this.now() - entry.at);
      if (passed < entry.lock) throw new HostFailure(LOGIN.throttled(waitText(entry.lock - passed)));
    }
    const list = this.accounts();
    if (list === null) throw new HostFailure(ACCOUNTS_UNREADABLE_TEXT);
    const failed = (text: string): never => {
      const fails = Math.min((this.throttle.get(key)?.fails ?? 0) + 1, 99);
      this.throttle.set(key, { fails, at: this.now(), lock: lockFor(fails) });
      throw new HostFailure(text);
    };
    const wanted = norm(name);
    const principal = list.find((a) => a.principal);
    let match = wanted === 'admin' ? principal : undefined;
    if (!match && wanted !== 'admin') match = list.find((a) => a.store !== '' && a.store === store && a.login === wanted);
    if (!match) return failed(LOGIN.notFound);
    if (!match.principal && !match.active) return failed(LOGIN.inactive);
    if (!verify(password, match.hash)) return failed(LOGIN.wrongPassword);
    this.throttle.delete(key);
    return { token: this.open(), id: match.id, role: match.principal ? 'admin' : match.role, principal: match.principal };
  }
}
