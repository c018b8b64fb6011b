// Opening the file picked for a restore, whatever its kind (.zip, .json.gz,
// .json), with the reason of a refusal for the page to show after its
// lead-in: "Erro ao carregar arquivo de backup: <why>".
//
// The host opens it where it can (its bytes cross the bridge once; the
// records stay on the host for the restore, the page gets a view of the
// document); the page opens it itself where the host cannot read it exactly
// as JSON.parse does. Both refuse the same files for the same reasons.
import { logger } from '../diagnostics';
import { bytesToBase64, errorText } from '../platform';
import { BOUNDED_TEXTS, BackupFileRefusal, documentCap } from './bounded';
import { FORMAT_TEXTS, isGzipFile, isGzipSupported, readBackupFile, validateBackup, type BackupFileLike } from './format';
import { markHeld } from './held';
import { isHostUnavailable, openOnHost, type HostRefusal } from './host-backup';
import { DEFAULT_ZIP_LIMITS, ZIP_TEXTS, openBackupZipFile, parseZip, zipContext, type BackupZipContext, type ZipLimits } from './zip';
import { timed } from './timing';
import type { BackupDocument } from './types';

const OPEN_FILE_TEXTS = {
  loadFailed: 'Erro ao carregar arquivo de backup',
  refused: (reason: string) => `Erro ao carregar arquivo de backup: ${reason}`,
  hostFailed: '[Backup] Leitura do arquivo pelo sistema falhou; lendo pela página:',
} as const;

export type BackupFileOpen = { ok: true; backup: BackupDocument; ctx: BackupZipContext | null } | { ok: false; message: string };

type Kind = 'zip' | 'gzip' | 'plain';

/** The page's words for the host's refusal of a file of this kind. */
function refusalReason(refusal: HostRefusal, kind: Kind, cap: number): BackupFileRefusal {
  const member = refusal.member;
  const what = kind === 'zip' ? ZIP_TEXTS.memberName(member) : kind === 'gzip' ? BOUNDED_TEXTS.gzipDocument : BOUNDED_TEXTS.plainDocument;
  const refuse = (reason: string, type: BackupFileRefusal['kind']) => new BackupFileRefusal(reason, type);
  switch (refusal.kind) {
    case 'not-zip':
      return refuse(ZIP_TEXTS.notZip, 'zip');
    case 'bad-zip':
      return refuse(ZIP_TEXTS.badArchive, 'zip');
    case 'duplicate-member':
      return refuse(ZIP_TEXTS.duplicateMember(member), 'zip');
    case 'no-backup':
      return refuse(ZIP_TEXTS.noBackup, 'zip');
    case 'zip-truncated':
      return refuse(ZIP_TEXTS.truncatedArchive, 'truncated');
    case 'unsupported':
      return refuse(ZIP_TEXTS.unsupported(member), 'zip');
    case 'not-gzip':
      return refuse(BOUNDED_TEXTS.notGzip, 'not-backup');
    case 'not-backup':
      return refuse(BOUNDED_TEXTS.notBackup, 'not-backup');
    case 'too-large':
      return refuse(BOUNDED_TEXTS.tooLarge(what, cap), 'too-large');
    case 'truncated':
      return refuse(BOUNDED_TEXTS.truncated(what), 'truncated');
    case 'damaged':
      return refuse(BOUNDED_TEXTS.damaged(what), 'damaged');
    case 'crc':
      return refuse(kind === 'zip' ? ZIP_TEXTS.crcMismatch(member) : BOUNDED_TEXTS.crcMismatch(what), 'crc');
    case 'size':
      return refuse(kind === 'zip' ? ZIP_TEXTS.sizeMismatch(member) : BOUNDED_TEXTS.sizeMismatch(what), 'size');
    default:
      return refuse(BOUNDED_TEXTS.unreadable, 'unreadable');
  }
}

/** The file opened by the host; HostCannot when the page must open it. */
async function openWithHost(file: BackupFileLike, kind: Kind, limits: ZipLimits): Promise<BackupFileOpen> {
  const cap = limits.maxMemberBytes;
  const fail = (error: unknown): BackupFileOpen => {
    if (kind === 'zip') logger.error(ZIP_TEXTS.openFailed, error);
    else if (!(error instanceof BackupFileRefusal) || error.kind !== 'not-backup') logger.error(FORMAT_TEXTS.loadFailed, error);
    const reason =
      error instanceof BackupFileRefusal ? error.reason : errorText(error, kind === 'zip' ? ZIP_TEXTS.badArchive : BOUNDED_TEXTS.unreadable);
    return { ok: false, message: OPEN_FILE_TEXTS.refused(reason) };
  };
  // A plain file is its own text: one past the cap is refused unread.
  if (kind === 'plain' && typeof file.size === 'number' && file.size > cap) {
    return fail(new BackupFileRefusal(BOUNDED_TEXTS.tooLarge(BOUNDED_TEXTS.plainDocument, cap), 'too-large'));
  }
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return fail(new BackupFileRefusal(BOUNDED_TEXTS.unreadable, 'unreadable'));
  }
  const opened = await openOnHost(bytes, kind, { maxDocument: cap, maxManifest: limits.maxManifestBytes }, bytesToBase64);
  if (!opened.ok) return fail(refusalReason(opened.refusal, kind, cap));
  const view = opened.view;
  if (kind !== 'zip') return { ok: true, backup: view, ctx: null };
  const manifest = Array.isArray(opened.held.manifest) ? (opened.held.manifest as unknown[]) : [];
  if (manifest.length > limits.maxEntries) return fail(new Error(ZIP_TEXTS.tooManyEntries(manifest.length)));
  const validation = validateBackup(view);
  if (!validation.valid) return fail(new Error(validation.error));
  const ctx = zipContext(parseZip(bytes), manifest, opened.held.localPaths);
  markHeld(ctx, opened.held);
  return { ok: true, backup: view, ctx };
}

/** `limits.maxMemberBytes` also bounds a `.json` or `.json.gz` document. */
export async function openBackupFile(file: BackupFileLike, limits: ZipLimits = DEFAULT_ZIP_LIMITS): Promise<BackupFileOpen> {
  const zip = file.name.toLowerCase().endsWith('.zip');
  const kind: Kind = zip ? 'zip' : isGzipFile(file) && isGzipSupported() ? 'gzip' : 'plain';
  // A bomb is told by how far it inflates past its own size, not by a
  // history size: any document the program writes opens again.
  limits = { ...limits, maxMemberBytes: documentCap(file.size ?? 0, kind !== 'plain', limits.maxMemberBytes) };
  try {
    return await timed('load', () => openWithHost(file, kind, limits));
  } catch (error) {
    if (!isHostUnavailable(error)) logger.warn(OPEN_FILE_TEXTS.hostFailed, error);
  }
  if (zip) {
    const opened = await openBackupZipFile(file, limits);
    return opened.ok ? { ok: true, backup: opened.backup, ctx: opened.ctx } : { ok: false, message: OPEN_FILE_TEXTS.refused(opened.reason) };
  }
  const read = await readBackupFile(file, limits.maxMemberBytes);
  return read.ok
    ? { ok: true, backup: read.document as unknown as BackupDocument, ctx: null }
    : { ok: false, message: OPEN_FILE_TEXTS.refused(read.reason) };
}
