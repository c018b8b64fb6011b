// A derived view patched from the change feed against a fresh computation
// over the same collection, after named sequences of changes and after
// random ones (fixed seeds), over a small in-memory collection.
import { afterEach, describe, expect, it } from 'vitest';
import { announceRecords, type RecordChangeKind } from './change-feed';
import { countFold, createCollectionView, type CollectionView, type Fold, type ViewSource } from './derived';

interface Rec {
  id: string;
  t: number;
  valor: number;
  grupo: string;
  nome: string;
  ok: boolean;
}

// A collection as the store keeps it: a list replaced (never changed in
// place) by each write, announced after the change.
class FakeCollection implements ViewSource<Rec> {
  readonly tableKey = 'fake';
  list: Rec[] = [];
  loaded = true;
  loads = 0;
  items(): readonly Rec[] {
    return this.list;
  }
  get(id: string): Rec | null {
    return this.list.find((r) => r.id === id) ?? null;
  }
  isLoaded(): boolean {
    return this.loaded;
  }
  load(): void {
    this.loads += 1;
  }
  private announce(kind: RecordChangeKind, ids: string[]): void {
    announceRecords({ storeId: 'default', tableKey: this.tableKey, kind, ids });
  }
  upsert(...recs: Rec[]): void {
    const next = this.list.slice();
    for (const rec of recs) {
      const at = next.findIndex((r) => r.id === rec.id);
      if (at < 0) next.push(rec);
      else next[at] = rec;
    }
    this.list = next;
    this.announce(
      'upsert',
      recs.map((r) => r.id),
    );
  }
  remove(...ids: string[]): void {
    this.list = this.list.filter((r) => !ids.includes(r.id));
    this.announce('remove', ids);
  }
  // A write that failed: the list as it was before, its ids announced.
  failedUpsert(rec: Rec): void {
    const before = this.list;
    this.upsertQuietly(rec);
    this.list = before;
    this.announce('revert', [rec.id]);
  }
  private upsertQuietly(rec: Rec): void {
    this.list = [...this.list.filter((r) => r.id !== rec.id), rec];
  }
  reload(list: Rec[]): void {
    this.list = list;
    this.announce('reload', []);
  }
}

const sumFold: Fold<Rec, { total: number }> = {
  init: () => ({ total: 0 }),
  add: (acc, r) => {
    acc.total += r.valor;
  },
  remove: (acc, r) => {
    acc.total -= r.valor;
  },
};

interface Folds {
  grandes: { n: number };
  soma: { total: number };
}

function makeView(source: FakeCollection, ordered: boolean): CollectionView<Rec, Folds> {
  return createCollectionView<Rec, Folds>({
    source,
    accept: (r) => r.ok,
    order: ordered ? (r) => [r.t, -r.valor] : undefined,
    text: (r) => `${r.nome} ${r.grupo}`,
    folds: {
      grandes: countFold((r) => r.valor >= 50),
      soma: sumFold,
    },
  });
}

// What a fresh pass over the collection gives.
function recompute(source: FakeCollection, ordered: boolean) {
  const seen = new Set<string>();
  const kept = source.list.filter((r) => {
    if (seen.has(r.id)) return false;
    seen.add(r.id);
    return r.ok;
  });
  const list = ordered ? kept.slice().sort((a, b) => a.t - b.t || b.valor - a.valor || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)) : kept;
  return {
    list,
    grandes: kept.filter((r) => r.valor >= 50).length,
    soma: kept.reduce((s, r) => s + r.valor, 0),
  };
}

function expectSame(view: CollectionView<Rec, Folds>, source: FakeCollection, ordered: boolean): void {
  const fresh = recompute(source, ordered);
  expect(view.list().map((r) => r.id)).toEqual(fresh.list.map((r) => r.id));
  expect(view.list()).toEqual(fresh.list);
  expect(view.count()).toBe(fresh.list.length);
  expect(view.fold('grandes').n).toBe(fresh.grandes);
  expect(view.fold('soma').total).toBeCloseTo(fresh.soma, 6);
  for (const q of ['an', 'B', ' x ', 'zz']) {
    const want = fresh.list.filter((r) => `${r.nome} ${r.grupo}`.toLowerCase().includes(q.trim().toLowerCase()));
    expect(view.search(q).map((r) => r.id)).toEqual(want.map((r) => r.id));
  }
  if (ordered) {
    for (const [from, to, inc] of [
      [10, 20, true],
      [10, 20, false],
      [null, 5, true],
      [15, null, true],
      [-Infinity, Infinity, true],
    ] as Array<[number | null, number | null, boolean]>) {
      const want = fresh.list.filter((r) => (from === null || r.t >= from) && (to === null || (inc ? r.t <= to : r.t < to)));
      expect(view.range(from, to, inc).map((r) => r.id)).toEqual(want.map((r) => r.id));
    }
  }
}

let views: Array<CollectionView<Rec, Folds>> = [];
afterEach(() => {
  for (const v of views) v.dispose();
  views = [];
});

function world(ordered: boolean) {
  const source = new FakeCollection();
  const view = makeView(source, ordered);
  views.push(view);
  return { source, view };
}

const rec = (id: string, t: number, valor: number, grupo = 'a', nome = `Nome ${id}`, ok = true): Rec => ({ id, t, valor, grupo, nome, ok });

type Step = (s: FakeCollection) => void;

const NAMED: Array<[string, Step[]]> = [
  ['creates in and out of order', [(s) => s.upsert(rec('1', 20, 10)), (s) => s.upsert(rec('2', 10, 60)), (s) => s.upsert(rec('3', 15, 5, 'b'))]],
  [
    'an edit that moves a record in the order, changes its group and its figures',
    [(s) => s.upsert(rec('1', 20, 10), rec('2', 10, 60)), (s) => s.upsert(rec('1', 5, 70, 'b', 'Banana'))],
  ],
  ['a deletion takes out its group when it was the last one', [(s) => s.upsert(rec('1', 20, 10, 'x'), rec('2', 10, 60)), (s) => s.remove('1')]],
  [
    'a record that stops being accepted leaves every figure, and comes back',
    [(s) => s.upsert(rec('1', 20, 10), rec('2', 10, 60)), (s) => s.upsert({ ...rec('2', 10, 60), ok: false }), (s) => s.upsert(rec('2', 11, 61))],
  ],
  [
    'a reversal: a record and its mirror of the opposite sign',
    [(s) => s.upsert(rec('v', 10, 100, 'venda')), (s) => s.upsert(rec('e', 12, -100, 'venda'))],
  ],
  [
    'a failed write is put back',
    [(s) => s.upsert(rec('1', 20, 10)), (s) => s.failedUpsert(rec('1', 30, 99, 'z')), (s) => s.failedUpsert(rec('9', 1, 1))],
  ],
  [
    'a restore replaces the whole collection',
    [(s) => s.upsert(rec('1', 20, 10), rec('2', 10, 60)), (s) => s.reload([rec('7', 3, 3, 'q'), rec('8', 4, 80, 'q'), rec('1', 9, 9)])],
  ],
  ['ties in the order go by id', [(s) => s.upsert(rec('b', 10, 10), rec('a', 10, 10), rec('c', 10, 10)), (s) => s.remove('a')]],
  ['an upsert of the same record twice in one change', [(s) => s.upsert(rec('1', 10, 10), rec('1', 12, 30))]],
  [
    'a load holding an id twice keeps its first record, even a rejected one',
    [(s) => s.reload([{ ...rec('1', 5, 5), ok: false }, rec('1', 6, 6), rec('2', 7, 70), rec('2', 8, 80, 'b')]), (s) => s.upsert(rec('3', 1, 1))],
  ],
];

describe('a view patched from the change feed equals a fresh computation', () => {
  describe.each([
    ['ordered', true],
    ['in the collection order', false],
  ])('%s', (_name, ordered) => {
    it.each(NAMED)('%s', (_case, steps) => {
      const { source, view } = world(ordered);
      expectSame(view, source, ordered);
      for (const step of steps) {
        step(source);
        expectSame(view, source, ordered);
      }
    });
  });

  // Random sequences: creates, edits, deletions, mirrors, batches, failed
  // writes and restores, with reads at random moments (a view read between
  // changes is patched; one left unread is built at the next read).
  function mulberry32(seed: number): () => number {
    let a = seed >>> 0;
    return () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  it.each([1, 7, 42, 1234, 99991])('over 300 random changes (seed %i)', (seed) => {
    for (const ordered of [true, false]) {
      const random = mulberry32(seed);
      const pick = <X>(xs: readonly X[]): X => xs[Math.floor(random() * xs.length)];
      const { source, view } = world(ordered);
      let next = 0;
      const ids = () => source.list.map((r) => r.id);
      const fresh = (): Rec =>
        rec(
          String(next++),
          Math.floor(random() * 30),
          Math.round(random() * 12000) / 100 - 20,
          pick(['a', 'b', 'venda', '']),
          pick(['Ana', 'Bia', 'xavier', 'Zé']),
          random() > 0.15,
        );
      for (let step = 0; step < 300; step++) {
        const r = random();
        if (r < 0.3 || source.list.length === 0) source.upsert(fresh());
        else if (r < 0.5) source.upsert({ ...fresh(), id: pick(ids()) });
        else if (r < 0.62) source.remove(pick(ids()));
        else if (r < 0.7) {
          const mirrored = pick(source.list);
          source.upsert({ ...mirrored, id: String(next++), valor: -mirrored.valor, t: mirrored.t + 1 });
        } else if (r < 0.8) source.upsert(fresh(), fresh(), { ...fresh(), id: pick(ids()) });
        else if (r < 0.87) source.failedUpsert({ ...fresh(), id: pick([...ids(), 'novo']) });
        else if (r < 0.9) source.reload(source.list.filter(() => random() > 0.3).concat([fresh()]));
        else if (r < 0.93) source.remove(pick(ids()), pick(ids()));
        if (random() < 0.6) expectSame(view, source, ordered);
      }
      expectSame(view, source, ordered);
    }
  });
});

describe('a view and its collection', () => {
  it('answers empty and starts the load while the collection is not loaded, then builds from it', () => {
    const { source, view } = world(true);
    source.list = [rec('1', 1, 1)];
    source.loaded = false;
    expect(view.isReady()).toBe(false);
    expect(view.list()).toEqual([]);
    expect(source.loads).toBeGreaterThan(0);
    source.loaded = true;
    source.reload(source.list);
    expect(view.list().map((r) => r.id)).toEqual(['1']);
  });

  it('tells its listeners once per change, and a change of another collection is not its own', () => {
    const { source, view } = world(false);
    view.list();
    let calls = 0;
    const stop = view.subscribe(() => (calls += 1));
    const before = view.getVersion();
    source.upsert(rec('1', 1, 1), rec('2', 2, 2));
    expect(calls).toBe(1);
    expect(view.getVersion()).toBe(before + 1);
    announceRecords({ storeId: 'default', tableKey: 'other', kind: 'upsert', ids: ['1'] });
    expect(calls).toBe(1);
    stop();
    source.remove('1');
    expect(calls).toBe(1);
  });

  it('patches a record in place: the other records keep the objects the page already holds', () => {
    const { source, view } = world(true);
    source.upsert(rec('1', 1, 1), rec('2', 2, 2));
    const first = view.list();
    source.upsert(rec('2', 3, 3));
    const second = view.list();
    expect(second).not.toBe(first);
    expect(second[0]).toBe(first[0]);
  });

  it('keeps answering after a listener throws', () => {
    const { source, view } = world(false);
    view.subscribe(() => {
      throw new Error('listener');
    });
    source.upsert(rec('1', 1, 1));
    expect(view.list().map((r) => r.id)).toEqual(['1']);
  });
});
