// Opening the file picked for a restore, whatever its kind (.zip, .json.gz,
// .json), with the reason of a refusal for the page to show after its
// lead-in: "Erro ao carregar arquivo de backup: <why>".
//
// The host reads the file the user chose in its chooser (the page holds a
// token for it, never its bytes nor its path), checks and parses it and
// keeps its records for the restore; the page gets a view of the document.
import { logger } from '../diagnostics';
import { errorText } from '../platform';
import { BOUNDED_TEXTS, BackupFileRefusal, documentCap } from './bounded';
import { FORMAT_TEXTS, validateBackup } from './format';
import { markHeld } from './held';
import { openOnHost, type HostRefusal, type PickedBackupFile } from './host-backup';
import { DEFAULT_ZIP_LIMITS, ZIP_TEXTS, zipContext, type BackupZipContext, type ZipLimits } from './zip';
import { timed } from './timing';
import type { BackupDocument } from './types';

/** The deepest nesting the reader follows; the export refuses a record past it. */
const MAX_BACKUP_DEPTH = 512;

const OPEN_FILE_TEXTS = {
  refused: (reason: string) => `Erro ao carregar arquivo de backup: ${reason}`,
  tooDeep: (what: string) =>
    `${what} tem dados aninhados em mais de ${MAX_BACKUP_DEPTH} níveis, mais do que qualquer backup gerado pelo sistema: ` +
    'não é um backup que possa ser restaurado.',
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
    case 'too-deep':
      return refuse(OPEN_FILE_TEXTS.tooDeep(what), 'not-backup');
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

/** The kind of a picked file, by its name as the save dialogs name them (".GZ" is read as text). */
function kindOf(name: string): Kind {
  return name.toLowerCase().endsWith('.zip') ? 'zip' : name.endsWith('.gz') ? 'gzip' : 'plain';
}

async function openWithHost(picked: PickedBackupFile, kind: Kind, limits: ZipLimits): Promise<BackupFileOpen> {
  const cap = limits.maxMemberBytes;
  const fail = (error: unknown): BackupFileOpen => {
    if (kind === 'zip') logger.error(ZIP_TEXTS.openFailed, error);
    else if (!(error instanceof BackupFileRefusal) || error.kind !== 'not-backup') logger.error(FORMAT_TEXTS.loadFailed, error);
    const reason =
      error instanceof BackupFileRefusal ? error.reason : errorText(error, kind === 'zip' ? ZIP_TEXTS.badArchive : BOUNDED_TEXTS.unreadable);
    return { ok: false, message: OPEN_FILE_TEXTS.refused(reason) };
  };
  let opened: Awaited<ReturnType<typeof openOnHost>>;
  try {
    opened = await openOnHost(picked, kind, { maxDocument: cap, maxManifest: limits.maxManifestBytes });
  } catch (error) {
    // The file went away or cannot be read since it was chosen.
    logger.error(FORMAT_TEXTS.loadFailed, error);
    return { ok: false, message: OPEN_FILE_TEXTS.refused(BOUNDED_TEXTS.unreadable) };
  }
  if (!opened.ok) return fail(refusalReason(opened.refusal, kind, cap));
  const view = opened.view;
  if (kind !== 'zip') return { ok: true, backup: view, ctx: null };
  const manifest = Array.isArray(opened.held.manifest) ? (opened.held.manifest as unknown[]) : [];
  if (manifest.length > limits.maxEntries) return fail(new Error(ZIP_TEXTS.tooManyEntries(manifest.length)));
  const validation = validateBackup(view);
  if (!validation.valid) return fail(new Error(validation.error));
  const ctx = zipContext(new Map(opened.entries.map((e) => [e.name, e])), manifest, opened.held.localPaths);
  markHeld(ctx, opened.held);
  return { ok: true, backup: view, ctx };
}

/** `limits.maxMemberBytes` also bounds a `.json` or `.json.gz` document. */
export function openBackupFile(picked: PickedBackupFile, limits: ZipLimits = DEFAULT_ZIP_LIMITS): Promise<BackupFileOpen> {
  const kind = kindOf(picked.name);
  // A bomb is told by how far it inflates past its own size, not by a
  // history size: any document the program writes opens again.
  limits = { ...limits, maxMemberBytes: documentCap(picked.size, kind !== 'plain', limits.maxMemberBytes) };
  return timed('load', () => openWithHost(picked, kind, limits));
}
