// The start's look at the store before anything may make a new one: the
// key-value file (users, store identifier mirrors) and the active store's
// file must open. When they cannot for a reason of the disk (full, closed to
// writing, unreadable), the start stops with that reason
// (`storageStartFault`), no new store identifier is made and no new store
// file is left behind: a store that cannot be read is not a first start.
//
// A store whose files vanished while the program ran leaves a note in the
// data folder (`recordStoreLost`), so the next start says what happened
// instead of a silent first access with nothing in it; the person clears it
// (`forgetStoreLost`) to start anew and restore a backup.
import { logger } from '../diagnostics/logger';
import { openGlobalDatabase, openStoreDatabase } from './db';
import { getAppDirs, joinPath, makeDirs, removePath, statOrNull, writeFileBytes } from './files';
import { noteStartFailure, noteStartFault } from './storage-faults';
import { isValidStoreId, readStoredStoreId } from './store-id';

const START_CHECK_TEXTS = {
  failed: '[StartCheck] Os dados da loja não puderam ser abertos:',
  lostNotRecorded: '[StartCheck] Não foi possível deixar o aviso de dados removidos:',
} as const;

const LOST_NOTE = 'store-lost.json';

async function lostNotePath(): Promise<string | null> {
  const { appDataDir } = await getAppDirs();
  return appDataDir ? joinPath(appDataDir, LOST_NOTE) : null;
}

export async function checkStoreAtStart(): Promise<void> {
  try {
    const note = await lostNotePath();
    if (note && (await statOrNull(note)) !== null) {
      noteStartFault('gone');
      return;
    }
    await openGlobalDatabase();
    const storeId = readStoredStoreId();
    if (isValidStoreId(storeId)) await openStoreDatabase(storeId);
  } catch (err) {
    // Another failure (a damaged file) is the store-file guard's to handle.
    if (noteStartFailure(err) !== null) logger.error(START_CHECK_TEXTS.failed, err);
  }
}

/** Leaves the note that the store's files vanished under the running program. */
export async function recordStoreLost(storeId: string | null): Promise<void> {
  try {
    const { appDataDir } = await getAppDirs();
    if (!appDataDir) return;
    await makeDirs(appDataDir);
    const text = JSON.stringify({ storeId, at: new Date().toISOString() });
    await writeFileBytes(await joinPath(appDataDir, LOST_NOTE), new TextEncoder().encode(text));
  } catch (err) {
    logger.warn(START_CHECK_TEXTS.lostNotRecorded, err);
  }
}

/** The person read the note and starts anew. */
export async function forgetStoreLost(): Promise<void> {
  const note = await lostNotePath();
  if (note && (await statOrNull(note)) !== null) await removePath(note);
  noteStartFault(null);
}
