// Saving a blob where the user or the system says: a path picked in the
// native save dialog (checked first), a sub-folder of the data folder, or a
// browser download. The dialog save and the download are web/platform's
// (save.ts), re-exported here for the backup's callers.
//
// Backups hold device passcodes in the clear, so a data-folder write never
// lands over an existing file nor leaves a half-written one under a backup
// name: it goes to a temporary name (no ".json", ".gz" or ".zip" ending),
// then is renamed to the first free name ("x.json.gz", "x (1).json.gz"…).
// The save dialog asks its own overwrite question before answering a path.
import { dialog, fs } from '../platform';
import { blobBytes, validatePickedPath, type BlobSaveOptions } from '../platform/save';
import { getAppDirs, joinPath, makeDirs, pathExists, removePath } from '../data';
import { logger } from '../diagnostics';

export { FILE_SAVE_TEXTS, validatePickedPath, saveBlobWithDialog, trySaveBlobWithDialog, downloadBlob } from '../platform/save';
export type { PickedPathCheck, BlobSaveOptions, SaveBody } from '../platform/save';

/** The path the user picked in the native save dialog, once it passes the checks; null when cancelled or refused. */
export async function pickSavePath(options: BlobSaveOptions & { title?: string }): Promise<string | null> {
  try {
    const picked = await dialog.save({
      defaultPath: options.filename,
      filters: options.filters ?? [],
      ...(options.title ? { title: options.title } : {}),
    });
    if (!picked) return null;
    const check = validatePickedPath(picked, options.allowedExtensions ?? []);
    return check.ok ? check.path : null;
  } catch {
    return null;
  }
}

/** Splits "a.json.gz" into "a" and ".json.gz" so a suffix goes before the whole ending. */
function splitBackupName(fileName: string): [string, string] {
  const match = /(\.json\.gz|\.[^.]*)$/i.exec(fileName);
  return match ? [fileName.slice(0, match.index), match[0]] : [fileName, ''];
}

let tempCounter = 0;

/**
 * Writes the bytes under a temporary name in `dir`, then renames them to the
 * first free name from `fileName`. Answers the name used; rejects (temporary
 * file removed) on failure. A text body crosses the bridge as it is (written
 * as UTF-8), not as base64 of its bytes: for a large JSON text that encoding
 * costs more than the write. A function body writes the new file at the
 * temporary path itself (the host writing a backup).
 */
export async function writeNewFile(dir: string, fileName: string, body: Uint8Array | string | ((temp: string) => Promise<void>)): Promise<string> {
  tempCounter += 1;
  const temp = await joinPath(dir, `.${fileName}.${Date.now()}-${tempCounter}.tmp`);
  try {
    if (typeof body === 'function') await body(temp);
    else if (typeof body === 'string') await fs.writeTextFile(temp, body, { createNew: true });
    else await fs.writeFile(temp, body, { createNew: true });
    const [stem, ending] = splitBackupName(fileName);
    for (let n = 0; ; n += 1) {
      const name = n === 0 ? fileName : `${stem} (${n})${ending}`;
      const target = await joinPath(dir, name);
      if (await pathExists(target)) continue;
      await fs.rename(temp, target);
      return name;
    }
  } catch (error) {
    await removePath(temp).catch(() => undefined);
    throw error;
  }
}

/** Writes into the data folder's sub-folder; answers the file name used, or null. */
export async function saveBytesToAppData(bytes: Uint8Array | string, fileName: string, subFolders: string[] = []): Promise<string | null> {
  try {
    const { appDataDir } = await getAppDirs();
    if (!appDataDir) return null;
    let dir = appDataDir;
    for (const sub of subFolders) dir = await joinPath(dir, sub);
    await makeDirs(dir);
    return await writeNewFile(dir, fileName, bytes);
  } catch (error) {
    logger.warn('[Backup] Falha ao gravar arquivo em AppData:', error);
    return null;
  }
}

export async function saveBlobToAppData(blob: Blob, fileName: string, subFolders: string[] = []): Promise<boolean> {
  try {
    return (await saveBytesToAppData(await blobBytes(blob), fileName, subFolders)) !== null;
  } catch {
    return false;
  }
}
