// The fallback snapshot and ping of one collection in local storage: the
// list after the last verified write, read when a load fails. A collection
// holding people's data keeps it sealed with the data key (or not at all);
// sealing runs after the write that asked for it, and only the newest list
// asked for each key is written, in change order. A snapshot that no longer
// fits is not updated, and not tried again until the collection shrinks.
// Snapshot and ping failures are their own: they never fail a write.
import { logger } from '../diagnostics/logger';
import { scopedStorageKey } from './scoped-storage';
import { boundedListJson, parseStoredSnapshot, sealSnapshot } from './snapshot';
import { storage } from '../platform/storage';
import { LOCAL_STORE_TEXTS, getCompatPingKey, getFallbackSnapshotKey } from './local-store-parts';

export class FallbackSnapshot<T> {
  private tooBigAt: number | null = null;
  private readonly wanted = new Map<string, { list: readonly T[]; epoch: number }>();
  private drain: Promise<void> | null = null;
  private epoch = 0;
  /** Writes were made while the list was partial: the next load writes the snapshot. */
  behind = false;

  constructor(
    private readonly tableKey: string,
    readonly sealed: boolean,
  ) {}

  /** The snapshot of `list` and the ping at `ts`. */
  write(list: readonly T[], ts: number): void {
    const s = storage();
    if (!s) return;
    // the key of the store the change was made in, even if the store
    // changes while the snapshot is sealed
    const key = scopedStorageKey(getFallbackSnapshotKey(this.tableKey));
    if (this.sealed) this.requestSealed(key, list);
    else this.writePlain(s, key, list);
    this.ping(ts);
  }

  /** The ping alone; `partial`: the list written is not the whole collection. */
  ping(ts: number, partial = false): void {
    if (partial) this.behind = true;
    try {
      storage()?.setItem(scopedStorageKey(getCompatPingKey(this.tableKey)), JSON.stringify(ts));
    } catch {
      // ignored
    }
  }

  /** A clear: snapshots still waiting to be sealed are dropped. */
  dropWaiting(): void {
    this.epoch += 1;
  }

  private isTooBig(length: number): boolean {
    return this.tooBigAt !== null && length >= this.tooBigAt;
  }

  private noteTooBig(length: number): void {
    this.tooBigAt = length;
    logger.warnOnce(`snapshot:${this.tableKey}`, LOCAL_STORE_TEXTS.snapshotSkipped(this.tableKey));
  }

  private writePlain(s: Storage, key: string, list: readonly T[]): void {
    if (this.isTooBig(list.length)) return;
    const text = boundedListJson(list);
    if (text === null) return this.noteTooBig(list.length);
    try {
      s.setItem(key, text);
      this.tooBigAt = null;
    } catch {
      this.noteTooBig(list.length);
    }
  }

  requestSealed(key: string, list: readonly T[]): void {
    this.wanted.set(key, { list, epoch: this.epoch });
    if (!this.drain) this.drain = this.drainSealed();
  }

  // Ends in the same turn as its last look at the wanted lists, so a list
  // asked for after that look starts a new drain; it first lets its caller
  // store it.
  private async drainSealed(): Promise<void> {
    await null;
    try {
      for (let next = this.wanted.entries().next(); !next.done; next = this.wanted.entries().next()) {
        const [key, job] = next.value;
        this.wanted.delete(key);
        if (job.epoch !== this.epoch || this.isTooBig(job.list.length)) continue;
        try {
          await this.writeSealed(key, job);
        } catch {
          // a snapshot never fails the write that asked for it
        }
      }
    } finally {
      this.drain = null;
    }
  }

  private async writeSealed(key: string, job: { list: readonly T[]; epoch: number }): Promise<void> {
    const outcome = await sealSnapshot(job.list);
    if (job.epoch !== this.epoch || this.wanted.has(key)) return;
    const s = storage();
    if (!s) return;
    if ('stored' in outcome) {
      try {
        s.setItem(key, outcome.stored);
        this.tooBigAt = null;
      } catch {
        this.noteTooBig(job.list.length);
      }
    } else if (outcome.skipped === 'too-big') {
      this.noteTooBig(job.list.length);
    } else if (parseStoredSnapshot(s.getItem(key))?.kind === 'plain') {
      // without a key a plain list must not stay behind either
      s.removeItem(key);
    }
  }

  /** Resolves once every snapshot asked for so far is written. */
  async written(): Promise<void> {
    while (this.drain) await this.drain;
  }
}
