// The protected install: pending writes flushed, the write-ahead log
// truncated and the close-time backup taken before the host is asked to
// download, verify and swap in the new program.
//
// Easy to get wrong: a flush time-out must stop the install (no stale
// release); the backup's outcome must not. On success the host ends the
// process without answering, so nothing after the awaited host call runs.
import { flushPendingWrites, forceSqliteCheckpoint } from '../data';
import { invoke } from '../platform';
import { getDesktopUpdaterConfig } from './config';
import { UPDATE_TEXTS } from './texts';

const INSTALL_FLUSH_LIMIT_MS = 15000;
const INSTALL_CHECKPOINT_REASON = 'desktop-update-install';

/** The close-time backup; the boot hands it in (the backup folder is not this folder's to import). */
export type CloseTimeBackup = () => Promise<unknown>;

export async function prepareDesktopUpdateInstall(closeTimeBackup?: CloseTimeBackup): Promise<void> {
  await flushPendingWrites(INSTALL_FLUSH_LIMIT_MS, { releaseStaleOnTimeout: false });
  await forceSqliteCheckpoint(INSTALL_CHECKPOINT_REASON, 'TRUNCATE');
  if (closeTimeBackup) {
    try {
      await closeTimeBackup();
    } catch {
      // its outcome never stops the install
    }
  }
}

export async function installDesktopUpdate(): Promise<void> {
  const config = getDesktopUpdaterConfig();
  if (!config) throw new Error(UPDATE_TEXTS.notConfigured);
  await invoke<null>('desktop_install_update', { config });
}
