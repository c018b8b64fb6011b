// The backup document format: canonical text and its hash, validation,
// verification, loading (plain or gzip) and file names.
//
// The canonical text is `JSON.stringify` of the document without
// `integrity`: its escaping (lower-case \u for control characters and lone
// surrogates, "/" and non-ASCII as they are) and number forms (-0 as 0,
// 1e+21, 1e-7, NaN as null) are exactly the format's, and JSON.parse keeps
// member order, so a loaded file hashes as it was written.
import { errorText } from '../platform';
import { heldBackup } from './held';
import { timed, timedSync } from './timing';
import type { BackupCounts, BackupDocument, BackupIntegrity, BackupValidation, BackupVerification } from './types';

export const BACKUP_FORMAT_VERSION = '1.2.0';
const MAX_RAW_STORAGE_KEYS = 20000;

/** The 18 collections: backup key → tableKey, in document order. */
export const BACKUP_COLLECTIONS: ReadonlyArray<{ key: string; tableKey: string; required: boolean }> = [
  { key: 'clientes', tableKey: 'customers', required: true },
  { key: 'produtos', tableKey: 'products', required: true },
  { key: 'vendas', tableKey: 'sales', required: true },
  { key: 'ordens', tableKey: 'orders', required: true },
  { key: 'financeiro', tableKey: 'finance', required: true },
  { key: 'cobrancas', tableKey: 'cobrancas', required: true },
  { key: 'devolucoes', tableKey: 'devolucoes', required: true },
  { key: 'encomendas', tableKey: 'encomendas', required: true },
  { key: 'recibos', tableKey: 'recibos', required: true },
  { key: 'codigos', tableKey: 'codigos', required: true },
  { key: 'settings', tableKey: 'settings', required: false },
  { key: 'pessoas', tableKey: 'pessoas', required: false },
  { key: 'usados', tableKey: 'usados', required: false },
  { key: 'usadosVendas', tableKey: 'usados_vendas', required: false },
  { key: 'usadosArquivos', tableKey: 'usados_arquivos', required: false },
  { key: 'soldDevices', tableKey: 'sold_devices', required: false },
  { key: 'fornecedores', tableKey: 'fornecedores', required: false },
  { key: 'taxasPagamento', tableKey: 'taxas_pagamento', required: false },
];

const GLOBAL_EXACT_KEYS: ReadonlySet<string> = new Set([
  'kestrova-company',
  'kestrova-company-cache',
  'kestrova-company-locked',
  'kestrova-company-lock-snapshot',
  'kspdv_print_profile_v1',
  'auto_backup_last_ms',
  'auto_backup_schedule_enabled',
  'auto_backup_schedule_time',
  'kestrova:usados:purchase_terms_pinned',
  'kestrova:usados:purchase_terms_value',
  'kestrova.venda_usados.warranty.pinned',
  'kestrova.venda_usados.warranty.months',
  'kestrova.venda_usados.warrantyTerms.pinned',
  'kestrova.venda_usados.warrantyTerms.text',
]);

const GLOBAL_KEY_PREFIXES: readonly string[] = [
  'kestrova-sale-warranty-pinned:',
  'kestrova-sale-warranty-months:',
  'kestrova-sale-warranty-terms-pinned:',
  'kestrova-sale-warranty-terms:',
  'kestrova:os:fixed-tech-enabled:',
  'kestrova:os:fixed-tech-value:',
];

/** Whether a global local-storage key travels in `platformState.globalLocalStorage`. */
export function isBackupGlobalKey(key: string): boolean {
  return GLOBAL_EXACT_KEYS.has(key) || GLOBAL_KEY_PREFIXES.some((prefix) => key.startsWith(prefix));
}

export const BACKUP_KV_KEYS = [
  'single_store_id',
  'store_id',
  'company_locked',
  'company_lock_snapshot',
  'auto_backup_last_ms',
  'auto_backup_schedule_enabled',
  'auto_backup_schedule_time',
] as const;

export const FORMAT_TEXTS = {
  notObject: 'Backup inválido: não é um objeto',
  noVersion: 'Backup inválido: versão não encontrada',
  noClientId: 'Backup inválido: CLIENT_ID não encontrado',
  noData: 'Backup inválido: dados não encontrados',
  notArray: (key: string) => `Backup inválido: ${key} não é um array`,
  rawStorageNotObject: 'Backup inválido: rawStorage deve ser um objeto',
  rawStorageTooBig: (n: number) => `Backup inválido: rawStorage muito grande (${n} chaves)`,
  rawStorageNotString: (key: string) => `Backup inválido: rawStorage contém valor não-string (chave ${key})`,
  rawStorageOutsideTenant: (key: string) => `Backup inválido: rawStorage contém chave fora do tenant (${key})`,
  rawStorageManyStores: 'Backup inválido: rawStorage contém múltiplos STORE_IDs',
  usadosFilesNotArray: 'Backup inválido: usadosFiles não é um array',
  companyNotObject: 'Backup inválido: company deve ser objeto ou null',
  platformStateNotObject: 'Backup inválido: platformState deve ser objeto',
  integrityNotObject: 'Backup inválido: integrity deve ser objeto',
  integrityHash: 'Backup inválido: integrity.hash inválido',
  integrityCounts: 'Backup inválido: integrity.counts inválido',
  noIntegrity: 'Backup sem verificação de integridade (versão antiga). Ainda pode restaurar.',
  integrityMismatch: 'Falha na integridade: o arquivo pode estar corrompido ou foi modificado. Refaça o backup se possível.',
  integrityUnchecked: (message?: string) =>
    message ? `Não foi possível verificar integridade: ${message}` : 'Não foi possível verificar integridade.',
  loadFailed: '[Backup] Falha ao ler arquivo de backup:',
} as const;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return isObject(value) && !Array.isArray(value);
}

/** The hashed text: the document without `integrity`, no whitespace, member order kept. */
export function canonicalBackupText(document: Record<string, unknown>): string {
  const { integrity: _integrity, ...rest } = document;
  return JSON.stringify(rest);
}

/** h = (h × 31 + c) mod 2^32 over the UTF-16 code units. */
export function weakHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h.toString(16);
}

function toHex(bytes: ArrayBuffer): string {
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('SHA-256 indisponível');
  return toHex(await subtle.digest('SHA-256', new TextEncoder().encode(text)));
}

function lengthOf(value: unknown): number {
  return Array.isArray(value) ? value.length : 0;
}

/**
 * Counts and hashes a document. `prefixStoreId` is the store of the current
 * storage prefix, used for `storeId` when the document carries none.
 */
export async function computeBackupIntegrity(
  document: BackupDocument | Record<string, unknown>,
  prefixStoreId?: string | null,
): Promise<BackupIntegrity> {
  const doc = document as Record<string, unknown>;
  const data = isObject(doc.data) ? (doc.data as Record<string, unknown>) : {};
  const counts: BackupCounts = {};
  for (const { key } of BACKUP_COLLECTIONS) counts[key] = lengthOf(data[key]);
  counts.company = data.company !== undefined && data.company !== null ? 1 : 0;
  counts.usadosFiles = lengthOf(data.usadosFiles);
  counts.outbox = lengthOf(data.outbox);
  const rawStorageKeys = isObject(data.rawStorage) ? Object.keys(data.rawStorage).length : 0;
  const files = Array.isArray(data.usadosFiles) ? (data.usadosFiles as unknown[]) : [];
  let bytes = 0;
  for (const file of files) {
    const entry = isObject(file) ? file : {};
    if (typeof entry.sizeBytes === 'number' && Number.isFinite(entry.sizeBytes)) {
      bytes += entry.sizeBytes;
    } else {
      const url = typeof entry.dataUrl === 'string' ? entry.dataUrl : '';
      const marker = url.indexOf('base64,');
      const payload = marker >= 0 ? url.slice(marker + 'base64,'.length) : url;
      bytes += Math.floor((payload.length * 3) / 4);
    }
  }
  const text = canonicalBackupText(doc);
  let hash: string;
  try {
    hash = await sha256Hex(text);
  } catch {
    hash = `weak-${weakHash(text)}`;
  }
  const integrity: BackupIntegrity = {
    algorithm: 'SHA-256',
    hash,
    counts,
    rawStorageKeys,
    attachments: { count: files.length, bytes },
    jsonBytes: text.length,
  };
  const storeId = typeof doc.storeId === 'string' && doc.storeId ? doc.storeId : prefixStoreId || undefined;
  if (storeId) integrity.storeId = storeId;
  return integrity;
}

const RAW_STORAGE_KEY = /^kestrova:([0-9a-fA-F-]{36}):/;

export function validateBackup(document: unknown): BackupValidation {
  return timedSync('validate', () => validateDocument(document));
}

function validateDocument(document: unknown): BackupValidation {
  const fail = (error: string): BackupValidation => ({ valid: false, error });
  if (!isObject(document)) return fail(FORMAT_TEXTS.notObject);
  const doc = document as Record<string, unknown>;
  if (typeof doc.version !== 'string' || !doc.version) return fail(FORMAT_TEXTS.noVersion);
  if (typeof doc.clientId !== 'string' || !doc.clientId) return fail(FORMAT_TEXTS.noClientId);
  if (!isObject(doc.data)) return fail(FORMAT_TEXTS.noData);
  const data = doc.data as Record<string, unknown>;
  for (const { key, required } of BACKUP_COLLECTIONS) {
    if (required && !Array.isArray(data[key])) return fail(FORMAT_TEXTS.notArray(key));
  }
  for (const { key, required } of BACKUP_COLLECTIONS) {
    if (!required && data[key] !== undefined && !Array.isArray(data[key])) return fail(FORMAT_TEXTS.notArray(key));
  }
  const raw = data.rawStorage;
  if (raw !== undefined && raw !== null) {
    if (!isPlainObject(raw)) return fail(FORMAT_TEXTS.rawStorageNotObject);
    const keys = Object.keys(raw);
    if (keys.length > MAX_RAW_STORAGE_KEYS) return fail(FORMAT_TEXTS.rawStorageTooBig(keys.length));
    let store: string | null = null;
    for (const key of keys) {
      if (typeof raw[key] !== 'string') return fail(FORMAT_TEXTS.rawStorageNotString(key));
      const match = RAW_STORAGE_KEY.exec(key);
      if (!match) return fail(FORMAT_TEXTS.rawStorageOutsideTenant(key));
      const lower = match[1].toLowerCase();
      if (store === null) store = lower;
      else if (store !== lower) return fail(FORMAT_TEXTS.rawStorageManyStores);
    }
  }
  if (data.usadosFiles !== undefined && !Array.isArray(data.usadosFiles)) return fail(FORMAT_TEXTS.usadosFilesNotArray);
  if (data.company !== undefined && data.company !== null && !isObject(data.company)) {
    return fail(FORMAT_TEXTS.companyNotObject);
  }
  if (doc.platformState !== undefined && !isPlainObject(doc.platformState)) {
    return fail(FORMAT_TEXTS.platformStateNotObject);
  }
  if (doc.integrity !== undefined) {
    if (!isObject(doc.integrity)) return fail(FORMAT_TEXTS.integrityNotObject);
    const integrity = doc.integrity as Record<string, unknown>;
    if (typeof integrity.hash !== 'string') return fail(FORMAT_TEXTS.integrityHash);
    if (integrity.counts !== undefined && !isPlainObject(integrity.counts)) return fail(FORMAT_TEXTS.integrityCounts);
  }
  return { valid: true };
}

export function verifyBackupIntegrity(document: unknown): Promise<BackupVerification> {
  return timed('verify', () => verifyDocument(document));
}

async function verifyDocument(document: unknown): Promise<BackupVerification> {
  try {
    const doc = document as Record<string, unknown>;
    const stored = isObject(doc.integrity) ? (doc.integrity as Record<string, unknown>).hash : undefined;
    if (typeof stored !== 'string' || !stored) return { ok: true, warning: FORMAT_TEXTS.noIntegrity };
    // A view of a file the host opened: the host hashed the whole document.
    const computed = heldBackup(doc)?.hash ?? (await computeBackupIntegrity(doc)).hash;
    if (computed === stored) return { ok: true };
    return { ok: false, warning: FORMAT_TEXTS.integrityMismatch };
  } catch (error) {
    return { ok: true, warning: FORMAT_TEXTS.integrityUnchecked(errorText(error)) };
  }
}

export function isGzipSupported(): boolean {
  return typeof globalThis.CompressionStream === 'function' && typeof globalThis.DecompressionStream === 'function';
}

function backupDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function backupFileName(clientId: string, kind: 'json' | 'json.gz' | 'zip', now: Date = new Date()): string {
  return `backup-kestrova-${clientId}-${backupDate(now)}.${kind}`;
}

export function rescueFileName(clientId: string, now: Date = new Date()): string {
  const client = clientId.replace(/[^A-Za-z0-9_-]+/g, '-').slice(0, 48) || 'cliente';
  const time = now.toISOString().replace(/[:.]/g, '-');
  return `resgate-antes-restore-${client}-${time}.json`;
}

/**
 * The rescue copy made before a restore: the store's database and the
 * key-value file, copied whole, named like the rescue document with ".db".
 */
export function rescueCopyNames(clientId: string, now: Date = new Date()): { store: string; kv: string } {
  const base = rescueFileName(clientId, now).replace(/\.json$/, '');
  return { store: `${base}.db`, kv: `${base}-kv.db` };
}
