// The pinned backup folder: a directory handle from the runtime's directory
// picker, kept in IndexedDB, written into and pruned. WebKitGTK offers no
// picker, so on the desktop `supportsBackupFolder` is false and the backup
// page hides these controls; the module still works on any handle that
// offers the File System Access calls it uses.
import { getAppDirs, joinPath, readDirEntries, removePath, statOrNull } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';

export interface FolderFileHandle {
  kind: 'file';
  name: string;
  getFile(): Promise<{ lastModified: number }>;
  createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }>;
}

export interface FolderHandle {
  kind: 'directory';
  name: string;
  queryPermission?(descriptor: { mode: 'readwrite' }): Promise<string>;
  requestPermission?(descriptor: { mode: 'readwrite' }): Promise<string>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FolderFileHandle>;
  removeEntry(name: string): Promise<void>;
  values(): AsyncIterable<FolderFileHandle | { kind: 'directory'; name: string }>;
}

interface BackupFolderInfo {
  handle: FolderHandle | null;
  name?: string;
  writable: boolean;
}

const BACKUP_FOLDER_TEXTS = {
  unsupported: 'Este navegador não suporta escolher pasta. Use o download padrão.',
  denied: 'Permissão negada para escrever na pasta.',
  noIdb: 'Não foi possível fixar a pasta (IndexedDB indisponível).',
  cancelled: 'Seleção cancelada.',
  chooseFailed: 'Falha ao escolher pasta.',
  noWritePermission: 'Sem permissão para escrever na pasta.',
  writeFailed: 'Falha ao salvar arquivo na pasta.',
} as const;

const DB_NAME = 'kestrova-fs-handles';
const STORE_NAME = 'handles';
const HANDLE_KEY = 'backup_dir_v1';
const DAY_MS = 24 * 60 * 60 * 1000;
const ROTATION_PATTERN = /^backup-kestrova-.*\.(json|json\.gz|zip)$/i;

type PickerWindow = { showDirectoryPicker?: (options: { mode: 'readwrite' }) => Promise<FolderHandle> };

export function supportsBackupFolder(): boolean {
  return typeof (globalThis as PickerWindow).showDirectoryPicker === 'function';
}

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE_NAME)) request.result.createObjectStore(STORE_NAME);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function idb<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest): Promise<T> {
  const db = await openDb();
  try {
    return await new Promise<T>((resolve, reject) => {
      const request = run(db.transaction(STORE_NAME, mode).objectStore(STORE_NAME));
      request.onsuccess = () => resolve(request.result as T);
      request.onerror = () => reject(request.error);
    });
  } finally {
    db.close();
  }
}

async function idbGet(): Promise<FolderHandle | null> {
  try {
    return (await idb<FolderHandle | undefined>('readonly', (s) => s.get(HANDLE_KEY))) ?? null;
  } catch (error) {
    logger.warn('[BackupFolder] idbGet falhou:', error);
    return null;
  }
}

async function idbSet(handle: FolderHandle): Promise<boolean> {
  try {
    await idb('readwrite', (s) => s.put(handle, HANDLE_KEY));
    return true;
  } catch (error) {
    logger.warn('[BackupFolder] idbSet falhou:', error);
    return false;
  }
}

async function idbDel(): Promise<boolean> {
  try {
    await idb('readwrite', (s) => s.delete(HANDLE_KEY));
    return true;
  } catch (error) {
    logger.warn('[BackupFolder] idbDel falhou:', error);
    return false;
  }
}

async function isFolderWritable(handle: FolderHandle): Promise<boolean> {
  try {
    if (typeof handle.queryPermission !== 'function' || typeof handle.requestPermission !== 'function') return true;
    if ((await handle.queryPermission({ mode: 'readwrite' })) === 'granted') return true;
    return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
  } catch (error) {
    logger.warn('[BackupFolder] permission falhou:', error);
    return false;
  }
}

export async function chooseBackupFolder(): Promise<{ success: true; name: string } | { success: false; error: string }> {
  const picker = (globalThis as PickerWindow).showDirectoryPicker;
  if (typeof picker !== 'function') return { success: false, error: BACKUP_FOLDER_TEXTS.unsupported };
  try {
    const handle = await picker({ mode: 'readwrite' });
    if (!(await isFolderWritable(handle))) return { success: false, error: BACKUP_FOLDER_TEXTS.denied };
    if (!(await idbSet(handle))) return { success: false, error: BACKUP_FOLDER_TEXTS.noIdb };
    return { success: true, name: handle.name };
  } catch (error) {
    if (error instanceof Error && error.name === 'AbortError') return { success: false, error: BACKUP_FOLDER_TEXTS.cancelled };
    return { success: false, error: errorText(error, BACKUP_FOLDER_TEXTS.chooseFailed) };
  }
}

export async function getBackupFolder(): Promise<BackupFolderInfo> {
  if (typeof indexedDB === 'undefined') return { handle: null, writable: false };
  const handle = await idbGet();
  if (!handle) return { handle: null, writable: false };
  return { handle, name: handle.name, writable: await isFolderWritable(handle) };
}

export async function forgetBackupFolder(): Promise<boolean> {
  if (typeof indexedDB === 'undefined') return false;
  return idbDel();
}

export async function writeFileToBackupFolder(
  handle: FolderHandle,
  fileName: string,
  blob: Blob,
): Promise<{ success: true } | { success: false; error: string }> {
  if (!(await isFolderWritable(handle))) return { success: false, error: BACKUP_FOLDER_TEXTS.noWritePermission };
  try {
    const file = await handle.getFileHandle(fileName, { create: true });
    const stream = await file.createWritable();
    await stream.write(blob);
    await stream.close();
    return { success: true };
  } catch (error) {
    return { success: false, error: errorText(error, BACKUP_FOLDER_TEXTS.writeFailed) };
  }
}

export async function rotateBackups(
  handle: FolderHandle,
  { keepLast = 30, maxAgeDays = 90 }: { keepLast?: number; maxAgeDays?: number } = {},
  now: number = Date.now(),
): Promise<{ removed: number; kept: number }> {
  const keep = Math.max(5, keepLast);
  const maxAgeMs = Math.max(7, maxAgeDays) * DAY_MS;
  try {
    if (!(await isFolderWritable(handle))) return { removed: 0, kept: 0 };
    const files: { name: string; modified: number }[] = [];
    for await (const entry of handle.values()) {
      if (entry.kind !== 'file' || !ROTATION_PATTERN.test(entry.name)) continue;
      try {
        files.push({ name: entry.name, modified: (await entry.getFile()).lastModified });
      } catch {
        // unreadable entry: neither kept nor removed
      }
    }
    files.sort((a, b) => b.modified - a.modified);
    let removed = 0;
    let kept = 0;
    for (const [index, file] of files.entries()) {
      if (index < keep || now - file.modified <= maxAgeMs) {
        kept += 1;
        continue;
      }
      try {
        await handle.removeEntry(file.name);
        removed += 1;
      } catch (error) {
        logger.warn('[BackupFolder] Falha ao remover backup antigo:', file.name, error);
      }
    }
    return { removed, kept };
  } catch (error) {
    logger.warn('[BackupFolder] rotateBackups falhou:', error);
    return { removed: 0, kept: 0 };
  }
}

// The temporary name a data-folder backup write uses before its rename
// (`writeNewFile`: ".<backup name>.<ms>-<n>.tmp"). A kill between the write
// and the rename leaves one behind, holding a whole or partial backup.
const STALE_TEMP_PATTERN = /^\.(?:backup-kestrova-|resgate-antes-restore-).+\.(\d+)-\d+\.tmp$/;

/**
 * Removes, from the data folder's backups sub-folder, the temporary files of
 * our own naming that an earlier run left (a kill mid-save): started before
 * this run and not written since, so a write of this run, or one still
 * going on, keeps its file. Other names are never touched. Answers how many
 * went; never fails.
 */
export async function removeStaleBackupTemps(subFolders: string[], runStartedMs: number = performance.timeOrigin): Promise<number> {
  let removed = 0;
  try {
    const { appDataDir } = await getAppDirs();
    if (!appDataDir) return 0;
    let dir = appDataDir;
    for (const sub of subFolders) dir = await joinPath(dir, sub);
    if (!(await statOrNull(dir))?.isDirectory) return 0;
    for (const entry of await readDirEntries(dir)) {
      const started = STALE_TEMP_PATTERN.exec(entry.name);
      if (!entry.isFile || !started || Number(started[1]) >= runStartedMs) continue;
      const target = await joinPath(dir, entry.name);
      const modified = (await statOrNull(target))?.mtime?.getTime();
      if (modified === undefined || modified >= runStartedMs) continue;
      try {
        await removePath(target);
        removed += 1;
      } catch (error) {
        logger.warn('[BackupFolder] Falha ao remover temporário de backup:', entry.name, error);
      }
    }
  } catch (error) {
    logger.warn('[BackupFolder] Limpeza de temporários falhou:', error);
  }
  return removed;
}
