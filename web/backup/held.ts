// Backup files the host opened and holds for the restore: the page keeps a
// view of each (the document without its collections' items and without
// the attachments' bytes) and, beside it here, what the host said of the
// whole. A view is never mistaken for a document: whatever needs the items
// (counts, the hash, the restore) asks here first.
export interface HeldBackup {
  token: string;
  /** Items of each collection array, by backup key. */
  lengths: Record<string, number>;
  /** SHA-256 of the document's canonical text, as the page would compute it. */
  hash: string;
  /** The `path` of every local attachment row, in order. */
  localPaths: string[];
  /** The ZIP's manifest as parsed, or undefined when missing or unreadable. */
  manifest: unknown;
}

const held = new WeakMap<object, HeldBackup>();

/** Ties a view (or a ZIP context of it) to what the host holds. */
export function markHeld(view: unknown, info: HeldBackup): void {
  if (typeof view === 'object' && view !== null) held.set(view, info);
}

/** What the host holds for a view or its ZIP context; undefined for a whole document. */
export function heldBackup(value: unknown): HeldBackup | undefined {
  return typeof value === 'object' && value !== null ? held.get(value) : undefined;
}

export function unmarkHeld(value: unknown): void {
  if (typeof value === 'object' && value !== null) held.delete(value);
}

/** How many items the document's array `key` holds, whether whole or a view. */
export function backupLength(document: unknown, key: string): number {
  const info = heldBackup(document);
  if (info && key in info.lengths) return info.lengths[key];
  const data = (document as { data?: Record<string, unknown> } | null)?.data;
  const value = data && typeof data === 'object' ? data[key] : undefined;
  return Array.isArray(value) ? value.length : 0;
}
