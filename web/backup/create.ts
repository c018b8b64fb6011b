// Building a backup document from the live store and saving it: silently in
// the data folder's `backups`, in a pinned folder, through the save dialog,
// or as a browser download, in that order of preference.
import {
  COLLECTION_TABLE,
  REPOSITORIES,
  dataKeyFile,
  describeStoreDb,
  flushPendingWrites,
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
  openStoreDatabase,
  removePath,
  scheduleSqliteCheckpoint,
  scopedStorageKey,
} from '../data';
import { getCompany } from '../access/company';
import { getUsuario } from '../access/usuario';
import { logger } from '../diagnostics';
import { dialog, errorText, fs, path, storage } from '../platform';
import { BACKUP_COLLECTIONS, BACKUP_FORMAT_VERSION, BACKUP_KV_KEYS, backupFileName, isBackupGlobalKey, isGzipSupported } from './format';
import { downloadBlob, pickSavePath, writeNewFile } from './file-save';
import { getBackupFolder, rotateBackups, writeFileToBackupFolder } from './backup-folder';
import { attachmentFolder, isAttachmentStoreConnected } from './attachments';
import { exportOnHost } from './host-backup';
import { endStage, startStage, timed } from './timing';
import type { BackupData, BackupDocument, BackupPlatformState } from './types';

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
  hostFailed: '[Backup] Backup pelo sistema falhou; gerando pela página:',
} as const;

/** The host's refusals of a store no backup file can carry (src/backup/document.h). */
const TOO_LARGE = /^backup too large for its format/;
const TOO_DEEP = /^backup record nested deeper than a backup carries/;

export const EXPORT_TEXTS = {
  tooLarge:
    'O backup desta loja passaria de 4 GB, o maior documento que um arquivo de backup comporta, e não poderia ser restaurado. ' +
    'Nada foi gravado. Procure o suporte para arquivar o histórico antigo antes de fazer o backup.',
  tooDeep:
    'Um registro desta loja tem dados aninhados em mais de 512 níveis, mais do que um arquivo de backup comporta, e o backup não poderia ' +
    'ser restaurado. Nada foi gravado. Procure o suporte para corrigir o registro antes de fazer o backup.',
} as const;

/** Why the host did not write a backup, in the words the page shows: a store no file can carry, else `fallback`. */
export function exportFailureText(error: unknown, fallback: string): string {
  const text = errorText(error, '');
  if (TOO_LARGE.test(text)) return EXPORT_TEXTS.tooLarge;
  if (TOO_DEEP.test(text)) return EXPORT_TEXTS.tooDeep;
  return fallback;
}

/** The close-time backup's question when the backups folder cannot take the file. */
export const CLOSE_FOLDER_TEXTS = {
  title: 'Backup antes de sair',
  question: (why: string) =>
    `Não foi possível salvar o backup na pasta de backups do sistema.\n\nMotivo: ${why}\n\n` +
    'Escolha outra pasta para salvar o backup agora, ou saia sem backup.',
  choose: 'Escolher outra pasta',
  leave: 'Sair sem backup',
  saveTitle: 'Escolha onde salvar o backup antes de sair',
  leftWithout: 'Saída sem backup: a pasta de backups não aceitou o arquivo.',
  cancelled: 'Operação cancelada.',
  reasonDefault: 'a pasta não aceitou a gravação.',
} as const;

/**
 * How a save that must not open an unexplained dialog asks where else to
 * write: true to pick another folder, false to give up.
 */
type AskAnotherFolder = (why: string) => Promise<boolean>;

/** The native question of the close-time backup; a failing dialog counts as leaving without a backup. */
export async function askAnotherFolderOnClose(why: string): Promise<boolean> {
  try {
    return await dialog.confirm(CLOSE_FOLDER_TEXTS.question(why), {
      title: CLOSE_FOLDER_TEXTS.title,
      kind: 'warning',
      okLabel: CLOSE_FOLDER_TEXTS.choose,
      cancelLabel: CLOSE_FOLDER_TEXTS.leave,
    });
  } catch (error) {
    logger.warn(CREATE_TEXTS.dialogFailed, error);
    return false;
  }
}

export const BACKUPS_FOLDER = 'backups';

function storeIdFromPrefix(): string | null {
  const match = /^kestrova:(.+):$/.exec(getStoragePrefix());
  return match ? match[1] : null;
}

function localStorageEntries(accept: (key: string) => boolean, onError: string): Record<string, string> {
  const out: Record<string, string> = {};
  try {
    const ls = storage();
    if (!ls) return out;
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

async function collectPlatformState(): Promise<BackupPlatformState> {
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

/** A document without its collections' items, attachments and integrity block. */
interface DescribedBackup {
  document: BackupDocument;
  /** The store of the storage prefix, for the integrity block of a document without `storeId`. */
  prefixStoreId: string | null;
}

/**
 * Everything of the document but what grows with the shop: each collection
 * an empty array (in document order), no attachments, no integrity block.
 * Null without a CLIENT_ID.
 */
async function describeBackup(): Promise<DescribedBackup | null> {
  const clientId = getClientId();
  if (!clientId) {
    logger.error(CREATE_TEXTS.noClientId);
    return null;
  }
  logger.log(CREATE_TEXTS.exportStart);
  const platformState = await collectPlatformState();
  let company: Record<string, unknown> | null = null;
  try {
    const answer = await getCompany();
    company = answer.success && answer.company ? (answer.company as unknown as Record<string, unknown>) : null;
  } catch {
    company = null;
  }
  const data = {} as BackupData;
  for (const { key } of BACKUP_COLLECTIONS) data[key] = [];
  data.company = company;
  data.outbox = getOutboxItems();
  data.usuario = (getUsuario() as unknown as Record<string, unknown> | null) ?? null;
  data.rawStorage = {};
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
  return { document, prefixStoreId: storeIdFromPrefix() };
}

function logExported(total: number): void {
  logger.log(CREATE_TEXTS.exportDone(total));
}

// ---------------------------------------------------------------------------
// The file written by the host

/** A backup file the host wrote at `path`. */
export interface HostBackupFile {
  path: string;
  clientId: string;
  document: BackupDocument;
  files: number;
}

type HostBackupKind = 'json' | 'json.gz' | 'zip';

// Writes still on their way to the store are waited for (briefly): the host
// reads the store itself, not the page's lists.
const SETTLE_WRITES_MS = 3000;

/** Collections that still hold an older version's list in local storage move it into the store first. */
async function migrateLegacyLists(): Promise<void> {
  const legacy = COLLECTION_TABLE.filter((c) => {
    try {
      return storage()?.getItem(scopedStorageKey(c.tableKey)) != null;
    } catch {
      return false;
    }
  });
  for (const c of legacy) await REPOSITORIES[c.repository].listLoadedAsync();
}

/** The MS-DOS time and date a ZIP's headers carry, in local time. */
function zipDosTime(at: Date): { dosTime: number; dosDate: number } {
  const d = Number.isNaN(at.getTime()) ? new Date() : at;
  return {
    dosTime: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    dosDate: (Math.max(0, d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  };
}

/** The two-space `meta.json` of a backup ZIP. */
function zipMetaText(document: BackupDocument): string {
  const meta: Record<string, unknown> = {
    app: 'kestrova-pdv',
    version: document.version,
    exportedAt: document.exportedAt,
    clientId: document.clientId,
  };
  if (document.storeId) meta.storeId = document.storeId;
  return JSON.stringify(meta, null, 2);
}

/**
 * Has the host write the store's backup file of `kind` as the new file
 * `path`: records read from the store, attachment files read from their
 * folder (embedded in .json and .json.gz when `attachments`, members of a
 * ZIP). Null without a CLIENT_ID.
 */
export async function writeBackupOnHost(
  kind: HostBackupKind,
  path: string,
  { attachments }: { attachments: boolean },
): Promise<HostBackupFile | null> {
  const startedAt = startStage();
  await flushPendingWrites(SETTLE_WRITES_MS).catch(() => undefined);
  await migrateLegacyLists();
  const described = await describeBackup();
  if (!described) return null;
  const { document } = described;
  // Without an attachment store (no files to read) the file carries none.
  const folder = kind === 'zip' || attachments ? ((await attachmentFolder()) ?? null) : null;
  const keyFile = await dataKeyFile(true);
  const db = await openStoreDatabase(getActiveStoreId() || 'default');
  const answer = await timed(kind === 'zip' ? 'zip:host' : 'save:host', () =>
    db.exclusive((alias) =>
      exportOnHost({
        db: alias,
        keyFile,
        kind,
        document: JSON.stringify(document),
        storeFallback: described.prefixStoreId,
        attachmentFolder: folder,
        path,
        ...(kind === 'zip' ? { meta: zipMetaText(document), ...zipDosTime(new Date(document.exportedAt)) } : {}),
      }),
    ),
  );
  logExported(answer.records);
  endStage('export', startedAt);
  return { path, clientId: document.clientId, document, files: answer.files };
}

/** A private temporary path for a file the host writes before it goes where the user says. */
export async function temporaryBackupPath(fileName: string): Promise<string> {
  return joinPath(await path.tempDir(), `.${fileName}.${Date.now()}-${Math.random().toString(36).slice(2, 8)}.tmp`);
}

/** Moves a written file to where the user picked (renamed, or copied across file systems). */
export async function placeFile(from: string, to: string): Promise<void> {
  try {
    await fs.rename(from, to);
  } catch {
    await fs.copyFile(from, to);
    await removePath(from).catch(() => undefined);
  }
}

export async function saveBackup(
  useFolder = true,
  {
    compress = isGzipSupported(),
    silentDesktop = false,
    askAnotherFolder,
  }: {
    compress?: boolean;
    silentDesktop?: boolean;
    /** When the silent save fails, ask this before any save dialog opens (the close-time backup). */
    askAnotherFolder?: AskAnotherFolder;
  } = {},
): Promise<BackupSaveResult> {
  scheduleSqliteCheckpoint('before-backup');
  try {
    return await saveBackupOnHost(useFolder, compress, silentDesktop, askAnotherFolder);
  } catch (error) {
    // The host writes every backup: without it there is none, and nothing was saved.
    logger.error(CREATE_TEXTS.exportFailed, error);
    return { success: false, method: 'download', error: CREATE_TEXTS.noDocument };
  }
}

function saved(method: BackupSaveResult['method'], filename: string): BackupSaveResult {
  scheduleSqliteCheckpoint('after-backup');
  return { success: true, method, filename };
}

/** The file written by the host, then placed where the caller prefers. */
async function saveBackupOnHost(
  useFolder: boolean,
  compress: boolean,
  silentDesktop: boolean,
  askAnotherFolder?: AskAnotherFolder,
): Promise<BackupSaveResult> {
  const kind: HostBackupKind = compress ? 'json.gz' : 'json';
  const options = { attachments: isAttachmentStoreConnected() };
  const clientId = getClientId();
  if (!clientId) {
    logger.error(CREATE_TEXTS.noClientId);
    return { success: false, method: 'download', error: CREATE_TEXTS.noDocument };
  }
  const filename = backupFileName(clientId, kind);
  let silentFailure: string | null = null;
  if (silentDesktop) {
    try {
      const dir = await backupsFolder();
      const name = await writeNewFile(dir, filename, async (temp) => {
        if (!(await writeBackupOnHost(kind, temp, options))) throw new NoDocument();
      });
      return saved('folder', name);
    } catch (error) {
      if (error instanceof NoDocument) return { success: false, method: 'download', error: CREATE_TEXTS.noDocument };
      // Too large or too deep is so in any folder: said now, no other place tried.
      const refusal = exportFailureText(error, '');
      if (refusal) return { success: false, method: 'download', error: refusal };
      logger.warn(CREATE_TEXTS.silentFailed, error);
      silentFailure = errorText(error, CLOSE_FOLDER_TEXTS.reasonDefault);
    }
  }
  // The other ways need the file itself: written once into the private temporary folder.
  const temp = await temporaryBackupPath(filename);
  try {
    let written: HostBackupFile | null;
    let failure: unknown = null;
    try {
      written = await writeBackupOnHost(kind, temp, options);
    } catch (error) {
      logger.error(CREATE_TEXTS.exportFailed, error);
      failure = error;
      written = null;
    }
    if (!written) return { success: false, method: 'download', error: exportFailureText(failure, CREATE_TEXTS.noDocument) };
    const type = compress ? 'application/gzip' : 'application/json';
    const blob = async () => new Blob([(await fs.readFile(temp)) as BlobPart], { type });
    if (useFolder) {
      const folder = await getBackupFolder();
      if (folder.handle && folder.writable) {
        const written = await writeFileToBackupFolder(folder.handle, filename, await blob());
        if (written.success) {
          logger.log(CREATE_TEXTS.pinnedSaved, filename);
          void rotateBackups(folder.handle, { keepLast: 30, maxAgeDays: 90 }).catch(() => undefined);
          return saved('folder', filename);
        }
        logger.warn(CREATE_TEXTS.pinnedFailed, written.error);
      }
    }
    // A caller that must not leave a save dialog unexplained (the close) says
    // why first and lets the user leave without a backup; a cancelled dialog
    // then ends it, since a browser download would die with the window.
    const asking = askAnotherFolder !== undefined && silentFailure !== null;
    if (asking && !(await askAnotherFolder(silentFailure ?? ''))) {
      return { success: false, method: 'download', filename, error: CLOSE_FOLDER_TEXTS.leftWithout };
    }
    const picked = await pickSavePath({
      filename,
      filters: [{ name: 'Backup Kestrova', extensions: ['json', 'gz'] }],
      allowedExtensions: ['json', 'gz'],
      ...(asking ? { title: CLOSE_FOLDER_TEXTS.saveTitle } : {}),
    });
    if (
      picked &&
      (await placeFile(temp, picked).then(
        () => true,
        () => false,
      ))
    )
      return saved('download', filename);
    logger.warn(CREATE_TEXTS.dialogFailed);
    if (asking) return { success: false, method: 'download', filename, error: CLOSE_FOLDER_TEXTS.cancelled };
    try {
      downloadBlob(await blob(), filename);
    } catch {
      return { success: false, method: 'download', filename, error: CREATE_TEXTS.downloadFailed };
    }
    return saved('download', filename);
  } catch (error) {
    return { success: false, method: 'download', filename, error: errorText(error, CREATE_TEXTS.saveFailed) };
  } finally {
    await removePath(temp).catch(() => undefined);
  }
}

class NoDocument extends Error {}

async function backupsFolder(): Promise<string> {
  const { appDataDir } = await getAppDirs();
  if (!appDataDir) throw new Error(CREATE_TEXTS.silentFailed);
  const dir = await joinPath(appDataDir, BACKUPS_FOLDER);
  await makeDirs(dir);
  return dir;
}

const ACTIVE_DB_MANIFEST_FILE = 'active-db-manifest.json';

interface ActiveDbManifest {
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

const MANIFEST_TEXTS = {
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
