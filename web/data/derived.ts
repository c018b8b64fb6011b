// Views derived from a collection and kept for the run: the accepted records
// (a validity rule), in a sort order, with a search text each (any case, no
// accents, as every list searches) and running figures (sums, counts by
// group, buckets by day). A view is built once from the loaded collection
// and then patched for each changed id from the change feed: the record's
// old contribution goes out, its new one comes in. A reload (a load, a
// clear, a restore, a store change) makes it build again on its next read.
//
// How one is read: the view is a module-level constant of the folder that
// owns the records (e.g. `vendasPorNumero` in web/sales), and that folder's
// services answer from it (`view.search(q)`, `view.list()`), never keeping a
// copy of the collection of their own. Figures over a time
// window come from `range` on a view ordered by time (a binary search, then
// only the window's records are looked at); figures over the whole history
// come from a fold.
//
// Easy to get wrong:
// - a fold's `remove` must undo exactly what `add` did for the same record
//   (the view hands it the record as it was added); sums patched this way
//   differ from a fresh sum only by rounding in the last bits;
// - records are never changed in place (a write replaces the record), or the
//   old contribution could not be taken out;
// - the order key's first part is what `range` searches: a number (a time
//   in ms), never NaN (sort it first or last with ±Infinity);
// - the first read of a view of an unloaded collection is empty and starts
//   the load, like the collection's own first read.
import { normalizeSearch } from '../format/search';
import { onRecordsChanged, type RecordChange } from './change-feed';
import type { EntityRecord } from './local-store';
import { runWhenIdle } from './pending';
import type { Repository } from './repositories';

type OrderKey = readonly (number | string)[];

export interface ViewSource<T> {
  readonly tableKey: string;
  /** The collection as loaded, without a copy. */
  items(): readonly T[];
  get(id: string): T | null;
  isLoaded(): boolean;
  /** Starts loading the collection. */
  load(): void;
}

// Repositories hold plain records; the view's type is the owner's record
// type (its `accept` is what makes a record one).
export function repositorySource<T extends { id: string }>(repo: Repository<EntityRecord>): ViewSource<T> {
  return {
    get tableKey() {
      return repo.tableKey;
    },
    items: () => repo.items() as unknown as readonly T[],
    get: (id) => repo.getById(id) as unknown as T | null,
    isLoaded: () => repo.isLoaded(),
    load: () => {
      void repo.preloadLocal().catch(() => undefined);
    },
  };
}

/** A running figure: `remove` undoes `add` for the same record. */
export interface Fold<T, A> {
  init(): A;
  add(acc: A, item: T): void;
  remove(acc: A, item: T): void;
}

interface CollectionViewOptions<T, F> {
  source: ViewSource<T>;
  /** Records the view keeps (a validity rule, a status); all when absent. */
  accept?: (item: T) => boolean;
  /** Sort order, ascending; ties go by id. Without it, the collection's own order. */
  order?: (item: T) => OrderKey;
  /** The text a search looks in (normalised by the view as every list search is). */
  text?: (item: T) => string;
  folds?: { [K in keyof F]: Fold<T, F[K]> };
}

interface Entry<T> {
  id: string;
  item: T;
  key: OrderKey | null;
  text: string | null;
}

// More changed ids than this in one change are cheaper to build again.
const PATCH_LIMIT = 2000;

function compareKeys(a: OrderKey, b: OrderKey): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a[i];
    const y = b[i];
    if (x === y) continue;
    return x < y ? -1 : 1;
  }
  return a.length - b.length;
}

function compareEntries<T>(a: Entry<T>, b: Entry<T>): number {
  const byKey = compareKeys(a.key!, b.key!);
  if (byKey !== 0) return byKey;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export class CollectionView<T extends { id: string }, F = Record<string, never>> {
  private readonly source: ViewSource<T>;
  private readonly accept: (item: T) => boolean;
  private readonly order: ((item: T) => OrderKey) | null;
  // Without an order: each id's place in the collection (every id, kept or
  // not, so that a record accepted again comes back at its place).
  private places = new Map<string, number>();
  private nextPlace = 0;
  private readonly text: ((item: T) => string) | null;
  private readonly foldDefs: Array<[keyof F, Fold<T, unknown>]>;

  private built = false;
  private entries = new Map<string, Entry<T>>();
  private sorted: Entry<T>[] | null = null;
  private acc = {} as F;
  private version = 0;
  private readonly listeners = new Set<() => void>();
  private listMemo: { version: number; items: readonly T[] } | null = null;
  private searchMemo: { version: number; query: string; items: readonly T[] } | null = null;
  private sortPlanned = false;
  private readonly stop: () => void;

  constructor(options: CollectionViewOptions<T, F>) {
    this.source = options.source;
    this.accept = options.accept ?? (() => true);
    this.order = options.order ?? null;
    this.text = options.text ?? null;
    this.foldDefs = Object.entries(options.folds ?? {}) as Array<[keyof F, Fold<T, unknown>]>;
    this.stop = onRecordsChanged((change) => this.onChange(change));
  }

  // ---- subscription (React's useSyncExternalStore shape)

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Changes whenever what the view answers may have changed. */
  readonly getVersion = (): number => this.version;

  /** Stops following the collection (tests; module views live for the run). */
  dispose(): void {
    this.stop();
    this.listeners.clear();
  }

  // ---- reads

  /** Built from a loaded collection; false while the collection loads. */
  isReady(): boolean {
    return this.ensureBuilt();
  }

  count(): number {
    this.ensureBuilt();
    return this.entries.size;
  }

  get(id: string): T | null {
    this.ensureBuilt();
    return this.entries.get(id)?.item ?? null;
  }

  /** The accepted records in the view's order. */
  list(): readonly T[] {
    this.ensureBuilt();
    if (this.listMemo?.version === this.version) return this.listMemo.items;
    const items = this.orderedEntries().map((e) => e.item);
    this.listMemo = { version: this.version, items };
    return items;
  }

  /** The records whose search text holds the query (trimmed, any case, any accents), in order. */
  search(query: string): readonly T[] {
    const q = normalizeSearch(query.trim());
    if (!q || !this.text) return this.list();
    this.ensureBuilt();
    if (this.searchMemo?.version === this.version && this.searchMemo.query === q) return this.searchMemo.items;
    const items: T[] = [];
    for (const entry of this.orderedEntries()) {
      if (entry.text === null) entry.text = normalizeSearch(this.text(entry.item));
      if (entry.text.includes(q)) items.push(entry.item);
    }
    this.searchMemo = { version: this.version, query: q, items };
    return items;
  }

  /**
   * The records whose order key starts with a number from `from` to `to`
   * (`to` itself only when `toIncluded`); either bound may be null (open).
   */
  range(from: number | null, to: number | null, toIncluded = true): readonly T[] {
    this.ensureBuilt();
    const sorted = this.sortedEntries();
    const lo = from === null ? 0 : this.lowerBound(sorted, from, false);
    const hi = to === null ? sorted.length : this.lowerBound(sorted, to, toIncluded);
    const out: T[] = [];
    for (let i = lo; i < hi; i++) out.push(sorted[i].item);
    return out;
  }

  /** A running figure, live: read it, never change it. */
  fold<K extends keyof F>(name: K): F[K] {
    this.ensureBuilt();
    return this.acc[name];
  }

  /** Builds, sorts and lists now rather than at the first read. */
  warm(): void {
    if (this.ensureBuilt()) this.list();
  }

  // ---- building and patching

  private ensureBuilt(): boolean {
    if (this.built) return true;
    if (!this.source.isLoaded()) {
      this.source.load();
      if (this.entries.size > 0 || this.sorted !== null) this.reset();
      return false;
    }
    this.rebuild();
    return true;
  }

  private reset(): void {
    this.entries = new Map();
    this.places = new Map();
    this.nextPlace = 0;
    this.sorted = null;
    this.acc = {} as F;
    for (const [name, fold] of this.foldDefs) this.acc[name] = fold.init() as F[keyof F];
    this.listMemo = null;
    this.searchMemo = null;
  }

  private rebuild(): void {
    this.reset();
    if (this.order) this.rebuildOrdered();
    else this.rebuildInPlace();
    this.built = true;
    if (!this.sortPlanned) {
      this.sortPlanned = true;
      runWhenIdle(() => {
        this.sortPlanned = false;
        if (this.built) this.sortedEntries();
      });
    }
  }

  // With an order of its own a view needs no places: the first record of an
  // id wins through the entries and, for the rare rejected one, a set of its
  // own (a map of places over 10^5 ids was a good part of the build).
  private rebuildOrdered(): void {
    const rejected = new Set<string>();
    for (const item of this.source.items()) {
      if (!item || typeof item.id !== 'string' || this.entries.has(item.id) || rejected.has(item.id)) continue;
      if (!this.accepts(item)) {
        rejected.add(item.id);
        continue;
      }
      this.entries.set(item.id, this.entryOf(item));
      this.addToFolds(item);
    }
  }

  private rebuildInPlace(): void {
    for (const item of this.source.items()) {
      if (!item || typeof item.id !== 'string' || this.places.has(item.id)) continue;
      this.places.set(item.id, this.nextPlace++);
      if (!this.accepts(item)) continue;
      this.entries.set(item.id, this.entryOf(item));
      this.addToFolds(item);
    }
  }

  private accepts(item: T): boolean {
    try {
      return this.accept(item);
    } catch {
      return false;
    }
  }

  private entryOf(item: T): Entry<T> {
    return { id: item.id, item, key: this.order ? this.order(item) : [this.places.get(item.id) ?? 0], text: null };
  }

  private addToFolds(item: T): void {
    for (const [name, fold] of this.foldDefs) fold.add(this.acc[name], item);
  }

  private removeFromFolds(item: T): void {
    for (const [name, fold] of this.foldDefs) fold.remove(this.acc[name], item);
  }

  private orderedEntries(): Entry<T>[] {
    return this.sortedEntries();
  }

  private sortedEntries(): Entry<T>[] {
    if (this.sorted === null) this.sorted = [...this.entries.values()].sort(compareEntries);
    return this.sorted;
  }

  // First index whose key's first part is at or after `bound` (after it,
  // when `after`).
  private lowerBound(sorted: Entry<T>[], bound: number, after: boolean): number {
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const first = sorted[mid].key![0] as number;
      if (first < bound || (after && first === bound)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  private onChange(change: RecordChange): void {
    if (change.tableKey !== this.source.tableKey) return;
    if (this.built) {
      // A failed write's ids are put back by replacing the whole list:
      // building again keeps the collection's own order exact.
      if (change.kind === 'reload' || change.kind === 'revert' || change.ids.length > PATCH_LIMIT) this.built = false;
      else for (const id of new Set(change.ids)) this.patch(id);
    }
    this.version += 1;
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch {
        // the listener's own trouble
      }
    }
  }

  private patch(id: string): void {
    const old = this.entries.get(id);
    const current = this.source.get(id);
    if (!this.order) {
      if (current === null) this.places.delete(id);
      else if (!this.places.has(id)) this.places.set(id, this.nextPlace++);
    }
    const keep = current !== null && this.accepts(current);
    if (old && keep && old.item === current) return;
    if (old) {
      this.removeFromFolds(old.item);
      if (this.sorted) this.removeSorted(old);
    }
    if (!keep) {
      if (old) this.entries.delete(id);
      return;
    }
    const entry = this.entryOf(current);
    this.entries.set(id, entry);
    this.addToFolds(current);
    if (this.sorted) this.insertSorted(entry);
  }

  private findSorted(entry: Entry<T>): number {
    const sorted = this.sorted!;
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compareEntries(sorted[mid], entry) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  private removeSorted(entry: Entry<T>): void {
    const at = this.findSorted(entry);
    if (this.sorted![at] === entry) this.sorted!.splice(at, 1);
    else this.sorted = null;
  }

  private insertSorted(entry: Entry<T>): void {
    this.sorted!.splice(this.findSorted(entry), 0, entry);
  }
}

export function createCollectionView<T extends { id: string }, F = Record<string, never>>(
  options: CollectionViewOptions<T, F>,
): CollectionView<T, F> {
  return new CollectionView(options);
}

// ---------------------------------------------------------------------------
// Folds that most views need

/** Counts the records a test holds for. */
export function countFold<T>(holds: (item: T) => boolean): Fold<T, { n: number }> {
  return {
    init: () => ({ n: 0 }),
    add: (acc, item) => {
      if (holds(item)) acc.n += 1;
    },
    remove: (acc, item) => {
      if (holds(item)) acc.n -= 1;
    },
  };
}
