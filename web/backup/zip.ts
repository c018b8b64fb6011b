// The backup ZIP: `meta.json`, `backup.json` (the document without embedded
// attachments), each attachment under `files/usados/<id>` and their manifest.
//
// Reading never trusts the archive: the central directory gives each
// member's declared size and CRC-32, members are inflated in small chunks
// with the output counted as it grows (a member stops past its limit or past
// its declared size, so a ZIP bomb never inflates whole), and every member's
// CRC-32 is checked before its bytes are used.
import { getClientId, removePath, scheduleSqliteCheckpoint, storageFault } from '../data';
import { logger } from '../diagnostics';
import { base64ToBytes, errorText, fs } from '../platform';
import { backupFileName, parseBackupText, validateBackup } from './format';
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
import { heldAttachment, isHostUnavailable } from './host-backup';
import { heldBackup } from './held';
import { beginAttachmentReplacement, localAttachmentRows, type AttachmentReplacement } from './attachments';
import { BACKUP_FILE_LIMITS, BOUNDED_TEXTS, BackupFileRefusal, bytesSink, crc32, inflateBounded, textSink } from './bounded';
import { endStage, startStage, timed } from './timing';
import type { BackupDocument } from './types';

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
  memberTooBig: (name: string) => `ZIP inválido: ${name} maior que o permitido.`,
  sizeMismatch: (name: string) => `ZIP corrompido: tamanho de ${name} não confere.`,
  unsupported: (name: string) => `ZIP com compressão não suportada em ${name}.`,
} as const;

// ---------------------------------------------------------------------------
// Reading

interface ZipEntry {
  name: string;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

interface OpenedZip {
  bytes: Uint8Array;
  entries: Map<string, ZipEntry>;
}

class MemberTooBig extends Error {
  constructor(
    readonly member: string,
    readonly bytesRead: number,
  ) {
    super(ZIP_TEXTS.memberTooBig(member));
  }
}

export { crc32 };

/**
 * Reads the central directory; refuses what is not a whole ZIP, and a ZIP
 * that names one member twice (which of the two a reader takes is anyone's
 * guess, so the file is not a backup this program wrote).
 */
export function parseZip(bytes: Uint8Array): OpenedZip {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let eocd = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i -= 1) {
    if (view.getUint32(i, true) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) throw new BackupFileRefusal(ZIP_TEXTS.notZip, 'zip');
  const count = view.getUint16(eocd + 10, true);
  let at = view.getUint32(eocd + 16, true);
  const entries = new Map<string, ZipEntry>();
  const decoder = new TextDecoder();
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new BackupFileRefusal(ZIP_TEXTS.badArchive, 'zip');
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (entries.has(name)) throw new BackupFileRefusal(ZIP_TEXTS.duplicateMember(name), 'zip');
    entries.set(name, {
      name,
      method: view.getUint16(at + 10, true),
      crc32: view.getUint32(at + 16, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localOffset: view.getUint32(at + 42, true),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return { bytes, entries };
}

/**
 * Streams one member into `sink`, inflated in small steps with its output
 * counted (bounded.ts): a member declared past `limit` is refused before any
 * work (MemberTooBig); one that inflates past its declared size stops there
 * with a size refusal; a wrong CRC-32 refuses at the end.
 */
export function streamZipMember(zip: OpenedZip, entry: ZipEntry, limit: number, sink: (chunk: Uint8Array) => void): void {
  const { bytes } = zip;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) throw new BackupFileRefusal(ZIP_TEXTS.badArchive, 'zip');
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const end = start + entry.compressedSize;
  if (end > bytes.length) throw new BackupFileRefusal(ZIP_TEXTS.truncatedArchive, 'truncated');
  if (entry.size > limit) throw new MemberTooBig(entry.name, entry.size);
  const what = ZIP_TEXTS.memberName(entry.name);
  const raw = bytes.subarray(start, end);
  let result: { length: number; crc: number };
  if (entry.method === 0) {
    if (raw.length !== entry.size) throw new BackupFileRefusal(ZIP_TEXTS.sizeMismatch(entry.name), 'size');
    const copy = raw.slice();
    sink(copy);
    result = { length: copy.length, crc: crc32(copy) };
  } else if (entry.method === 8) {
    try {
      result = inflateBounded(raw, 'deflate', entry.size, sink, what);
    } catch (error) {
      if (error instanceof BackupFileRefusal && error.kind === 'too-large') {
        throw new BackupFileRefusal(ZIP_TEXTS.sizeMismatch(entry.name), 'size');
      }
      throw error;
    }
  } else {
    throw new BackupFileRefusal(ZIP_TEXTS.unsupported(entry.name), 'zip');
  }
  if (result.length !== entry.size) throw new BackupFileRefusal(ZIP_TEXTS.sizeMismatch(entry.name), 'size');
  if (result.crc !== entry.crc32) throw new BackupFileRefusal(ZIP_TEXTS.crcMismatch(entry.name), 'crc');
}

/** One member's bytes (an attachment), within `limit`. */
export function readZipMember(zip: OpenedZip, entry: ZipEntry, limit: number): Uint8Array {
  const out = bytesSink();
  streamZipMember(zip, entry, limit, out.sink);
  return out.bytes();
}

/** One member's UTF-8 text, decoded as it inflates; a member declared past `limit` is refused as too large. */
function readZipMemberText(zip: OpenedZip, entry: ZipEntry, limit: number): string {
  const out = textSink(true);
  try {
    streamZipMember(zip, entry, limit, out.sink);
    return out.text();
  } catch (error) {
    if (error instanceof MemberTooBig) {
      throw new BackupFileRefusal(BOUNDED_TEXTS.tooLarge(ZIP_TEXTS.memberName(entry.name), limit), 'too-large');
    }
    if (error instanceof TypeError) throw new BackupFileRefusal(BOUNDED_TEXTS.notBackup, 'not-backup');
    throw error;
  }
}

export interface BackupZipContext {
  zip: OpenedZip;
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
    try {
      return await exportZipOnHost(useFolder);
    } catch (error) {
      // The host writes every backup: without it there is none, and nothing was saved.
      if (!isHostUnavailable(error)) throw error;
      logger.error(CREATE_TEXTS.exportFailed, error);
      return { success: false, method: 'download', error: ZIP_TEXTS.exportFailed };
    }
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
      if (isHostUnavailable(error)) throw error;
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

interface ZipFileLike {
  arrayBuffer(): Promise<ArrayBuffer>;
}

type BackupZipOpen = { ok: true; backup: BackupDocument; ctx: BackupZipContext } | { ok: false; reason: string };

export async function openBackupZip(
  file: ZipFileLike,
  limits: ZipLimits = DEFAULT_ZIP_LIMITS,
): Promise<{ backup: BackupDocument; ctx: BackupZipContext } | null> {
  const opened = await openBackupZipFile(file, limits);
  return opened.ok ? { backup: opened.backup, ctx: opened.ctx } : null;
}

/** An opened ZIP's context: the attachment ids its rows expect, and the manifest's warnings. */
export function zipContext(zip: OpenedZip, manifest: unknown[], localPaths: string[]): BackupZipContext {
  const expectedIds = [...new Set(localPaths)];
  const warnings: string[] = [];
  const manifestIds = manifest.map((m) => asText((m as Record<string, unknown> | null)?.id));
  if (new Set(manifestIds).size !== manifestIds.length) warnings.push(ZIP_TEXTS.duplicateIds);
  const present = new Set(manifestIds);
  const missing = expectedIds.filter((id) => !present.has(id));
  if (missing.length > 0) warnings.push(ZIP_TEXTS.missingExpected(missing.length));
  return { zip, manifest, expectedIds, warnings };
}

/** `openBackupZip` with the reason of a refusal, in words for the person who picked the file. */
export async function openBackupZipFile(file: ZipFileLike, limits: ZipLimits = DEFAULT_ZIP_LIMITS): Promise<BackupZipOpen> {
  try {
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      throw new BackupFileRefusal(BOUNDED_TEXTS.unreadable, 'unreadable');
    }
    const zip = parseZip(bytes);
    const entry = zip.entries.get(ZIP_MEMBERS.backup);
    if (!entry) throw new Error(ZIP_TEXTS.noBackup);
    const backup = parseBackupText(readZipMemberText(zip, entry, limits.maxMemberBytes)) as unknown as BackupDocument;
    let manifest: unknown[] = [];
    const manifestEntry = zip.entries.get(ZIP_MEMBERS.manifest);
    if (manifestEntry) {
      try {
        const parsed = JSON.parse(readZipMemberText(zip, manifestEntry, limits.maxManifestBytes));
        manifest = Array.isArray(parsed) ? parsed : [];
      } catch {
        manifest = [];
      }
    }
    if (manifest.length > limits.maxEntries) throw new Error(ZIP_TEXTS.tooManyEntries(manifest.length));
    const validation = validateBackup(backup);
    if (!validation.valid) throw new Error(validation.error);
    const paths = localAttachmentRows(backup.data.usadosArquivos).map((row) => row.path);
    return { ok: true, backup, ctx: zipContext(zip, manifest, paths) };
  } catch (error) {
    logger.error(ZIP_TEXTS.openFailed, error);
    return { ok: false, reason: errorText(error, ZIP_TEXTS.badArchive) };
  }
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
    const entry = ctx.zip.entries.get(`${ZIP_MEMBERS.filesPrefix}${id}`);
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
      const entry = ctx.zip.entries.get(`${ZIP_MEMBERS.filesPrefix}${id}`);
      if (!entry) {
        result.missingEntries += 1;
        return true;
      }
      if (held) {
        // The host reads the member from the file it holds and writes it
        // into the new folder itself (or hands the bytes over).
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
        return true;
      }
      let bytes: Uint8Array;
      try {
        bytes = readZipMember(ctx.zip, entry, limits.maxFileBytes);
      } catch (error) {
        if (error instanceof MemberTooBig) {
          logger.warn(ZIP_TEXTS.grewTooBig, id, error.bytesRead);
          return true;
        }
        throw error;
      }
      total += bytes.length;
      if (total > limits.maxTotalBytes) {
        logger.warn(ZIP_TEXTS.totalExceeded);
        return false;
      }
      if (!batch) throw opening;
      await batch.write(id, bytes, asText(item.mimeType) || 'application/octet-stream');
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
