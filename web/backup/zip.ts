// The backup ZIP: `meta.json`, `backup.json` (the document without embedded
// attachments), each attachment under `files/usados/<id>` and their manifest.
//
// Reading never trusts the archive: the central directory gives each
// member's declared size and CRC-32, members are inflated in small chunks
// with the output counted as it grows (a member stops past its limit or past
// its declared size, so a ZIP bomb never inflates whole), and every member's
// CRC-32 is checked before its bytes are used.
import { Inflate, zipSync } from 'fflate';
import { getClientId, scheduleSqliteCheckpoint } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';
import { backupFileName, validateBackup } from './format';
import { trySaveBlobWithDialog } from './file-save';
import { getBackupFolder, rotateBackups, writeFileToBackupFolder } from './backup-folder';
import { exportBackup, type BackupSaveResult } from './create';
import { beginAttachmentReplacement, localAttachmentRows, readAttachment, type AttachmentReplacement } from './attachments';
import { endStage, startStage, timed, timedSync } from './timing';
import type { BackupDocument } from './types';

export const ZIP_MEMBERS = {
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
  /** Any member other than an attachment (backup.json, the manifest). */
  maxMemberBytes: number;
}

export const DEFAULT_ZIP_LIMITS: ZipLimits = {
  maxEntries: 5000,
  maxFileBytes: 25 * MIB,
  maxTotalBytes: 300 * MIB,
  maxMemberBytes: 1024 * MIB,
};

export const ZIP_TEXTS = {
  exportFailed: 'Não foi possível exportar o backup.',
  includeFailed: '[BackupZip] Falha ao incluir arquivo no zip:',
  dialogFailed: '[BackupZip] Falha ao salvar via dialog/fs (desktop).',
  cancelled: 'Operação cancelada.',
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
  crcMismatch: (name: string) => `ZIP corrompido: CRC-32 de ${name} não confere.`,
  memberTooBig: (name: string) => `ZIP inválido: ${name} maior que o permitido.`,
  sizeMismatch: (name: string) => `ZIP corrompido: tamanho de ${name} não confere.`,
  unsupported: (name: string) => `ZIP com compressão não suportada em ${name}.`,
} as const;

// ---------------------------------------------------------------------------
// Reading

export interface ZipEntry {
  name: string;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

export interface OpenedZip {
  bytes: Uint8Array;
  entries: Map<string, ZipEntry>;
}

class MemberTooBig extends Error {
  constructor(readonly member: string, readonly bytesRead: number) {
    super(ZIP_TEXTS.memberTooBig(member));
  }
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crcUpdate(crc: number, chunk: Uint8Array): number {
  let c = crc;
  for (let i = 0; i < chunk.length; i += 1) c = CRC_TABLE[(c ^ chunk[i]) & 0xff] ^ (c >>> 8);
  return c;
}

export function crc32(bytes: Uint8Array): number {
  return (crcUpdate(0xffffffff, bytes) ^ 0xffffffff) >>> 0;
}

/** Reads the central directory; rejects what is not a whole ZIP. */
export function parseZip(bytes: Uint8Array): OpenedZip {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let eocd = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i -= 1) {
    if (view.getUint32(i, true) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) throw new Error(ZIP_TEXTS.badArchive);
  const count = view.getUint16(eocd + 10, true);
  let at = view.getUint32(eocd + 16, true);
  const entries = new Map<string, ZipEntry>();
  const decoder = new TextDecoder();
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error(ZIP_TEXTS.badArchive);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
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

const INPUT_CHUNK = 16 * 1024;

/**
 * One member's bytes, inflated in chunks with its output counted: past
 * `limit` (or its declared size) it stops with MemberTooBig; a wrong CRC-32
 * or length rejects.
 */
export function readZipMember(zip: OpenedZip, entry: ZipEntry, limit: number): Uint8Array {
  const { bytes } = zip;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) throw new Error(ZIP_TEXTS.badArchive);
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const end = start + entry.compressedSize;
  if (end > bytes.length) throw new Error(ZIP_TEXTS.badArchive);
  const cap = Math.min(limit, entry.size);
  if (entry.size > limit) throw new MemberTooBig(entry.name, entry.size);
  const chunks: Uint8Array[] = [];
  let total = 0;
  let crc = 0xffffffff;
  const take = (chunk: Uint8Array) => {
    total += chunk.length;
    if (total > cap) {
      throw total > limit ? new MemberTooBig(entry.name, total) : new Error(ZIP_TEXTS.sizeMismatch(entry.name));
    }
    crc = crcUpdate(crc, chunk);
    chunks.push(chunk);
  };
  const raw = bytes.subarray(start, end);
  if (entry.method === 0) {
    take(raw.slice());
  } else if (entry.method === 8) {
    const inflate = new Inflate((chunk) => take(chunk));
    if (raw.length === 0) inflate.push(new Uint8Array(0), true);
    for (let i = 0; i < raw.length; i += INPUT_CHUNK) {
      inflate.push(raw.subarray(i, Math.min(raw.length, i + INPUT_CHUNK)), i + INPUT_CHUNK >= raw.length);
    }
  } else {
    throw new Error(ZIP_TEXTS.unsupported(entry.name));
  }
  if (total !== entry.size) throw new Error(ZIP_TEXTS.sizeMismatch(entry.name));
  if (((crc ^ 0xffffffff) >>> 0) !== entry.crc32) throw new Error(ZIP_TEXTS.crcMismatch(entry.name));
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Types

export interface ZipManifestEntry {
  id: string;
  usadoId: string;
  kind: string;
  originalName: string;
  mimeType: string;
  sizeBytes: number;
  created_at: string;
  storeId: string;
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

export type BackupZipSaveResult = BackupSaveResult & { filesCount?: number };

function asText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

// ---------------------------------------------------------------------------
// Export

export async function exportBackupZip(useFolder = true): Promise<BackupZipSaveResult> {
  try {
    scheduleSqliteCheckpoint('before-backup-zip');
    const document = await timed('zip:export', () => exportBackup({ includeOfflineFilesBase64: false }));
    if (!document) return { success: false, method: 'download', error: ZIP_TEXTS.exportFailed };
    const building = startStage();
    const encoder = new TextEncoder();
    const meta: Record<string, unknown> = {
      app: 'kestrova-pdv',
      version: document.version,
      exportedAt: document.exportedAt,
      clientId: document.clientId,
    };
    if (document.storeId) meta.storeId = document.storeId;
    const members: Record<string, Uint8Array> = {
      [ZIP_MEMBERS.meta]: encoder.encode(JSON.stringify(meta, null, 2)),
      [ZIP_MEMBERS.backup]: encoder.encode(JSON.stringify(document, null, 2)),
    };
    const rows = localAttachmentRows(document.data.usadosArquivos);
    let filesCount = 0;
    if (rows.length > 0) {
      // Reads are round trips to the host: a few at once, members and
      // manifest in the rows' order.
      const read: Array<Uint8Array | null> = new Array(rows.length).fill(null);
      let next = 0;
      const worker = async () => {
        while (next < rows.length) {
          const at = next++;
          const id = rows[at].path;
          try {
            read[at] = await readAttachment(id, asText(rows[at].mimeType) || 'application/octet-stream');
          } catch (error) {
            logger.warn(ZIP_TEXTS.includeFailed, id, error);
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(8, rows.length) }, worker));
      const manifest: ZipManifestEntry[] = [];
      rows.forEach((row, at) => {
        const bytes = read[at];
        if (!bytes) return;
        const id = row.path;
        members[`${ZIP_MEMBERS.filesPrefix}${id}`] = bytes;
        manifest.push({
          id,
          usadoId: asText(row.usadoId),
          kind: asText(row.kind) || 'document',
          originalName: asText(row.originalName),
          mimeType: asText(row.mimeType) || 'application/octet-stream',
          sizeBytes: bytes.length,
          created_at: asText(row.created_at),
          storeId: asText(row.storeId),
        });
        filesCount += 1;
      });
      members[ZIP_MEMBERS.manifest] = encoder.encode(JSON.stringify(manifest, null, 2));
    }
    const archive = timedSync('zip:deflate', () => zipSync(members, { level: 6 }));
    endStage('zip:build', building);
    const filename = backupFileName(document.clientId, 'zip');
    if (useFolder) {
      const folder = await getBackupFolder();
      if (folder.handle && folder.writable) {
        const written = await writeFileToBackupFolder(folder.handle, filename, new Blob([archive], { type: 'application/zip' }));
        if (written.success) {
          void rotateBackups(folder.handle, { keepLast: 30, maxAgeDays: 90 }).catch(() => undefined);
          scheduleSqliteCheckpoint('after-backup-zip');
          return { success: true, method: 'folder', filename, filesCount };
        }
      }
    }
    const saved = await trySaveBlobWithDialog(archive, {
      filename,
      filters: [{ name: 'Backup Kestrova', extensions: ['zip'] }],
      allowedExtensions: ['zip'],
    });
    if (!saved) {
      logger.warn(ZIP_TEXTS.dialogFailed);
      return { success: false, method: 'download', error: ZIP_TEXTS.cancelled };
    }
    scheduleSqliteCheckpoint('after-backup-zip');
    return { success: true, method: 'download', filename, filesCount };
  } catch (error) {
    return { success: false, method: 'download', error: errorText(error, ZIP_TEXTS.generateFailed) };
  }
}

// ---------------------------------------------------------------------------
// Import

export interface ZipFileLike {
  arrayBuffer(): Promise<ArrayBuffer>;
}

export async function openBackupZip(
  file: ZipFileLike,
  limits: ZipLimits = DEFAULT_ZIP_LIMITS,
): Promise<{ backup: BackupDocument; ctx: BackupZipContext } | null> {
  try {
    const zip = parseZip(new Uint8Array(await file.arrayBuffer()));
    const entry = zip.entries.get(ZIP_MEMBERS.backup);
    if (!entry) throw new Error(ZIP_TEXTS.noBackup);
    const decoder = new TextDecoder('utf-8', { fatal: true });
    const backup = JSON.parse(decoder.decode(readZipMember(zip, entry, limits.maxMemberBytes))) as BackupDocument;
    let manifest: unknown[] = [];
    const manifestEntry = zip.entries.get(ZIP_MEMBERS.manifest);
    if (manifestEntry) {
      try {
        const parsed = JSON.parse(decoder.decode(readZipMember(zip, manifestEntry, limits.maxMemberBytes)));
        manifest = Array.isArray(parsed) ? parsed : [];
      } catch {
        manifest = [];
      }
    }
    if (manifest.length > limits.maxEntries) throw new Error(ZIP_TEXTS.tooManyEntries(manifest.length));
    const validation = validateBackup(backup);
    if (!validation.valid) throw new Error(validation.error);
    const expectedIds = [...new Set(localAttachmentRows(backup.data.usadosArquivos).map((row) => row.path))];
    const warnings: string[] = [];
    const manifestIds = manifest.map((m) => asText((m as Record<string, unknown> | null)?.id));
    if (new Set(manifestIds).size !== manifestIds.length) warnings.push(ZIP_TEXTS.duplicateIds);
    const present = new Set(manifestIds);
    const missing = expectedIds.filter((id) => !present.has(id));
    if (missing.length > 0) warnings.push(ZIP_TEXTS.missingExpected(missing.length));
    return { backup, ctx: { zip, manifest, expectedIds, warnings } };
  } catch (error) {
    logger.error(ZIP_TEXTS.openFailed, error);
    return null;
  }
}

/** Writes the ZIP's attachments after the data restore, within the size limits. */
export async function restoreZipAttachments(
  ctx: BackupZipContext,
  limits: ZipLimits = DEFAULT_ZIP_LIMITS,
): Promise<ZipAttachmentRestoreResult> {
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
  for (const raw of ctx.manifest) {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
    const id = asText(item.id);
    try {
      if (!id || id.includes('..') || id.includes('/') || id.includes('\\')) continue;
      const declared = Number(item.sizeBytes);
      if (Number.isFinite(declared) && declared > limits.maxFileBytes) {
        logger.warn(ZIP_TEXTS.tooBig, id, declared);
        continue;
      }
      if (Number.isFinite(declared) && declared > 0 && total + declared > limits.maxTotalBytes) {
        logger.warn(ZIP_TEXTS.totalReached);
        break;
      }
      const entry = ctx.zip.entries.get(`${ZIP_MEMBERS.filesPrefix}${id}`);
      if (!entry) {
        result.missingEntries += 1;
        continue;
      }
      let bytes: Uint8Array;
      try {
        bytes = readZipMember(ctx.zip, entry, limits.maxFileBytes);
      } catch (error) {
        if (error instanceof MemberTooBig) {
          logger.warn(ZIP_TEXTS.grewTooBig, id, error.bytesRead);
          continue;
        }
        throw error;
      }
      total += bytes.length;
      if (total > limits.maxTotalBytes) {
        logger.warn(ZIP_TEXTS.totalExceeded);
        break;
      }
      if (!batch) throw opening;
      await batch.write(id, bytes, asText(item.mimeType) || 'application/octet-stream');
      result.restored += 1;
    } catch (error) {
      result.failed += 1;
      logger.warn(ZIP_TEXTS.restoreFailed, id, error);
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
  return result;
}
