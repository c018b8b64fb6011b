// The backup document written and read by the host (src/ext/backup.h), in
// the page's own format: the page describes a document (every member but
// the collections' items, which the host reads from the store) and the host
// writes the file; a picked file is handed to the host, which checks,
// parses and hashes it and keeps its records, while the page holds a view
// of it (the collections empty, attachments without their bytes) to
// validate, preview and restore from.
//
// Easy to get wrong:
// - a view is not the document: its collections are counted in
//   `backupLength`, its hash is the host's (`heldHash`), and only a restore
//   that knows it is a view (`heldBackup`) may write from it;
// - the host is the only reader and writer of backup files: the page never
//   holds a file's bytes nor a whole document. A picked file is named by the
//   token of the host's chooser (`pickBackupFile`), never by a path the page
//   could make up, so no script can have the host read another file.
import { invoke } from '../platform';
import { BACKUP_COLLECTIONS } from './format';
import { heldBackup, markHeld, unmarkHeld, type HeldBackup } from './held';
import type { BackupDocument } from './types';

const COLLECTIONS = BACKUP_COLLECTIONS.map(({ key, tableKey }) => ({ key, tableKey }));
/** The collection of the used-device attachment rows. */
const ATTACHMENT_ROWS = 'usadosArquivos';

// ---------------------------------------------------------------------------
// Writing

interface HostExport {
  db: string;
  keyFile: string | null;
  kind: 'json' | 'json.gz' | 'zip';
  /** JSON.stringify of the document without `integrity`, each collection []. */
  document: string;
  storeFallback: string | null;
  /** Where the attachment files lie, or null to embed none. */
  attachmentFolder: string | null;
  meta?: string;
  dosTime?: number;
  dosDate?: number;
  /** A new file the host creates and writes whole. */
  path: string;
}

interface HostExportAnswer {
  records: number;
  files: number;
  bytes: number;
}

/** Writes the file (the host's error text when it cannot). */
export function exportOnHost(request: HostExport): Promise<HostExportAnswer> {
  return invoke<HostExportAnswer>('backup|export', {
    ...request,
    collections: COLLECTIONS,
    attachmentRows: ATTACHMENT_ROWS,
  });
}

// ---------------------------------------------------------------------------
// Reading

/** Why the host refused a picked file: a kind and the ZIP member it is about. */
export interface HostRefusal {
  kind: string;
  member: string;
}

/** A file the user chose in the host's chooser: its token, its name and size (never its path). */
export interface PickedBackupFile {
  file: string;
  name: string;
  size: number;
}

/** Shows the host's file chooser for a restore; null when the user cancels. */
export function pickBackupFile(title?: string): Promise<PickedBackupFile | null> {
  return invoke<PickedBackupFile | null>('backup|pick', title ? { title } : {});
}

/** A ZIP member as the ZIP's directory declares it. */
export interface HeldZipEntry {
  name: string;
  size: number;
}

interface Opened {
  token: string;
  opened: {
    shell: unknown;
    lengths: Record<string, number>;
    hash: string;
    localPaths: string[];
    manifest: unknown;
    entries: HeldZipEntry[] | null;
  };
}

type HostOpen = { ok: true; view: BackupDocument; held: HeldBackup; entries: HeldZipEntry[] } | { ok: false; refusal: HostRefusal };

/** Has the host read, check and hold the picked file. */
export async function openOnHost(
  picked: PickedBackupFile,
  kind: 'zip' | 'gzip' | 'plain',
  caps: { maxDocument: number; maxManifest: number },
): Promise<HostOpen> {
  const answer = await invoke<Opened & { refused?: HostRefusal }>('backup|open', {
    file: picked.file,
    kind,
    maxDocument: caps.maxDocument,
    maxManifest: caps.maxManifest,
    collections: COLLECTIONS.map((c) => c.key),
    attachmentRows: ATTACHMENT_ROWS,
  });
  if (answer.refused) return { ok: false, refusal: answer.refused };
  const view = answer.opened.shell as BackupDocument;
  const info: HeldBackup = {
    token: answer.token,
    lengths: answer.opened.lengths,
    hash: answer.opened.hash,
    localPaths: answer.opened.localPaths,
    manifest: answer.opened.manifest ?? undefined,
  };
  markHeld(view, info);
  return { ok: true, view, held: info, entries: answer.opened.entries ?? [] };
}

/** Lets the host forget an opened file (the page chose another, or none). */
export function forgetOpenedBackup(view: unknown): void {
  const info = heldBackup(view);
  if (!info) return;
  unmarkHeld(view);
  void invoke('backup|drop', { token: info.token }).catch(() => undefined);
}

// ---------------------------------------------------------------------------
// Restoring

interface HeldRestoreAnswer {
  counts: Record<string, number>;
  lengths: Record<string, number>;
  /** The stamped items' JSON by tableKey, for the snapshots that fit. */
  snapshots: Record<string, string>;
}

export function restoreHeldOnHost(
  info: HeldBackup,
  request: { db: string; keyFile: string; storeId: string; snapshotTables: string[]; snapshotLimit: number; updatedAt: number },
): Promise<HeldRestoreAnswer> {
  return invoke<HeldRestoreAnswer>('backup|restore_held', {
    db: request.db,
    keyFile: request.keyFile,
    token: info.token,
    storeId: request.storeId,
    collections: COLLECTIONS,
    settingsKey: 'settings',
    snapshotTables: request.snapshotTables,
    snapshotLimit: request.snapshotLimit,
    updatedAt: request.updatedAt,
  });
}

type HeldAttachment = { ok: true; size: number; bytes?: Uint8Array } | { ok: false; refused: string; declared: number };

/**
 * One attachment of an opened file: a ZIP member (checked against `limit`,
 * and refused "over-budget" past `budget` once read) or an embedded data
 * address. Written to `path` by the host, or answered as bytes without one.
 */
export async function heldAttachment(
  info: HeldBackup,
  from: { zip: string; limit: number; budget: number } | { json: number },
  path: string | null,
  fromBase64: (text: string) => Uint8Array,
): Promise<HeldAttachment> {
  const source = 'zip' in from ? { from: 'zip', member: from.zip, limit: from.limit, budget: from.budget } : { from: 'json', index: from.json };
  const answer = await invoke<{ size?: number; data?: string; refused?: string; declared?: number }>('backup|put_attachment', {
    token: info.token,
    ...source,
    path,
  });
  if (answer.refused) return { ok: false, refused: answer.refused, declared: answer.declared ?? 0 };
  return { ok: true, size: answer.size ?? 0, bytes: answer.data === undefined ? undefined : fromBase64(answer.data) };
}
