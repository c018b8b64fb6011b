// Key-value store: small named texts of the installation in the `kv` table of
// the shared "__global__" file. Three kinds of key are encrypted at rest.
//
// Sets of one key run one after another in call order, so the value asked
// last is the one stored; an identical set while one is in flight shares its
// promise. The current value is compared decrypted, so an unchanged encrypted
// value is not rewritten (it would differ on disk every time).
import { connectDiagLogKv } from '../diagnostics/logger';
import { openGlobalDatabase } from './db';
import { decryptAtRest, encryptAtRest, isCryptoDisabled, isEncryptedValue } from './crypto';
import { beginWrite, endWrite } from './pending';

export const ENCRYPTED_KV_KEYS: readonly string[] = ['local_users_v1', 'kestrova:captured-errors'];
export const ENCRYPTED_KV_PREFIXES: readonly string[] = ['company_row:'];

export const KV_SQL = {
  get: 'SELECT value FROM kv WHERE key = ? LIMIT 1',
  set: 'INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt',
  remove: 'DELETE FROM kv WHERE key = ?',
} as const;

const KV_TEXTS = {
  keepsEncrypted: (key: string) => `[DesktopKv] criptografia desativada nesta sessão; o valor cifrado de ${key} foi preservado.`,
} as const;

function isEncryptedKvKey(key: string): boolean {
  return ENCRYPTED_KV_KEYS.includes(key) || ENCRYPTED_KV_PREFIXES.some((prefix) => key.startsWith(prefix));
}

async function readStored(key: string): Promise<unknown> {
  const db = await openGlobalDatabase();
  const rows = await db.select<{ value: unknown }>(KV_SQL.get, [key]);
  return rows.length > 0 ? rows[0].value : null;
}

export async function kvGet(key: string): Promise<string | null> {
  const value = await readStored(key);
  if (typeof value !== 'string') return null;
  if (!isEncryptedKvKey(key)) return value;
  try {
    return await decryptAtRest(value);
  } catch {
    return null;
  }
}

function asText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'string' ? value : String(value);
}

interface InFlightSet {
  text: string;
  promise: Promise<void>;
}

const inFlight = new Map<string, InFlightSet>();

async function writeValue(key: string, text: string): Promise<void> {
  try {
    if ((await kvGet(key)) === text) return;
  } catch {
    // a failed read only means the write happens
  }
  let stored = text;
  if (isEncryptedKvKey(key)) {
    stored = await encryptAtRest(text);
    // While encryption is off a plain text must not replace a value that is
    // still encrypted: that value is unreadable now, not gone.
    if (isCryptoDisabled() && !isEncryptedValue(stored)) {
      let current: unknown = null;
      try {
        current = await readStored(key);
      } catch {
        current = null;
      }
      if (isEncryptedValue(current)) throw new Error(KV_TEXTS.keepsEncrypted(key));
    }
  }
  const db = await openGlobalDatabase();
  await db.execute(KV_SQL.set, [key, stored, Date.now()]);
}

export function kvSet(key: string, value: unknown): Promise<void> {
  const text = asText(value);
  const previous = inFlight.get(key);
  if (previous && previous.text === text) return previous.promise;
  // Pending from the call on, not from the statement: a flush started before
  // the read and the encryption have run must still wait for this write.
  const label = `desktop-kv:set:${key}`;
  beginWrite(label);
  const waitFor = previous ? previous.promise.catch(() => undefined) : Promise.resolve();
  const entry: InFlightSet = { text, promise: waitFor.then(() => writeValue(key, text)) };
  inFlight.set(key, entry);
  const forget = () => {
    endWrite(label);
    if (inFlight.get(key) === entry) inFlight.delete(key);
  };
  entry.promise.then(forget, forget);
  return entry.promise;
}

export async function kvRemove(key: string): Promise<void> {
  const label = `desktop-kv:remove:${key}`;
  beginWrite(label);
  try {
    const db = await openGlobalDatabase();
    await db.execute(KV_SQL.remove, [key]);
  } finally {
    endWrite(label);
  }
}

export async function kvGetMany(keys: string[]): Promise<Record<string, string>> {
  const unique = [...new Set((keys ?? []).filter((key) => typeof key === 'string' && key !== ''))];
  const values = await Promise.all(unique.map((key) => kvGet(key).catch(() => null)));
  const out: Record<string, string> = {};
  unique.forEach((key, i) => {
    const value = values[i];
    if (typeof value === 'string') out[key] = value;
  });
  return out;
}

export async function kvSetMany(entries: Record<string, unknown>): Promise<void> {
  const writes = Object.entries(entries ?? {})
    .filter(([key, value]) => key !== '' && value !== null && value !== undefined)
    .map(([key, value]) => kvSet(key, asText(value)).catch(() => undefined));
  await Promise.all(writes);
}

connectDiagLogKv({ get: kvGet, set: kvSet });
