// Saving a backup where the user or the system says: a path picked in the
// native save dialog (checked first), a new name in a folder of the data
// folder, or a browser download. The dialog save and the download are web/platform's
// (save.ts), re-exported here for the backup's callers.
//
// Backups hold device passcodes in the clear, so a data-folder write never
// lands over an existing file nor leaves a half-written one under a backup
// name: it goes to a temporary name (no ".json", ".gz" or ".zip" ending),
// then is renamed to the first free name ("x.json.gz", "x (1).json.gz"…).
// The save dialog asks its own overwrite question before answering a path.
import { dialog, fs } from '../platform';
import { validatePickedPath, type BlobSaveOptions } from '../platform/save';
import { joinPath, pathExists, removePath } from '../data';

export { FILE_SAVE_TEXTS, validatePickedPath, saveBlobWithDialog, trySaveBlobWithDialog, downloadBlob } from '../platform/save';
export type { BlobSaveOptions } from '../platform/save';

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
 * Has `write` make the new file under a temporary name in `dir` (the host
 * writing a backup there), then renames it to the first free name from
 * `fileName`. Answers the name used; rejects (temporary file removed) on
 * failure.
 */
export async function writeNewFile(dir: string, fileName: string, write: (temp: string) => Promise<void>): Promise<string> {
  tempCounter += 1;
  const temp = await joinPath(dir, `.${fileName}.${Date.now()}-${tempCounter}.tmp`);
  try {
    await write(temp);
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
