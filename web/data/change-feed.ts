// Which records of a collection changed, for code that keeps something
// derived from a collection (a sorted list, a search index, running totals)
// and patches it instead of reading the whole collection again.
//
// The collection store announces every change of its in-memory list here,
// synchronously, right after the list changed:
// - "upsert" / "remove": a verified write of those ids;
// - "revert": a write failed and its ids were put back as they were;
// - "reload": the list as a whole was replaced or dropped (a load finished,
//   a clear, a store change, another window's change, a restore); ids are
//   empty and whatever was derived must be built again.
//
// Easy to get wrong:
// - a change says which ids, not what they hold now: read the record from
//   the collection at the time of the change (it may be gone, or changed
//   again since the write began);
// - listeners run inside the write's own turn: keep them to patching, and
//   never write to a collection from one;
// - the window events of the collections (`kestrova:repo-changed`,
//   `kestrova-<entity>-<action>`) stay as they are; this feed runs beside them.

export type RecordChangeKind = 'upsert' | 'remove' | 'revert' | 'reload';

export interface RecordChange {
  /** The store the change was made in ("default" without one). */
  storeId: string;
  tableKey: string;
  kind: RecordChangeKind;
  ids: readonly string[];
}

type RecordChangeListener = (change: RecordChange) => void;

const listeners = new Set<RecordChangeListener>();

/** Listens to every collection's changes; answers the function that stops it. */
export function onRecordsChanged(listener: RecordChangeListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// A throwing listener must not fail the write that announced, nor keep the
// other listeners from hearing it.
export function announceRecords(change: RecordChange): void {
  for (const listener of [...listeners]) {
    try {
      listener(change);
    } catch {
      // the listener's own trouble
    }
  }
}
