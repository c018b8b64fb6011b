// The backup ZIP: `meta.json`, `backup.json` (the document without embedded
// attachments), each attachment under `files/usados/<id>` and their manifest.
//
// The host writes and reads the ZIP. Reading never trusts the archive (see
// src/backup/archive.h): the page gets the directory's names and declared
// sizes, and each attachment is inflated, counted and checked on the host
// when the restore asks for it.
import { getClientId, removePath, scheduleSqliteCheckpoint, storageFault } from '../data';
import { logger } from '../diagnostics';
import { base64ToBytes, errorText, fs } from '../platform';
import { backupFileName } from './format';
import { pickSavePath } from './file-save';
import { getBackupFolder, rotateBackups, writeFileToBackupFolder } from './backup-folder';
import {
  CREATE_TEXTS,
  exportFailureText,
  placeFile,
  temporaryBackupPath,
  writeBackupOnHost,
  type BackupSaveResult,
  type HostBackupFile,
} from './create';
import { heldAttachment, type HeldZipEntry } from './host-backup';
import { heldBackup } from './held';
import { beginAttachmentReplacement, type AttachmentReplacement } from './attachments';
import { BACKUP_FILE_LIMITS, BackupFileRefusal } from './bounded';
import { endStage, startStage, timed } from './timing';

const ZIP_MEMBERS = {
  meta: 'meta.json',
  backup: 'backup.json',
  manifest: 'usados_files_manifest.json',
  filesPrefix: 'files/usados/',
} as const;

const MIB = 1024 * 1024;

export interface ZipLimits {
  maxEntries: number;
  maxFileBytes: number;
  maxTotalBytes: number;
  /** `backup.json` (see bounded.ts for why). */
  maxMemberBytes: number;
  /** `usados_files_manifest.json`. */
  maxManifestBytes: number;
}

export const DEFAULT_ZIP_LIMITS: ZipLimits = {
  maxEntries: 5000,
  maxFileBytes: 25 * MIB,
  maxTotalBytes: 300 * MIB,
  maxMemberBytes: BACKUP_FILE_LIMITS.maxDocumentBytes,
  maxManifestBytes: BACKUP_FILE_LIMITS.maxManifestBytes,
};

export const ZIP_TEXTS = {
  exportFailed: 'Não foi possível exportar o backup.',
  includeFailed: '[BackupZip] Falha ao incluir arquivo no zip:',
  dialogFailed: '[BackupZip] Falha ao salvar via dialog/fs (desktop).',
  cancelled: 'Operação cancelada.',
  placeFull:
    'Disco cheio: o backup não coube no local escolhido e não foi salvo. Escolha outro local (um pendrive ou outro disco) ou libere espaço e tente de novo.',
  placeProtected:
    'O local escolhido foi removido ou está protegido contra gravação: o backup não foi salvo. Escolha outra pasta ou outro disco e tente de novo.',
  generateFailed: 'Falha ao gerar backup ZIP.',
  noBackup: 'ZIP inválido: backup.json não encontrado.',
  tooManyEntries: (n: number) => `ZIP inválido: muitos anexos no manifest (${n}).`,
  duplicateIds: 'ZIP contém IDs de anexos duplicados no manifesto.',
  missingExpected: (n: number) => `ZIP sem ${n} anexo(s) esperado(s) no manifesto.`,
  openFailed: '[BackupZip] Falha ao abrir ZIP:',
  tooBig: '[BackupZip] Anexo muito grande (ignorando):',
  totalReached: '[BackupZip] Limite total de anexos atingido. Parando restore de anexos.',
  grewTooBig: '[BackupZip] Anexo excedeu limite ao ler (ignorando):',
  totalExceeded: '[BackupZip] Limite total de anexos excedido. Parando restore de anexos.',
  restoreFailed: '[BackupZip] Falha ao restaurar anexo do zip:',
  missingEntries: (n: number) => `ZIP sem ${n} arquivo(s) binário(s) listado(s) no manifesto.`,
  failedEntries: (n: number) => `Falha ao restaurar ${n} anexo(s) do ZIP.`,
  badArchive: 'Arquivo ZIP inválido ou corrompido.',
  notZip: 'O arquivo .zip não é um ZIP ou está incompleto (o índice do fim do arquivo não foi encontrado).',
  truncatedArchive: 'O arquivo ZIP está incompleto: termina antes do fim dos dados (cópia interrompida?).',
  duplicateMember: (name: string) => `ZIP inválido: há mais de um membro chamado ${name}.`,
  memberName: (name: string) => `O membro ${name} do ZIP`,
  crcMismatch: (name: string) => `ZIP corrompido: CRC-32 de ${name} não confere.`,
  notHeld: 'O arquivo ZIP escolhido não está mais aberto.',
  sizeMismatch: (name: string) => `ZIP corrompido: tamanho de ${name} não confere.`,
  unsupported: (name: string) => `ZIP com compressão não suportada em ${name}.`,
} as const;

// ---------------------------------------------------------------------------
// Reading (the host reads the ZIP; the page keeps its directory's names and sizes)

export interface BackupZipContext {
  /** The ZIP's members by name, as its directory declares them. */
  entries: Map<string, HeldZipEntry>;
  manifest: unknown[];
  expectedIds: string[];
  warnings: string[];
}

export interface ZipAttachmentRestoreResult {
  restored: number;
  totalManifest: number;
  totalExpected: number;
  missingFromManifest: string[];
  missingEntries: number;
  failed: number;
  warnings: string[];
}

type BackupZipSaveResult = BackupSaveResult & { filesCount?: number };

function asText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

// ---------------------------------------------------------------------------
// Writing

// ---------------------------------------------------------------------------
// Export

export async function exportBackupZip(useFolder = true): Promise<BackupZipSaveResult> {
  try {
    scheduleSqliteCheckpoint('before-backup-zip');
    return await exportZipOnHost(useFolder);
  } catch (error) {
    return { success: false, method: 'download', error: errorText(error, ZIP_TEXTS.generateFailed) };
  }
}

/** A ZIP saved where the page says: the pinned folder when writable, else the save dialog. */
async function saveZip(
  useFolder: boolean,
  filename: string,
  filesCount: number,
  bytes: () => Promise<Uint8Array>,
  toPicked: (picked: string) => Promise<void>,
): Promise<BackupZipSaveResult> {
  if (useFolder) {
    const folder = await getBackupFolder();
    if (folder.handle && folder.writable) {
      const written = await writeFileToBackupFolder(folder.handle, filename, new Blob([(await bytes()) as BlobPart], { type: 'application/zip' }));
      if (written.success) {
        void rotateBackups(folder.handle, { keepLast: 30, maxAgeDays: 90 }).catch(() => undefined);
        scheduleSqliteCheckpoint('after-backup-zip');
        return { success: true, method: 'folder', filename, filesCount };
      }
    }
  }
  const picked = await pickSavePath({
    filename,
    filters: [{ name: 'Backup Kestrova', extensions: ['zip'] }],
    allowedExtensions: ['zip'],
  });
  if (picked === null) {
    logger.warn(ZIP_TEXTS.dialogFailed);
    return { success: false, method: 'download', error: ZIP_TEXTS.cancelled };
  }
  try {
    await toPicked(picked);
  } catch (error) {
    // Not a cancel: the person chose a place and the file could not be put there.
    logger.warn(ZIP_TEXTS.dialogFailed, error);
    const fault = storageFault(error);
    const text = fault === 'full' ? ZIP_TEXTS.placeFull : fault ? ZIP_TEXTS.placeProtected : errorText(error, ZIP_TEXTS.generateFailed);
    return { success: false, method: 'download', error: text };
  }
  scheduleSqliteCheckpoint('after-backup-zip');
  return { success: true, method: 'download', filename, filesCount };
}

/** The ZIP written by the host into a private temporary file, then placed. */
async function exportZipOnHost(useFolder: boolean): Promise<BackupZipSaveResult> {
  const clientId = getClientId();
  if (!clientId) {
    logger.error(CREATE_TEXTS.noClientId);
    return { success: false, method: 'download', error: ZIP_TEXTS.exportFailed };
  }
  const filename = backupFileName(clientId, 'zip');
  const temp = await temporaryBackupPath(filename);
  try {
    let written: HostBackupFile | null;
    let failure: unknown = null;
    try {
      written = await timed('zip:export', () => writeBackupOnHost('zip', temp, { attachments: true }));
    } catch (error) {
      // The host writes every backup: without it there is none, and nothing was saved.
      logger.error(CREATE_TEXTS.exportFailed, error);
      failure = error;
      written = null;
    }
    if (!written) return { success: false, method: 'download', error: exportFailureText(failure, ZIP_TEXTS.exportFailed) };
    return await saveZip(
      useFolder,
      filename,
      written.files,
      () => fs.readFile(temp),
      (picked) => placeFile(temp, picked),
    );
  } finally {
    await removePath(temp).catch(() => undefined);
  }
}

// ---------------------------------------------------------------------------
// Import

/** An opened ZIP's context: the attachment ids its rows expect, and the manifest's warnings. */
export function zipContext(entries: Map<string, HeldZipEntry>, manifest: unknown[], localPaths: string[]): BackupZipContext {
  const expectedIds = [...new Set(localPaths)];
  const warnings: string[] = [];
  const manifestIds = manifest.map((m) => asText((m as Record<string, unknown> | null)?.id));
  if (new Set(manifestIds).size !== manifestIds.length) warnings.push(ZIP_TEXTS.duplicateIds);
  const present = new Set(manifestIds);
  const missing = expectedIds.filter((id) => !present.has(id));
  if (missing.length > 0) warnings.push(ZIP_TEXTS.missingExpected(missing.length));
  return { entries, manifest, expectedIds, warnings };
}

// Writes a file the host holds are round trips: a few run at once when
// the order cannot change the outcome.
const HELD_WRITES_AT_ONCE = 8;

/**
 * Whether no file of the manifest can reach a limit, whatever the order: the
 * host refuses a member that inflates past its size in the ZIP's directory,
 * so when those sizes (each, and all together with the largest declared
 * one) fit the limits, no file is too large and the total is never reached.
 * An id given twice keeps the later file, so its writes stay in order.
 */
export function fitsAtOnce(ctx: BackupZipContext, limits: ZipLimits): boolean {
  const ids = new Set<string>();
  let sum = 0;
  let largestDeclared = 0;
  for (const raw of ctx.manifest) {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
    const id = asText(item.id);
    if (ids.has(id)) return false;
    ids.add(id);
    const declared = Number(item.sizeBytes);
    if (Number.isFinite(declared) && declared > largestDeclared) largestDeclared = declared;
    const entry = ctx.entries.get(`${ZIP_MEMBERS.filesPrefix}${id}`);
    if (!entry) continue;
    if (!(entry.size >= 0) || entry.size > limits.maxFileBytes) return false;
    sum += entry.size;
  }
  return sum + largestDeclared <= limits.maxTotalBytes;
}

/** Writes the ZIP's attachments after the data restore, within the size limits. */
export async function restoreZipAttachments(ctx: BackupZipContext, limits: ZipLimits = DEFAULT_ZIP_LIMITS): Promise<ZipAttachmentRestoreResult> {
  const present = new Set(ctx.manifest.map((m) => asText((m as Record<string, unknown> | null)?.id)));
  const result: ZipAttachmentRestoreResult = {
    restored: 0,
    totalManifest: ctx.manifest.length,
    totalExpected: ctx.expectedIds.length,
    missingFromManifest: ctx.expectedIds.filter((id) => !present.has(id)),
    missingEntries: 0,
    failed: 0,
    warnings: [],
  };
  if (ctx.manifest.length === 0 && ctx.expectedIds.length === 0) {
    result.warnings = [...ctx.warnings];
    return result;
  }
  const startedAt = startStage();
  const held = heldBackup(ctx);
  // Into a new folder (the current files copied in first) swapped in whole
  // at the end: a stop part-way leaves the files as they were.
  let batch: AttachmentReplacement | null = null;
  let opening: unknown = null;
  try {
    batch = await beginAttachmentReplacement(getClientId(), { keepExisting: true });
  } catch (error) {
    opening = error;
  }
  let total = 0;
  // One manifest item; false when no later file may be written (the total reached).
  const restoreOne = async (raw: unknown): Promise<boolean> => {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
    const id = asText(item.id);
    try {
      if (!id || id.includes('..') || id.includes('/') || id.includes('\\')) return true;
      const declared = Number(item.sizeBytes);
      if (Number.isFinite(declared) && declared > limits.maxFileBytes) {
        logger.warn(ZIP_TEXTS.tooBig, id, declared);
        return true;
      }
      if (Number.isFinite(declared) && declared > 0 && total + declared > limits.maxTotalBytes) {
        logger.warn(ZIP_TEXTS.totalReached);
        return false;
      }
      const entry = ctx.entries.get(`${ZIP_MEMBERS.filesPrefix}${id}`);
      if (!entry) {
        result.missingEntries += 1;
        return true;
      }
      // The host reads the member from the file it holds and writes it
      // into the new folder itself (or hands the bytes over).
      if (!held) throw new Error(ZIP_TEXTS.notHeld);
      const target = batch?.pathOf ? await batch.pathOf(id).catch(() => null) : null;
      const got = await heldAttachment(
        held,
        { zip: entry.name, limit: limits.maxFileBytes, budget: limits.maxTotalBytes - total },
        target,
        base64ToBytes,
      );
      if (!got.ok && got.refused === 'too-large') {
        logger.warn(ZIP_TEXTS.grewTooBig, id, got.declared);
        return true;
      }
      if (!got.ok && got.refused === 'over-budget') {
        logger.warn(ZIP_TEXTS.totalExceeded);
        return false;
      }
      if (!got.ok) throw new BackupFileRefusal(got.refused, 'zip');
      total += got.size;
      if (!batch) throw opening;
      if (!target) await batch.write(id, got.bytes!, asText(item.mimeType) || 'application/octet-stream');
      result.restored += 1;
    } catch (error) {
      result.failed += 1;
      logger.warn(ZIP_TEXTS.restoreFailed, id, error);
    }
    return true;
  };
  if (held && fitsAtOnce(ctx, limits)) {
    let next = 0;
    let stop = false;
    const worker = async () => {
      while (!stop && next < ctx.manifest.length) {
        if (!(await restoreOne(ctx.manifest[next++]))) stop = true;
      }
    };
    await Promise.all(Array.from({ length: Math.min(HELD_WRITES_AT_ONCE, ctx.manifest.length) }, worker));
  } else {
    for (const raw of ctx.manifest) {
      if (!(await restoreOne(raw))) break;
    }
  }
  if (batch) {
    try {
      await batch.commit();
    } catch (error) {
      logger.warn(ZIP_TEXTS.restoreFailed, '*', error);
      result.failed += result.restored;
      result.restored = 0;
    }
  }
  result.warnings = [...ctx.warnings];
  if (result.missingEntries > 0) result.warnings.push(ZIP_TEXTS.missingEntries(result.missingEntries));
  if (result.failed > 0) result.warnings.push(ZIP_TEXTS.failedEntries(result.failed));
  endStage('restore:zip-attachments', startedAt);
  return result;
}
