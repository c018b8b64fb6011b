// A backup file "chosen" in the host's chooser: written into the double's
// folder outside the file scope (where a user's pendrive would be), queued
// as the chooser's answer and picked, so the page gets only the host's token
// for it, exactly as in the window.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { pickBackupFile, type PickedBackupFile } from '../backup/host-backup';
import type { BackupDocument } from '../backup/types';
import { hostDouble } from './host';

/** Writes the file where the chooser will find it and queues it as the chooser's next answer. */
export function placeBackupFile(name: string, bytes: Uint8Array | string): string {
  const host = hostDouble();
  const path = nodePath.join(host.dirs.outside, name);
  nodeFs.mkdirSync(nodePath.dirname(path), { recursive: true });
  nodeFs.writeFileSync(path, bytes);
  host.dialogs.answerNext('open', path);
  return path;
}

export async function pickedBackup(name: string, bytes: Uint8Array | string): Promise<PickedBackupFile> {
  placeBackupFile(name, bytes);
  const picked = await pickBackupFile();
  if (!picked) throw new Error(`the chooser did not pick ${name}`);
  return picked;
}

/**
 * `doc` as a restore gets it in the program: saved as a file, picked in the
 * host's chooser and opened by the host, which holds its records.
 */
export async function openedBackup(doc: unknown, name = 'backup.json'): Promise<BackupDocument> {
  const picked = await pickedBackup(name, JSON.stringify(doc, null, 2));
  const { openBackupFile } = await import('../backup/open-file');
  const opened = await openBackupFile(picked);
  if (!opened.ok) throw new Error(opened.message);
  return opened.backup;
}

/** The store's backup document as the host writes it: a plain .json saved into the backups folder, read back. */
export async function hostWrittenDocument(): Promise<BackupDocument> {
  const { saveBackup } = await import('../backup/create');
  const saved = await saveBackup(false, { compress: false, silentDesktop: true });
  if (!saved.success) throw new Error(`the host wrote no backup: ${saved.error ?? ''}`);
  const path = nodePath.join(hostDouble().dirs.appData, 'backups', saved.filename!);
  const doc = JSON.parse(nodeFs.readFileSync(path, 'utf8')) as BackupDocument;
  nodeFs.rmSync(path);
  return doc;
}
