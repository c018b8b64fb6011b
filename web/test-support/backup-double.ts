// The host's backup commands (src/ext/backup.cpp) over the SQL double: the
// export (backup-export-double.ts); the opening of a picked file, its
// restore and its attachments (backup-open-double.ts); the restore's rows sealed and written in
// one transaction on the alias's connection, counted from SQL; the rescue copy of a store and of the
// key-value file into the data folder's `backups`, whole or absent; and a
// copy put back.
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { type Args, HostFailure, invalidArgsText, missingKeyText, stringArg, typeReason } from './args';
import { checked, type FileScope } from './fs-double';
import { readDataKey, type SqlDouble } from './sql-double';
import { exportCall } from './backup-export-double';
import { HeldSlot } from './backup-open-double';

export const BACKUP_COMMANDS = [
  'backup|restore_records',
  'backup|rescue_copy',
  'backup|put_back',
  'backup|export',
  'backup|pick',
  'backup|open',
  'backup|restore_held',
  'backup|put_attachment',
  'backup|drop',
];

// One opened file per host, as the host keeps one.
const heldSlots = new WeakMap<SqlDouble, HeldSlot>();
function heldSlot(sql: SqlDouble): HeldSlot {
  let slot = heldSlots.get(sql);
  if (!slot) {
    slot = new HeldSlot();
    heldSlots.set(sql, slot);
  }
  return slot;
}

export const BAD_RESCUE_NAME_TEXT = 'invalid rescue copy name';
export const ROWS_MISMATCH_TEXT = 'records text and ids do not match';
const BACKUPS_FOLDER = 'backups';

const UPSERT =
  'INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES (?, ?, ?, ?, ?)\n' +
  'ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt';

type Db = InstanceType<typeof Database>;

function seal(key: Buffer, plain: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv(`aes-${key.length * 8}-gcm` as 'aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(plain, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

function listArg<T>(cmd: string, args: Args, key: string, accept: (v: unknown) => v is T): T[] {
  const value = args[key];
  if (value === undefined) throw new HostFailure(missingKeyText(cmd, key));
  if (!Array.isArray(value)) throw new HostFailure(invalidArgsText(cmd, key, typeReason(value, 'a sequence')));
  for (const v of value) if (!accept(v)) throw new HostFailure(invalidArgsText(cmd, key, `unexpected ${JSON.stringify(v)}`));
  return value as T[];
}

export function isRescueName(name: string): boolean {
  return name.length > 3 && !name.includes('/') && !name.includes('\0') && !name.startsWith('.') && name.endsWith('.db');
}

function rescuePath(dataDir: string, cmd: string, args: Args, key: string): string {
  const name = stringArg(cmd, args, key);
  if (!isRescueName(name)) throw new HostFailure(`${BAD_RESCUE_NAME_TEXT}: ${name}`);
  const folder = nodePath.join(dataDir, BACKUPS_FOLDER);
  nodeFs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  return nodePath.join(folder, name);
}

function restoreRecords(db: Db, key: Buffer, args: Args, cmd: string): { counts: Record<string, number> } {
  const clear = listArg(cmd, args, 'clear', (v): v is string => typeof v === 'string');
  const tables = listArg(
    cmd,
    args,
    'tables',
    (v): v is { tableKey: string; rows: number } =>
      typeof v === 'object' &&
      v !== null &&
      typeof (v as { tableKey?: unknown }).tableKey === 'string' &&
      Number.isInteger((v as { rows?: unknown }).rows) &&
      (v as { rows: number }).rows >= 0,
  );
  const ids = listArg(cmd, args, 'ids', (v): v is string => typeof v === 'string');
  const texts = stringArg(cmd, args, 'texts');
  const updatedAt = args.updatedAt;
  if (typeof updatedAt !== 'number' || !Number.isInteger(updatedAt))
    throw new HostFailure(invalidArgsText(cmd, 'updatedAt', typeReason(updatedAt, 'i64')));
  const total = tables.reduce((sum, t) => sum + t.rows, 0);
  if (total !== ids.length) throw new HostFailure(ROWS_MISMATCH_TEXT);
  const lines = total === 0 && texts === '' ? [] : texts.split('\n');
  db.exec('BEGIN IMMEDIATE');
  try {
    if (lines.length !== total) throw new HostFailure(ROWS_MISMATCH_TEXT);
    const del = db.prepare('DELETE FROM records WHERE tableKey = ?');
    for (const tableKey of clear) del.run(tableKey);
    const up = db.prepare(UPSERT);
    let row = 0;
    for (const { tableKey, rows } of tables) {
      for (let i = 0; i < rows; i += 1, row += 1) up.run(`${tableKey}::${ids[row]}`, tableKey, ids[row], seal(key, lines[row]), updatedAt);
    }
    const counts: Record<string, number> = {};
    for (const r of db.prepare('SELECT tableKey, COUNT(1) AS n FROM records GROUP BY tableKey ORDER BY tableKey').all() as Array<{
      tableKey: string;
      n: number;
    }>) {
      counts[r.tableKey] = Number(r.n);
    }
    db.exec('COMMIT');
    return { counts };
  } catch (err) {
    if (db.inTransaction) db.exec('ROLLBACK');
    throw err instanceof HostFailure ? err : new HostFailure((err as Error).message);
  }
}

function copyDatabase(db: Db, dest: string): void {
  const temp = nodePath.join(nodePath.dirname(dest), `.${nodePath.basename(dest)}.${process.pid}.tmp`);
  nodeFs.writeFileSync(temp, db.serialize(), { mode: 0o600, flag: 'wx' });
  try {
    const copy = new Database(temp);
    copy.pragma('journal_mode = DELETE');
    copy.close();
    nodeFs.renameSync(temp, dest);
  } catch (err) {
    nodeFs.rmSync(temp, { force: true });
    throw err;
  }
}

function putBack(db: Db, src: string): void {
  if (!nodeFs.existsSync(src)) throw new HostFailure('unable to open database file');
  db.prepare('ATTACH ? AS rescue').run(src);
  try {
    const tables = (
      db.prepare("SELECT name FROM rescue.sqlite_master WHERE type = 'table' AND name IN ('records', 'kv')").all() as Array<{ name: string }>
    ).map((t) => t.name);
    db.transaction(() => {
      for (const table of tables) {
        db.exec(`DELETE FROM main.${table}`);
        db.exec(`INSERT INTO main.${table} SELECT * FROM rescue.${table}`);
      }
    })();
  } finally {
    db.exec('DETACH rescue');
  }
}

/** `backup|pick` once the double's file chooser answered `path` (null: cancelled). */
export function pickBackupFile(sql: SqlDouble, path: string | null): unknown {
  return path === null ? null : heldSlot(sql).pick(path);
}

/** Starts a backup command at once (its alias's order is kept) and answers later. */
export function backupCall(sql: SqlDouble, scope: FileScope, dataDir: string, cmd: string, args: Args): Promise<unknown> | undefined {
  switch (cmd) {
    case 'backup|restore_records': {
      const alias = stringArg(cmd, args, 'db');
      return sql.onAlias(alias, (db) => {
        const keyFile = checked(scope, stringArg(cmd, args, 'keyFile'));
        return restoreRecords(db, readDataKey(keyFile), args, cmd);
      });
    }
    case 'backup|rescue_copy': {
      const store = stringArg(cmd, args, 'db');
      const kv = stringArg(cmd, args, 'kvDb');
      const storePath = rescuePath(dataDir, cmd, args, 'name');
      const kvPath = rescuePath(dataDir, cmd, args, 'kvName');
      return sql
        .onAlias(store, (db) => copyDatabase(db, storePath))
        .then(() =>
          sql
            .onAlias(kv, (db) => copyDatabase(db, kvPath))
            .catch((err) => {
              nodeFs.rmSync(storePath, { force: true });
              throw err;
            }),
        )
        .then(() => true);
    }
    case 'backup|export':
      return exportCall(sql, scope, cmd, args);
    case 'backup|open':
      return Promise.resolve().then(() => heldSlot(sql).open(cmd, args));
    case 'backup|restore_held':
      return heldSlot(sql).restore(sql, scope, cmd, args, (db, key, request) => restoreRecords(db, key, request, cmd));
    case 'backup|put_attachment':
      return Promise.resolve().then(() => heldSlot(sql).attachment(scope, cmd, args));
    case 'backup|drop':
      return Promise.resolve().then(() => heldSlot(sql).drop(stringArg(cmd, args, 'token')));
    case 'backup|put_back': {
      const alias = stringArg(cmd, args, 'db');
      return sql.onAlias(alias, (db) => {
        putBack(db, rescuePath(dataDir, cmd, args, 'name'));
        return true;
      });
    }
    default:
      return undefined;
  }
}
