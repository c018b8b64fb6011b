// Opening the file picked for a restore, whatever its kind (.zip, .json.gz,
// .json), with the reason of a refusal for the page to show after its
// lead-in: "Erro ao carregar arquivo de backup: <why>".
import { readBackupFile, type BackupFileLike } from './format';
import { DEFAULT_ZIP_LIMITS, openBackupZipFile, type BackupZipContext, type ZipLimits } from './zip';
import type { BackupDocument } from './types';

export const OPEN_FILE_TEXTS = {
  loadFailed: 'Erro ao carregar arquivo de backup',
  refused: (reason: string) => `Erro ao carregar arquivo de backup: ${reason}`,
} as const;

export type BackupFileOpen = { ok: true; backup: BackupDocument; ctx: BackupZipContext | null } | { ok: false; message: string };

/** `limits.maxMemberBytes` also bounds a `.json` or `.json.gz` document. */
export async function openBackupFile(file: BackupFileLike, limits: ZipLimits = DEFAULT_ZIP_LIMITS): Promise<BackupFileOpen> {
  if (file.name.toLowerCase().endsWith('.zip')) {
    const opened = await openBackupZipFile(file, limits);
    return opened.ok ? { ok: true, backup: opened.backup, ctx: opened.ctx } : { ok: false, message: OPEN_FILE_TEXTS.refused(opened.reason) };
  }
  const read = await readBackupFile(file, limits.maxMemberBytes);
  return read.ok
    ? { ok: true, backup: read.document as unknown as BackupDocument, ctx: null }
    : { ok: false, message: OPEN_FILE_TEXTS.refused(read.reason) };
}
