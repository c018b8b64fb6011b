// Values at rest: "enc:v1:" + base64(12-byte IV) + ":" + base64(AES-GCM
// ciphertext followed by its tag), no associated data, under a data key kept
// in "<appData>/secure/crypto.key" with its ".bak" copy. This format must stay
// byte-compatible with stored rows; plain rows are read unchanged.
//
// A new key is made only when no key file exists at all: a key file that is
// there but unreadable (denied or otherwise), or encrypted rows already on
// disk, switch encryption off for the run instead, because a new key would
// orphan every stored value. A single undecryptable value is the caller's to
// skip and count; only a key-level failure switches encryption off.
import { bytesToBase64, base64ToBytes } from '../platform';
import { logger } from '../diagnostics/logger';
import { getAppDirs, joinPath, makeDirs, readDirEntries, readFileBytes, statOrNull, writeFileBytes } from './files';
import { openDatabaseFile, storeDbFileName, GLOBAL_STORE_NAME } from './db';
import { setDataStoreFlag } from './flags';

export const ENC_PREFIX = 'enc:v1:';
export const KEY_FILE_NAME = 'crypto.key';
export const KEY_BACKUP_FILE_NAME = 'crypto.key.bak';
export const KEY_FOLDER = 'secure';
const KEY_BYTES = 32;
const MIN_KEY_FILE_BYTES = 16;
const IV_BYTES = 12;

export const CRYPTO_TEXTS = {
  noWebCrypto: 'WebCrypto indisponível',
  recoveredFromBak: '[DesktopCrypto] Recuperado de crypto.key.bak — restaurando principal...',
  recoveredLocalPrimary: '[DesktopCrypto] Recuperado crypto.key de AppLocalData — migrando para AppData...',
  recoveredLocalBak: '[DesktopCrypto] Recuperado crypto.key.bak de AppLocalData — migrando para AppData...',
  aclReason: 'Sem permissão para ler crypto.key em AppData (ACL).',
  aclError: 'DesktopCryptoDisabled: ACL(AppData)',
  unreadableReason: 'crypto.key existe mas não pôde ser lido; nenhuma chave nova foi gerada.',
  unreadableError: 'DesktopCryptoDisabled: crypto.key ilegível',
  blockedReason: 'crypto-key-missing-with-existing-db:p10k',
  blockedError:
    'DesktopCryptoBlocked: crypto.key ausente com DB existente. Restaure crypto.key ou backup antes de abrir dados.',
  newKey: '[DesktopCrypto] crypto.key não encontrado; gerando novo para primeira instalação limpa.',
  encryptFailed: 'Falha ao criptografar (provável ACL/crypto.key indisponível).',
  decryptFailed: 'Falha ao descriptografar (key divergente/ACL).',
  badFormat: 'Formato inválido',
  disabled: (reason: string) => `[DesktopCrypto] DESABILITADO nesta sessão: ${reason}`,
} as const;

export type KeyFileOutcome = 'ok' | 'missing' | 'denied' | 'error';

export interface KeyFileRead {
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

export function getCryptoDisabledReason(): string | null {
  return disabledReason;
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

function errorMessage(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export function classifyKeyReadError(message: string): KeyFileOutcome {
  const lower = message.toLowerCase();
  if (lower.includes('not found') || lower.includes('no such file') || lower.includes('enoent')) return 'missing';
  if (
    lower.includes('permission') ||
    lower.includes('access is denied') ||
    lower.includes('denied') ||
    lower.includes('acl') ||
    lower.includes('not allowed')
  ) {
    return 'denied';
  }
  return 'error';
}

export async function readKeyFile(path: string): Promise<KeyFileRead> {
  try {
    const bytes = await readFileBytes(path);
    if (bytes.length < MIN_KEY_FILE_BYTES) return { outcome: 'missing' };
    return { outcome: 'ok', bytes: bytes.slice(0, KEY_BYTES) };
  } catch (err) {
    const error = errorMessage(err);
    return { outcome: classifyKeyReadError(error), error };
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

const ENCRYPTED_ROW_PROBE = "SELECT 1 AS found FROM records WHERE value LIKE 'enc:v1:%' LIMIT 1";

// True when a store database in a `db` folder already holds encrypted rows.
// The shared key-value file is left out: it exists before the first value is
// ever encrypted. A database that cannot be inspected counts as holding data.
async function encryptedStoreDataExists(dbDirs: string[]): Promise<boolean> {
  const globalFile = storeDbFileName(GLOBAL_STORE_NAME);
  for (const dir of dbDirs) {
    let entries;
    try {
      entries = await readDirEntries(dir);
    } catch {
      continue;
    }
    for (const entry of entries) {
      if (!entry.isFile || !entry.name.endsWith('.db') || entry.name === globalFile) continue;
      const filePath = await joinPath(dir, entry.name);
      const info = await statOrNull(filePath);
      if (!info || info.size <= 0) continue;
      try {
        const conn = await openDatabaseFile(filePath);
        const rows = await conn.select(ENCRYPTED_ROW_PROBE, []);
        if (rows.length > 0) return true;
      } catch {
        return true;
      }
    }
  }
  return false;
}

function randomSource(): Crypto | null {
  const c = globalThis.crypto as Crypto | undefined;
  return c && typeof c.getRandomValues === 'function' && c.subtle ? c : null;
}

export async function loadDataKey(): Promise<Uint8Array> {
  const c = randomSource();
  if (!c) throw new Error(CRYPTO_TEXTS.noWebCrypto);
  const dirs = await getAppDirs();
  const reads: Record<string, KeyFileRead> = {};
  let appSecure: string | null = null;

  if (dirs.appDataDir) {
    appSecure = await joinPath(dirs.appDataDir, KEY_FOLDER);
    const primary = (reads.appDataPrimary = await readKeyFile(await joinPath(appSecure, KEY_FILE_NAME)));
    if (primary.outcome === 'ok') {
      await writeKeyFile(appSecure, KEY_BACKUP_FILE_NAME, primary.bytes!);
      return primary.bytes!;
    }
    const backup = (reads.appDataBackup = await readKeyFile(await joinPath(appSecure, KEY_BACKUP_FILE_NAME)));
    if (backup.outcome === 'ok') {
      logger.warn(CRYPTO_TEXTS.recoveredFromBak);
      await writeKeyFile(appSecure, KEY_FILE_NAME, backup.bytes!);
      return backup.bytes!;
    }
  }

  if (dirs.appLocalDataDir) {
    const localSecure = await joinPath(dirs.appLocalDataDir, KEY_FOLDER);
    // On Linux the local data folder is the data folder: nothing to migrate.
    if (localSecure !== appSecure) {
      const primary = (reads.appLocalPrimary = await readKeyFile(await joinPath(localSecure, KEY_FILE_NAME)));
      if (primary.outcome === 'ok') {
        logger.warn(CRYPTO_TEXTS.recoveredLocalPrimary);
        if (appSecure) await writeBoth(appSecure, primary.bytes!);
        return primary.bytes!;
      }
      const backup = (reads.appLocalBackup = await readKeyFile(await joinPath(localSecure, KEY_BACKUP_FILE_NAME)));
      if (backup.outcome === 'ok') {
        logger.warn(CRYPTO_TEXTS.recoveredLocalBak);
        if (appSecure) await writeBoth(appSecure, backup.bytes!);
        return backup.bytes!;
      }
    }
  }

  const details = Object.fromEntries(Object.entries(reads).map(([k, r]) => [k, r.error ? `${r.outcome}: ${r.error}` : r.outcome]));
  if (reads.appDataPrimary?.outcome === 'denied' || reads.appDataBackup?.outcome === 'denied') {
    disableCrypto(CRYPTO_TEXTS.aclReason, details);
    throw new Error(CRYPTO_TEXTS.aclError);
  }
  const outcomes = Object.values(reads).map((r) => r.outcome);
  if (!appSecure || outcomes.some((o) => o === 'denied' || o === 'error')) {
    disableCrypto(CRYPTO_TEXTS.unreadableReason, details);
    throw new Error(CRYPTO_TEXTS.unreadableError);
  }

  const dbDirs = new Set<string>();
  if (dirs.appDataDir) dbDirs.add(await joinPath(dirs.appDataDir, 'db'));
  if (dirs.appLocalDataDir) dbDirs.add(await joinPath(dirs.appLocalDataDir, 'db'));
  if (await encryptedStoreDataExists([...dbDirs])) {
    disableCrypto(CRYPTO_TEXTS.blockedReason, details);
    throw new Error(CRYPTO_TEXTS.blockedError);
  }

  logger.warn(CRYPTO_TEXTS.newKey);
  const key = c.getRandomValues(new Uint8Array(KEY_BYTES));
  await writeBoth(appSecure, key);
  return key;
}

// ---------------------------------------------------------------------------
// The imported key: made once per run; a failed load stays failed.

let keyPromise: Promise<CryptoKey> | null = null;

function dataKey(): Promise<CryptoKey> {
  if (!keyPromise) {
    keyPromise = (async () => {
      const raw = await loadDataKey();
      return globalThis.crypto.subtle.importKey('raw', raw as BufferSource, { name: 'AES-GCM' }, false, [
        'encrypt',
        'decrypt',
      ]);
    })();
    keyPromise.catch(() => undefined);
  }
  return keyPromise;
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
    disableCrypto(CRYPTO_TEXTS.decryptFailed, err);
    throw err;
  }
  const iv = base64ToBytes(ivText);
  const plain = await globalThis.crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: iv as BufferSource },
    key,
    base64ToBytes(dataText) as BufferSource,
  );
  return decoder.decode(plain);
}
