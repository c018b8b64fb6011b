// Building a backup document from the live store and saving it: silently in
// the data folder's `backups`, in a pinned folder, through the save dialog,
// or as a browser download, in that order of preference.
import {
  COLLECTION_TABLE,
  REPOSITORIES,
  describeStoreDb,
  getActiveStoreId,
  getAppDirs,
  pathExists,
  statOrNull,
  joinPath,
  makeDirs,
  getClientId,
  getDeviceId,
  getOutboxItems,
  getStoragePrefix,
  getValidStoreId,
  isValidStoreId,
  kvGet,
  kvGetMany,
  scheduleSqliteCheckpoint,
} from '../data';
import { getCompany } from '../access/company';
import { getUsuario } from '../access/usuario';
import { logger } from '../diagnostics';
import { bytesToBase64, errorText, fs } from '../platform';
import {
  BACKUP_COLLECTIONS,
  BACKUP_FORMAT_VERSION,
  BACKUP_KV_KEYS,
  backupFileName,
  computeBackupIntegrity,
  gzipBytes,
  isBackupGlobalKey,
  isGzipSupported,
  serializeBackup,
} from './format';
import { downloadBlob, saveBytesToAppData, trySaveBlobWithDialog } from './file-save';
import { getBackupFolder, rotateBackups, writeFileToBackupFolder } from './backup-folder';
import { isAttachmentStoreConnected, localAttachmentRows, readAttachment } from './attachments';
import { endStage, startStage, timed, timedSync } from './timing';
import type { BackupAttachmentFile, BackupData, BackupDocument, BackupPlatformState } from './types';

export interface BackupSaveResult {
  success: boolean;
  method: 'folder' | 'download';
  filename?: string;
  error?: string;
}

export const CREATE_TEXTS = {
  noClientId: '[Backup] CLIENT_ID não configurado',
  exportStart: '[Backup] Iniciando exportação...',
  exportDone: (n: number) => `[Backup] Exportação concluída: ${n} itens`,
  exportFailed: '[Backup] Erro ao exportar:',
  loadFailed: (key: string) => `[Backup] Erro ao exportar: coleção ${key} não carregou`,
  rawStorageFailed: '[Backup] Erro ao coletar rawStorage:',
  globalStorageFailed: '[Backup] Erro ao coletar LocalStorage global:',
  kvFailed: '[Backup] Falha ao coletar DesktopKV:',
  persistenceFailed: '[Backup] Falha ao coletar PersistenceInfo:',
  attachmentFailed: '[Backup] Falha ao exportar anexo (base64):',
  silentFailed: '[Backup] Falha ao salvar backup silencioso em AppData/backups.',
  pinnedSaved: '[Backup] Arquivo salvo na pasta fixada:',
  pinnedFailed: '[Backup] Falha ao salvar na pasta fixada, caindo para download:',
  dialogFailed: '[Backup] Falha ao salvar via dialog/fs (desktop).',
  saveToFileFailed: '[Backup] Erro ao salvar arquivo:',
  noDocument: 'CLIENT_ID não configurado ou erro ao exportar.',
  downloadFailed: 'Falha ao baixar arquivo.',
  saveFailed: 'Falha ao exportar backup.',
} as const;

export const BACKUPS_FOLDER = 'backups';

function storeIdFromPrefix(): string | null {
  const match = /^kestrova:(.+):$/.exec(getStoragePrefix());
  return match ? match[1] : null;
}

function localStorageEntries(accept: (key: string) => boolean, onError: string): Record<string, string> {
  const out: Record<string, string> = {};
  try {
    const ls = globalThis.localStorage;
    for (let i = 0; i < ls.length; i += 1) {
      const key = ls.key(i);
      if (key === null || !accept(key)) continue;
      const value = ls.getItem(key);
      if (value !== null) out[key] = value;
    }
  } catch (error) {
    logger.error(onError, error);
  }
  return out;
}

export async function collectPlatformState(): Promise<BackupPlatformState> {
  const state: BackupPlatformState = {
    runtime: 'desktop',
    globalLocalStorage: localStorageEntries(isBackupGlobalKey, CREATE_TEXTS.globalStorageFailed),
  };
  try {
    state.desktopKv = await kvGetMany([...BACKUP_KV_KEYS]);
  } catch (error) {
    logger.warn(CREATE_TEXTS.kvFailed, error);
  }
  try {
    const dirs = await getAppDirs();
    if (dirs.appDataDir) state.appDataDir = dirs.appDataDir;
    if (dirs.appLocalDataDir) state.appLocalDataDir = dirs.appLocalDataDir;
    const storeIdKv = await kvGet('store_id');
    state.storeIdKv = typeof storeIdKv === 'string' ? storeIdKv : null;
  } catch (error) {
    logger.warn(CREATE_TEXTS.persistenceFailed, error);
  }
  return state;
}

// Reads are round trips to the host, so a few run at once; the document
// keeps the rows' order whatever order they finish in.
const ATTACHMENT_READS_AT_ONCE = 8;

async function embedAttachments(rows: unknown): Promise<BackupAttachmentFile[]> {
  const local = localAttachmentRows(rows);
  const found: Array<BackupAttachmentFile | null> = new Array(local.length).fill(null);
  const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
  let next = 0;
  const worker = async () => {
    while (next < local.length) {
      const at = next++;
      const row = local[at];
      const mimeType = text(row.mimeType) || 'application/octet-stream';
      try {
        const bytes = await readAttachment(row.path, mimeType);
        if (!bytes) continue;
        found[at] = {
          id: row.path,
          usadoId: text(row.usadoId),
          kind: text(row.kind) || 'document',
          originalName: text(row.originalName),
          mimeType,
          sizeBytes: bytes.length,
          created_at: text(row.created_at),
          storeId: text(row.storeId),
          dataUrl: `data:${mimeType};base64,${bytesToBase64(bytes)}`,
        };
      } catch (error) {
        logger.warn(CREATE_TEXTS.attachmentFailed, row.path, error);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(ATTACHMENT_READS_AT_ONCE, local.length) }, worker));
  return found.filter((file): file is BackupAttachmentFile => file !== null);
}

const REPO_BY_BACKUP_KEY = new Map(COLLECTION_TABLE.map((c) => [c.backupKey, REPOSITORIES[c.repository]]));

/**
 * Builds the store's backup document, or null. A collection whose load
 * failed makes the export fail: writing it as [] would let a later restore
 * wipe it.
 */
export async function exportBackup({
  includeOfflineFilesBase64 = true,
}: { includeOfflineFilesBase64?: boolean } = {}): Promise<BackupDocument | null> {
  const clientId = getClientId();
  if (!clientId) {
    logger.error(CREATE_TEXTS.noClientId);
    return null;
  }
  try {
    logger.log(CREATE_TEXTS.exportStart);
    const startedAt = startStage();
    const platformState = await collectPlatformState();
    let company: Record<string, unknown> | null = null;
    try {
      const answer = await getCompany();
      company = answer.success && answer.company ? (answer.company as unknown as Record<string, unknown>) : null;
    } catch {
      company = null;
    }
    const lists = await timed('export:collections', () =>
      Promise.all(
        BACKUP_COLLECTIONS.map(async ({ key }) => {
          const repo = REPO_BY_BACKUP_KEY.get(key);
          const items = repo ? await repo.listLoadedAsync() : null;
          if (items === null) throw new Error(CREATE_TEXTS.loadFailed(key));
          return [key, items.slice()] as const;
        }),
      ),
    );
    const data = {} as BackupData;
    for (const [key, items] of lists) data[key] = items;
    data.company = company;
    data.outbox = getOutboxItems();
    data.usuario = (getUsuario() as unknown as Record<string, unknown> | null) ?? null;
    data.rawStorage = {};
    if (includeOfflineFilesBase64 && isAttachmentStoreConnected()) {
      const files = await timed('export:attachments', () => embedAttachments(data.usadosArquivos));
      if (files.length > 0) data.usadosFiles = files;
    }
    const document = {
      version: BACKUP_FORMAT_VERSION,
      clientId,
      deviceId: getDeviceId(),
      exportedAt: new Date().toISOString(),
      platformState,
      data,
    } as BackupDocument;
    const storeId = getValidStoreId() ?? storeIdFromPrefix();
    if (storeId && isValidStoreId(storeId)) document.storeId = storeId;
    const prefix = getStoragePrefix();
    if (prefix) data.rawStorage = localStorageEntries((key) => key.startsWith(prefix), CREATE_TEXTS.rawStorageFailed);
    document.integrity = await timed('export:integrity', () => computeBackupIntegrity(document, storeIdFromPrefix()));
    const total = BACKUP_COLLECTIONS.reduce((sum, { key }) => sum + (data[key] as unknown[]).length, 0);
    logger.log(CREATE_TEXTS.exportDone(total));
    endStage('export', startedAt);
    return document;
  } catch (error) {
    logger.error(CREATE_TEXTS.exportFailed, error);
    return null;
  }
}

export async function saveBackup(
  useFolder = true,
  { compress = isGzipSupported(), silentDesktop = false }: { compress?: boolean; silentDesktop?: boolean } = {},
): Promise<BackupSaveResult> {
  scheduleSqliteCheckpoint('before-backup');
  const document = await exportBackup({ includeOfflineFilesBase64: true });
  if (!document) return { success: false, method: 'download', error: CREATE_TEXTS.noDocument };
  const filename = backupFileName(document.clientId, compress ? 'json.gz' : 'json');
  const done = (method: BackupSaveResult['method'], name = filename): BackupSaveResult => {
    scheduleSqliteCheckpoint('after-backup');
    return { success: true, method, filename: name };
  };
  try {
    let bytes = timedSync('save:serialize', () => new TextEncoder().encode(serializeBackup(document)) as Uint8Array);
    let type = 'application/json';
    if (compress && isGzipSupported()) {
      const plain = bytes;
      bytes = await timed('save:gzip', () => gzipBytes(plain));
      type = 'application/gzip';
    }
    const blob = new Blob([bytes as BlobPart], { type });
    if (silentDesktop) {
      const saved = await timed('save:write', () => saveBytesToAppData(bytes, filename, [BACKUPS_FOLDER]));
      if (saved) return done('folder', saved);
      logger.warn(CREATE_TEXTS.silentFailed);
    }
    if (useFolder) {
      const folder = await getBackupFolder();
      if (folder.handle && folder.writable) {
        const written = await writeFileToBackupFolder(folder.handle, filename, blob);
        if (written.success) {
          logger.log(CREATE_TEXTS.pinnedSaved, filename);
          void rotateBackups(folder.handle, { keepLast: 30, maxAgeDays: 90 }).catch(() => undefined);
          return done('folder');
        }
        logger.warn(CREATE_TEXTS.pinnedFailed, written.error);
      }
    }
    const saved = await trySaveBlobWithDialog(bytes, {
      filename,
      filters: [{ name: 'Backup Kestrova', extensions: ['json', 'gz'] }],
      allowedExtensions: ['json', 'gz'],
    });
    if (saved) return done('download');
    logger.warn(CREATE_TEXTS.dialogFailed);
    try {
      downloadBlob(blob, filename);
    } catch {
      return { success: false, method: 'download', filename, error: CREATE_TEXTS.downloadFailed };
    }
    return done('download');
  } catch (error) {
    return { success: false, method: 'download', filename, error: errorText(error, CREATE_TEXTS.saveFailed) };
  }
}

export async function downloadBackup(): Promise<boolean> {
  scheduleSqliteCheckpoint('before-backup');
  const document = await exportBackup({ includeOfflineFilesBase64: true });
  if (!document) return false;
  try {
    downloadBlob(new Blob([serializeBackup(document)], { type: 'application/json' }), backupFileName(document.clientId, 'json'));
    return true;
  } catch (error) {
    logger.error(CREATE_TEXTS.saveToFileFailed, error);
    return false;
  }
}

export const ACTIVE_DB_MANIFEST_FILE = 'active-db-manifest.json';

export interface ActiveDbManifest {
  schema: 'kestrova-pdv-active-db-manifest-p10k';
  version: 1;
  reason: string;
  writtenAt: string;
  storeId: string | null;
  runtimeStoreId: string | null;
  dbPath: string | null;
  dbFileName: string | null;
  pickedFrom: string | null;
  appDataDir: string | null;
  appLocalDataDir: string | null;
  cryptoKey: { path: string; size: number; modifiedAt?: number; hasBak: boolean } | null;
}

export const MANIFEST_TEXTS = {
  failed: '[PersistenceDbManifest] Falha ao gravar manifesto do DB ativo:',
} as const;

async function keyFileRecord(appDataDir: string): Promise<ActiveDbManifest['cryptoKey']> {
  const path = await joinPath(appDataDir, 'secure', 'crypto.key');
  const stat = await statOrNull(path);
  if (!stat) return null;
  const record: NonNullable<ActiveDbManifest['cryptoKey']> = { path, size: stat.size, hasBak: await pathExists(`${path}.bak`) };
  if (stat.mtime) record.modifiedAt = stat.mtime.getTime();
  return record;
}

/** Records in `db` which database file the store uses; null without a data folder or on failure. */
export async function writeActiveDbManifest(reason = 'diagnostic', storeId?: string): Promise<ActiveDbManifest | null> {
  try {
    const { appDataDir, appLocalDataDir } = await getAppDirs();
    if (!appDataDir) return null;
    const dbDir = await joinPath(appDataDir, 'db');
    await makeDirs(dbDir);
    // Where the files are, not whether they are sound: no integrity check of
    // a store just written here (the health scan does that on its own).
    const runtimeStoreId = getActiveStoreId() || null;
    const target = storeId || runtimeStoreId;
    const db = target ? await describeStoreDb(target) : null;
    const manifest: ActiveDbManifest = {
      schema: 'kestrova-pdv-active-db-manifest-p10k',
      version: 1,
      reason: reason || 'diagnostic',
      writtenAt: new Date().toISOString(),
      storeId: target,
      runtimeStoreId,
      dbPath: db?.resolvedPath || null,
      dbFileName: db?.fileName || null,
      pickedFrom: db?.pickedFrom || null,
      appDataDir: appDataDir || null,
      appLocalDataDir: appLocalDataDir || null,
      cryptoKey: await keyFileRecord(appDataDir),
    };
    await fs.writeTextFile(await joinPath(dbDir, ACTIVE_DB_MANIFEST_FILE), `${JSON.stringify(manifest, null, 2)}\n`);
    return manifest;
  } catch (error) {
    logger.warn(MANIFEST_TEXTS.failed, error);
    return null;
  }
}
