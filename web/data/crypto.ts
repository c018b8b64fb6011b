// Values at rest: "enc:v1:" + base64(12-byte IV) + ":" + base64(AES-GCM
// ciphertext followed by its tag), no associated data, under a data key kept
// in "<appData>/secure/crypto.key" with its ".bak" copy. This format must stay
// byte-compatible with stored rows; plain rows are read unchanged.
//
// A key file proves itself before it is used or copied: its key must be of a
// length AES takes and, when encrypted values exist in any file the store can
// open (key-value file included), open one of them. A failing primary gives
// way to a passing backup; when key files exist but none passes, encryption
// goes off for the run and no key file is touched. A new key is made only
// when no key file and no encrypted value exist at all, because a new key
// would orphan every stored value. A single undecryptable value is the
// caller's to skip and count; only a key-level failure switches encryption off.
import { bytesToBase64, base64ToBytes, errorCode, errorText, sql } from '../platform';
import { logger } from '../diagnostics/logger';
import type { SqlConnection } from '../platform/sql';
import { getAppDirs, joinPath, makeDirs, readDirEntries, readFileBytes, statOrNull, writeFileBytes } from './files';
import { isStoreDbFileName, storeFileFolders } from './db';
import { setDataStoreFlag } from './flags';

const ENC_PREFIX = 'enc:v1:';
export const KEY_FILE_NAME = 'crypto.key';
const KEY_BACKUP_FILE_NAME = 'crypto.key.bak';
export const KEY_FOLDER = 'secure';
const KEY_BYTES = 32;
const MIN_KEY_FILE_BYTES = 16;
const IV_BYTES = 12;
// AES takes keys of 16, 24 or 32 bytes; a key file whose first 32 bytes are
// another length is damaged, never a key.
const AES_KEY_LENGTHS = new Set([16, 24, 32]);

const CRYPTO_TEXTS = {
  noWebCrypto: 'WebCrypto indisponível',
  signedOut: 'DesktopCryptoSignedOut: a chave de dados abre depois da entrada no sistema',
  recoveredFromBak: '[DesktopCrypto] Recuperado de crypto.key.bak — restaurando principal...',
  recoveredLocalPrimary: '[DesktopCrypto] Recuperado crypto.key de AppLocalData — migrando para AppData...',
  recoveredLocalBak: '[DesktopCrypto] Recuperado crypto.key.bak de AppLocalData — migrando para AppData...',
  aclReason: 'Sem permissão para ler crypto.key em AppData (ACL).',
  aclError: 'DesktopCryptoDisabled: ACL(AppData)',
  unreadableReason: 'crypto.key existe mas não pôde ser lido; nenhuma chave nova foi gerada.',
  unreadableError: 'DesktopCryptoDisabled: crypto.key ilegível',
  rejectedReason: 'crypto.key danificado ou de outra chave (crypto.key.bak também); nenhum arquivo de chave foi alterado.',
  rejectedError: 'DesktopCryptoDisabled: crypto.key não abre os dados gravados',
  blockedReason: 'crypto-key-missing-with-existing-db:p10k',
  blockedError: 'DesktopCryptoBlocked: crypto.key ausente com DB existente. Restaure crypto.key ou backup antes de abrir dados.',
  newKey: '[DesktopCrypto] crypto.key não encontrado; gerando novo para primeira instalação limpa.',
  encryptFailed: 'Falha ao criptografar (provável ACL/crypto.key indisponível).',
  decryptFailed: 'Falha ao descriptografar (key divergente/ACL).',
  badFormat: 'Formato inválido',
  disabled: (reason: string) => `[DesktopCrypto] DESABILITADO nesta sessão: ${reason}`,
} as const;

type KeyFileOutcome = 'ok' | 'missing' | 'damaged' | 'denied' | 'error' | 'signedOut';

interface KeyFileRead {
  outcome: KeyFileOutcome;
  bytes?: Uint8Array;
  error?: string;
}

// ---------------------------------------------------------------------------
// Run-wide switch

let disabledReason: string | null = null;

export function isCryptoDisabled(): boolean {
  return disabledReason !== null;
}

export function disableCrypto(reason: string, details?: unknown): void {
  if (disabledReason !== null) return;
  disabledReason = reason;
  setDataStoreFlag('__kestrovaCryptoDisabled', true);
  setDataStoreFlag('__kestrovaCryptoDisabledReason', reason);
  logger.error(CRYPTO_TEXTS.disabled(reason), details);
}

// ---------------------------------------------------------------------------
// Key files

// By the failure's code, never its words: the system's message comes in the
// user's language ("Arquivo ou diretório inexistente" on a Brazilian PC), and
// a missing key read as an unreadable one turns encryption off for good.
export function classifyKeyReadError(err: unknown): KeyFileOutcome {
  switch (errorCode(err)) {
    case 'ENOENT':
      return 'missing';
    case 'EACCES':
    case 'EPERM':
    case 'FORBIDDEN_PATH':
    case 'NOT_ALLOWED':
      return 'denied';
    // Not now, not never: the host keeps the key from a signed-out page.
    case 'SIGNED_OUT':
      return 'signedOut';
    default:
      return 'error';
  }
}

async function readKeyFile(path: string): Promise<KeyFileRead> {
  try {
    const bytes = await readFileBytes(path);
    if (bytes.length < MIN_KEY_FILE_BYTES) return { outcome: 'missing' };
    const key = bytes.slice(0, KEY_BYTES);
    if (!AES_KEY_LENGTHS.has(key.length)) return { outcome: 'damaged' };
    return { outcome: 'ok', bytes: key };
  } catch (err) {
    return { outcome: classifyKeyReadError(err), error: errorText(err) };
  }
}

// A key whose file cannot be written is still used for this run.
async function writeKeyFile(dir: string, name: string, key: Uint8Array): Promise<void> {
  try {
    await makeDirs(dir);
  } catch {
    // ignored
  }
  try {
    await writeFileBytes(await joinPath(dir, name), key);
  } catch {
    // ignored
  }
}

async function writeBoth(dir: string, key: Uint8Array): Promise<void> {
  await writeKeyFile(dir, KEY_FILE_NAME, key);
  await writeKeyFile(dir, KEY_BACKUP_FILE_NAME, key);
}

// The oldest and the newest encrypted value of a table: a key that opens
// either is the key of this data, even after an earlier key loss left older
// rows under another key.
const ENCRYPTED_SAMPLES = [
  ['records', "SELECT value FROM records WHERE rowid = (SELECT min(rowid) FROM records WHERE value LIKE 'enc:v1:%')"],
  ['records', "SELECT value FROM records WHERE rowid = (SELECT max(rowid) FROM records WHERE value LIKE 'enc:v1:%')"],
  ['kv', "SELECT value FROM kv WHERE rowid = (SELECT min(rowid) FROM kv WHERE value LIKE 'enc:v1:%')"],
  ['kv', "SELECT value FROM kv WHERE rowid = (SELECT max(rowid) FROM kv WHERE value LIKE 'enc:v1:%')"],
] as const;
// A file made by another program, or cut short, may lack either table.
const SAMPLED_TABLES = "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('records', 'kv')";

interface EncryptedSamples {
  values: string[];
  // a store file that could not be inspected counts as holding encrypted data
  uninspected: string[];
}

// Encrypted values of every store file the data store could open (store
// files and the key-value file alike, in every folder it opens them from).
// Read on a connection of their own, so an open transaction on a store's
// shared connection never holds up the key load.
async function findEncryptedSamples(): Promise<EncryptedSamples> {
  const out: EncryptedSamples = { values: [], uninspected: [] };
  const seen = new Set<string>();
  for (const folder of await storeFileFolders()) {
    if (seen.has(folder.dir)) continue;
    seen.add(folder.dir);
    let entries;
    try {
      entries = await readDirEntries(folder.dir);
    } catch {
      continue;
    }
    for (const entry of entries) {
      if (!entry.isFile || !isStoreDbFileName(entry.name)) continue;
      const filePath = await joinPath(folder.dir, entry.name);
      const info = await statOrNull(filePath);
      if (!info || info.size <= 0) continue;
      let conn: SqlConnection | null = null;
      try {
        conn = await sql.loadDatabase(`sqlite:${filePath}`);
        const tables = new Set((await conn.select<{ name: unknown }>(SAMPLED_TABLES, [])).map((t) => t.name));
        for (const [table, query] of ENCRYPTED_SAMPLES) {
          if (!tables.has(table)) continue;
          const rows = await conn.select<{ value: unknown }>(query, []);
          for (const row of rows) if (isEncryptedValue(row.value) && !out.values.includes(row.value)) out.values.push(row.value);
        }
      } catch {
        out.uninspected.push(filePath);
      } finally {
        await conn?.close().catch(() => undefined);
      }
    }
  }
  return out;
}

function randomSource(): Crypto | null {
  const c = globalThis.crypto as Crypto | undefined;
  return c && typeof c.getRandomValues === 'function' && c.subtle ? c : null;
}

async function opensAny(c: Crypto, raw: Uint8Array, values: string[]): Promise<boolean> {
  let key: CryptoKey;
  try {
    key = await c.subtle.importKey('raw', raw as BufferSource, { name: 'AES-GCM' }, false, ['decrypt']);
  } catch {
    return false;
  }
  for (const value of values) {
    try {
      await openSealed(key, value);
      return true;
    } catch {
      // tried the next
    }
  }
  return false;
}

interface KeyCandidate {
  name: 'appDataPrimary' | 'appDataBackup' | 'appLocalPrimary' | 'appLocalBackup';
  path: string;
  read?: KeyFileRead;
  // proven: opens a stored value; rejected: opens none of them
  verdict?: 'proven' | 'rejected';
}

// Which key: the first key file, in recovery order, whose key AES can use and
// that opens one of the stored encrypted values (any usable key when none
// exist yet). Only a key that passed is copied anywhere, and only over files
// that failed, so a damaged primary never overwrites a good backup. When key
// files exist but none passes, encryption goes off and no file is touched;
// a new key is made only when no key file and no encrypted value exist.
export async function loadDataKey(): Promise<Uint8Array> {
  const c = randomSource();
  if (!c) throw new Error(CRYPTO_TEXTS.noWebCrypto);
  const dirs = await getAppDirs();
  const appSecure = dirs.appDataDir ? await joinPath(dirs.appDataDir, KEY_FOLDER) : null;
  const localSecure = dirs.appLocalDataDir ? await joinPath(dirs.appLocalDataDir, KEY_FOLDER) : null;
  const candidates: KeyCandidate[] = [];
  if (appSecure) {
    candidates.push({ name: 'appDataPrimary', path: await joinPath(appSecure, KEY_FILE_NAME) });
    candidates.push({ name: 'appDataBackup', path: await joinPath(appSecure, KEY_BACKUP_FILE_NAME) });
  }
  // On Linux the local data folder is the data folder: nothing to migrate.
  if (localSecure && localSecure !== appSecure) {
    candidates.push({ name: 'appLocalPrimary', path: await joinPath(localSecure, KEY_FILE_NAME) });
    candidates.push({ name: 'appLocalBackup', path: await joinPath(localSecure, KEY_BACKUP_FILE_NAME) });
  }

  let samples: EncryptedSamples | null = null;
  const stored = async () => (samples ??= await findEncryptedSamples());

  keySource = null;
  let chosen: KeyCandidate | null = null;
  for (const candidate of candidates) {
    const read = (candidate.read = await readKeyFile(candidate.path));
    // Nothing is judged, written or switched off before the sign-in: the
    // load runs again once the host opens the key.
    if (read.outcome === 'signedOut') throw new Error(CRYPTO_TEXTS.signedOut);
    if (read.outcome !== 'ok') continue;
    const { values } = await stored();
    if (values.length > 0 && !(await opensAny(c, read.bytes!, values))) {
      candidate.verdict = 'rejected';
      continue;
    }
    candidate.verdict = values.length > 0 ? 'proven' : undefined;
    chosen = candidate;
    break;
  }

  const byName = (name: KeyCandidate['name']) => candidates.find((k) => k.name === name);
  if (chosen && appSecure) {
    const key = chosen.read!.bytes!;
    if (chosen.name === 'appDataBackup') logger.warn(CRYPTO_TEXTS.recoveredFromBak);
    if (chosen.name === 'appLocalPrimary') logger.warn(CRYPTO_TEXTS.recoveredLocalPrimary);
    if (chosen.name === 'appLocalBackup') logger.warn(CRYPTO_TEXTS.recoveredLocalBak);
    // The primary is rewritten only when it failed; the backup is rewritten
    // from a passing primary unless the key came from it, or it holds this
    // key or another key that passed as well.
    if (chosen.name !== 'appDataPrimary') await writeKeyFile(appSecure, KEY_FILE_NAME, key);
    const { values } = await stored();
    const backup = byName('appDataBackup')!;
    let keepBackup = chosen === backup;
    if (!keepBackup && values.length > 0) {
      backup.read ??= await readKeyFile(backup.path);
      keepBackup = backup.read.outcome === 'ok' && (sameBytes(backup.read.bytes!, key) || (await opensAny(c, backup.read.bytes!, values)));
    }
    if (!keepBackup) await writeKeyFile(appSecure, KEY_BACKUP_FILE_NAME, key);
    keySource = chosen.path;
    return key;
  }
  if (chosen) {
    keySource = chosen.path;
    return chosen.read!.bytes!;
  }

  const details = Object.fromEntries(
    candidates
      .filter((k) => k.read)
      .map((k) => [k.name, k.verdict === 'rejected' ? 'rejected' : k.read!.error ? `${k.read!.outcome}: ${k.read!.error}` : k.read!.outcome]),
  );
  const appReads = candidates.filter((k) => k.name.startsWith('appData')).map((k) => k.read?.outcome);
  if (appReads.includes('denied')) {
    disableCrypto(CRYPTO_TEXTS.aclReason, details);
    throw new Error(CRYPTO_TEXTS.aclError);
  }
  if (candidates.some((k) => k.verdict === 'rejected' || k.read?.outcome === 'damaged')) {
    disableCrypto(CRYPTO_TEXTS.rejectedReason, details);
    throw new Error(CRYPTO_TEXTS.rejectedError);
  }
  if (!appSecure || candidates.some((k) => k.read?.outcome === 'denied' || k.read?.outcome === 'error')) {
    disableCrypto(CRYPTO_TEXTS.unreadableReason, details);
    throw new Error(CRYPTO_TEXTS.unreadableError);
  }

  const found = await stored();
  if (found.values.length > 0 || found.uninspected.length > 0) {
    disableCrypto(CRYPTO_TEXTS.blockedReason, details);
    throw new Error(CRYPTO_TEXTS.blockedError);
  }

  logger.warn(CRYPTO_TEXTS.newKey);
  const key = c.getRandomValues(new Uint8Array(KEY_BYTES));
  await writeBoth(appSecure, key);
  keySource = byName('appDataPrimary')!.path;
  return key;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

// ---------------------------------------------------------------------------
// The imported key: made once per run; a failed load stays failed.

let keyPromise: Promise<CryptoKey> | null = null;
let keyLoaded = false;
// The key file the run's key was read from (or written to): the host reads
// the same file for its bulk reads, so both sides use one key.
let keySource: string | null = null;

function isSignedOutFailure(err: unknown): boolean {
  return errorText(err).includes(CRYPTO_TEXTS.signedOut);
}

function dataKey(): Promise<CryptoKey> {
  if (!keyPromise) {
    keyPromise = (async () => {
      const raw = await loadDataKey();
      return globalThis.crypto.subtle.importKey('raw', raw as BufferSource, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
    })();
    keyPromise.then(
      () => (keyLoaded = true),
      (err) => {
        // A load refused for want of a sign-in is tried again after it.
        if (isSignedOutFailure(err)) keyPromise = null;
      },
    );
  }
  return keyPromise;
}

// The key file of the run's key for a host-side read: null while encryption
// is off. With `load` the key is loaded first when it is not yet (a failed
// load switches encryption off, as a failed decryption would); without it,
// null until the key has been loaded.
export async function dataKeyFile(load: boolean): Promise<string | null> {
  if (isCryptoDisabled()) return null;
  if (!keyLoaded && !load) return null;
  try {
    await dataKey();
  } catch (err) {
    if (!isSignedOutFailure(err)) disableCrypto(CRYPTO_TEXTS.decryptFailed, err);
    return null;
  }
  return isCryptoDisabled() ? null : keySource;
}

export function isEncryptedValue(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(ENC_PREFIX);
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export async function encryptAtRest(value: string | null | undefined): Promise<string> {
  const text = value ?? '';
  if (isCryptoDisabled()) return text;
  try {
    const key = await dataKey();
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const sealed = await globalThis.crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, encoder.encode(text));
    return `${ENC_PREFIX}${bytesToBase64(iv)}:${bytesToBase64(new Uint8Array(sealed))}`;
  } catch (err) {
    // Signed out, a value must not be written in clear: the write fails.
    if (isSignedOutFailure(err)) throw err;
    disableCrypto(CRYPTO_TEXTS.encryptFailed, err);
    return text;
  }
}

export async function decryptAtRest(stored: string): Promise<string> {
  if (isCryptoDisabled() || !isEncryptedValue(stored)) return stored;
  const body = stored.slice(ENC_PREFIX.length);
  const cut = body.indexOf(':');
  const ivText = cut < 0 ? body : body.slice(0, cut);
  const dataText = cut < 0 ? '' : body.slice(cut + 1);
  if (!ivText || !dataText) throw new Error(CRYPTO_TEXTS.badFormat);
  let key: CryptoKey;
  try {
    key = await dataKey();
  } catch (err) {
    if (!isSignedOutFailure(err)) disableCrypto(CRYPTO_TEXTS.decryptFailed, err);
    throw err;
  }
  return openSealed(key, stored);
}

async function openSealed(key: CryptoKey, stored: string): Promise<string> {
  const body = stored.slice(ENC_PREFIX.length);
  const cut = body.indexOf(':');
  if (cut <= 0 || cut === body.length - 1) throw new Error(CRYPTO_TEXTS.badFormat);
  const plain = await globalThis.crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: base64ToBytes(body.slice(0, cut)) as BufferSource },
    key,
    base64ToBytes(body.slice(cut + 1)) as BufferSource,
  );
  return decoder.decode(plain);
}
