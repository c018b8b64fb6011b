// SqliteLocalStore: one collection (one tableKey) of the active store, held
// in memory for synchronous reads and kept in step with the `records` table.
// Writes change the list first, then write the row, read it back to verify,
// keep a fallback snapshot in local storage and announce the change; a failed
// write puts the list back and raises the error flags. Nothing here throws to
// a caller for a storage failure.
//
// The class is cut in files: the shared types, texts and change bus
// (local-store-parts.ts), how rows are read and laid over
// (local-store-rows.ts), the fallback snapshot (local-store-snapshot.ts), the
// state, reads and loads (local-store-core.ts), and here the writes.
import { errorText } from '../platform';
import { openStoreDatabase } from './db';
import { decryptAtRest, isEncryptedValue } from './crypto';
import { beginWrite, endWrite } from './pending';
import { removeScopedKey } from './scoped-storage';
import { LocalStoreCore } from './local-store-core';
import {
  LOCAL_STORE_TEXTS,
  RECORDS_SQL,
  countOf,
  firstDistinctIds,
  getCompatPingKey,
  getFallbackSnapshotKey,
  isEntity,
  makePk,
  settleAll,
  type EntityRecord,
  type LocalStoreOptions,
  type Mutation,
  type StagedAdjust,
  type StagedWrite,
} from './local-store-parts';

export {
  LOCAL_STORE_TEXTS,
  RECORDS_SQL,
  REPO_EVENTS,
  getCompatPingKey,
  getFallbackSnapshotKey,
  installRepoChangeBus,
  setLoadsFirst,
  type EntityRecord,
  type LocalStoreOptions,
  type StagedAdjust,
  type StagedWrite,
} from './local-store-parts';

export class SqliteLocalStore<T extends EntityRecord = EntityRecord> extends LocalStoreCore<T> {
  // ---- writes

  async upsert(item: T): Promise<T | null> {
    const tableKey = this.storageKey;
    if (!isEntity(item)) {
      this.emitDesktopWriteFailure('upsert', new Error(LOCAL_STORE_TEXTS.missingId('upsert', tableKey)), {});
      return null;
    }
    const id = item.id;
    return this.registered(`${tableKey}:upsert`, () => this.upsertRegistered(item, id));
  }

  private async upsertRegistered(item: T, id: string): Promise<T | null> {
    const tableKey = this.storageKey;
    const mutation = await this.beginUpsert(item, id);
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      const value = await this.storedValue(mutation.scope, item);
      await this.refuseOverEncrypted(db, 'upsert', [{ id, value }]);
      const now = Date.now();
      await db.execute(RECORDS_SQL.upsert, [makePk(tableKey, id), tableKey, id, value, now]);
      await this.verifyPresent(db, 'upsert', [id]);
      this.settleVerified(mutation, 'upsert', id, now);
      return item;
    } catch (err) {
      this.restore(mutation);
      this.trace('upsert_failed', { itemId: id, error: errorText(err) });
      this.emitDesktopWriteFailure('upsert', err, { itemId: id });
      return null;
    }
  }

  // One record changes the list in place, found through the index: a sale
  // in a collection of 10^5 records neither copies nor walks it. Its undo
  // takes out only this record (a later write of another id stays).
  private async beginUpsert(item: T, id: string): Promise<Mutation> {
    const list = this.writesWithoutLoad ? this.listForSingleWrite() : await this.listForWrite();
    if (!this.writesWithoutLoad) this.cacheLoaded = true;
    const partial = !this.cacheLoaded;
    const unnote = this.noteUnloaded(id, item);
    const index = this.indexed(list);
    const old = index.get(id);
    const at = old === undefined ? -1 : list.indexOf(old);
    if (at < 0) list.push(item);
    else list[at] = item;
    index.set(id, item);
    return {
      scope: this.getScopeStoreId(),
      partial,
      ids: [id],
      undo: () => {
        unnote();
        const now = this.cache;
        const i = now ? now.lastIndexOf(item) : -1;
        if (!now || i < 0) return;
        if (old === undefined) now.splice(i, 1);
        else now[i] = old;
        if (this.index && this.indexOf === now && this.index.get(id) === item) {
          if (old === undefined) this.index.delete(id);
          else this.index.set(id, old);
        }
      },
    };
  }

  // Copies the list: a removal is rare, and every record of the id goes.
  private async beginRemove(id: string): Promise<Mutation> {
    if (!this.writesWithoutLoad) {
      return this.beginMutation(
        (list) => list.filter((item) => item.id !== id),
        [id],
        (index) => index.delete(id),
      );
    }
    const previous = this.listForSingleWrite();
    const partial = !this.cacheLoaded;
    const unnote = this.noteUnloaded(id, null);
    const index = this.index && this.indexOf === previous ? this.index : null;
    this.cache = previous.filter((item) => item.id !== id);
    if (index) {
      index.delete(id);
      this.indexOf = this.cache;
    }
    return {
      scope: this.getScopeStoreId(),
      partial,
      ids: [id],
      undo: () => {
        unnote();
        this.cache = previous;
      },
    };
  }

  // What every verified single write does last: companions, the
  // announcement and the trace.
  private settleVerified(mutation: Mutation, op: 'upsert' | 'remove', id: string, ts: number): void {
    const list = this.currentList(mutation);
    // A list dropped meanwhile (a store change, another window) is not this
    // collection's contents: no snapshot of it; nor is a partial one, whose
    // snapshot the next load writes.
    if (mutation.partial) this.snapshot.ping(ts, true);
    else if (this.cache && this.cacheStoreId === mutation.scope) this.snapshot.write(list, ts);
    this.emitPersistenceWriteVerified(mutation.scope || 'default', op, id, this.sizeAfter(mutation), [id]);
    this.trace(op, { itemId: id, verified: true });
  }

  // ---- writes staged for a transaction of several collections

  /**
   * Takes an upsert into the list now and answers the row to write; the
   * caller writes it in its transaction and then settles or reverts it.
   * Null (the failure reported, the list as it was) when the value could not
   * be made.
   */
  async stageUpsert(item: T): Promise<StagedWrite | null> {
    const tableKey = this.storageKey;
    if (!isEntity(item)) {
      this.emitDesktopWriteFailure('upsert', new Error(LOCAL_STORE_TEXTS.missingId('upsert', tableKey)), {});
      return null;
    }
    return this.stage(
      'upsert',
      item.id,
      () => this.beginUpsert(item, item.id),
      (scope) => this.storedValue(scope, item),
    );
  }

  async stageRemove(id: string): Promise<StagedWrite | null> {
    return this.stage('remove', id, () => this.beginRemove(id), null);
  }

  private async stage(
    op: 'upsert' | 'remove',
    id: string,
    begin: () => Promise<Mutation>,
    valueOf: ((scope: string) => Promise<string>) | null,
  ): Promise<StagedWrite | null> {
    const label = `${this.storageKey}:${op}`;
    beginWrite(label);
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      endWrite(label);
    };
    let mutation: Mutation | null = null;
    try {
      mutation = await begin();
      const value = valueOf ? await valueOf(mutation.scope) : null;
      const staged = mutation;
      return {
        tableKey: this.storageKey,
        scope: staged.scope,
        op,
        id,
        pk: makePk(this.storageKey, id),
        value,
        check: (db) => (value === null ? Promise.resolve() : this.refuseOverEncrypted(db, 'upsert', [{ id, value }])),
        settle: () => {
          if (ended) return;
          this.settleVerified(staged, op, id, Date.now());
          end();
        },
        revert: (error) => {
          if (ended) return;
          this.restore(staged);
          this.trace(`${op}_failed`, { itemId: id, error: error === null ? 'batch' : errorText(error) });
          if (error !== null) this.emitDesktopWriteFailure(op, error, { itemId: id });
          end();
        },
      };
    } catch (err) {
      if (mutation) this.restore(mutation);
      this.emitDesktopWriteFailure(op, err, { itemId: id });
      end();
      return null;
    }
  }

  // ---- a write computed from the stored row, inside a transaction

  /**
   * A change of one record made from its row as stored, inside the caller's
   * transaction (write-batch.ts): stock moves by a quantity against what is
   * on disk, never by a value the page read earlier, so a write that failed
   * or ran meanwhile cannot be overwritten. The list is not touched until
   * `settle`, which puts the committed record in; a revert leaves it alone.
   */
  stageAdjust(id: string, change: (current: T) => T): StagedAdjust {
    const label = `${this.storageKey}:adjust`;
    beginWrite(label);
    let ended = false;
    let committed: T | null = null;
    // the row as it stood on disk when read: what stays there after a rollback
    let seen: T | null = null;
    const scope = this.getScopeStoreId();
    const end = () => {
      if (ended) return false;
      ended = true;
      endWrite(label);
      return true;
    };
    return {
      tableKey: this.storageKey,
      scope,
      id,
      pk: makePk(this.storageKey, id),
      apply: async (db, ts) => {
        const rows = await db.select<{ value: unknown }>(RECORDS_SQL.storedValue, [makePk(this.storageKey, id)]);
        const stored = rows[0]?.value;
        if (typeof stored !== 'string') throw new Error(LOCAL_STORE_TEXTS.notFound(this.storageKey, id));
        const text = isEncryptedValue(stored) ? await decryptAtRest(stored) : stored;
        if (isEncryptedValue(text)) throw new Error(LOCAL_STORE_TEXTS.keepsEncrypted('adjust', this.storageKey, id));
        const current = JSON.parse(text) as T;
        if (isEntity(current) && current.id === id) seen = current;
        const next = change(current);
        if (!isEntity(next) || next.id !== id) throw new Error(LOCAL_STORE_TEXTS.missingId('adjust', this.storageKey));
        await db.execute(RECORDS_SQL.upsert, [makePk(this.storageKey, id), this.storageKey, id, await this.storedValue(scope, next), ts]);
        committed = next;
      },
      settle: () => {
        if (!end() || committed === null) return;
        this.acceptCommitted(scope, committed);
      },
      revert: (error) => {
        if (!end()) return;
        // the list learns what the disk holds, which may be another
        // writer's value it had not seen yet
        if (seen !== null) this.acceptCommitted(scope, seen);
        this.trace('adjust_failed', { itemId: id, error: error === null ? 'batch' : errorText(error) });
        if (error !== null) this.emitDesktopWriteFailure('upsert', error, { itemId: id });
      },
    };
  }

  // The record as committed replaces the cached one in place; a list of
  // another store (or none loaded) is left for its next load.
  private acceptCommitted(scope: string, item: T): void {
    // a load running without a list yet must still learn the record
    if (!this.cache && this.preloadPromise && this.preloadScope === scope) this.startPartialList(scope);
    const partial = !this.isLoaded();
    if (this.cache && this.cacheStoreId === scope) {
      this.noteUnloaded(item.id, item);
      const list = this.cache;
      const index = this.indexed(list);
      const old = index.get(item.id);
      const at = old === undefined ? -1 : list.indexOf(old);
      if (at < 0) list.push(item);
      else list[at] = item;
      index.set(item.id, item);
      this.cacheRevision += 1;
      if (partial) this.snapshot.ping(Date.now(), true);
      else this.snapshot.write(list, Date.now());
    }
    this.emitPersistenceWriteVerified(scope || 'default', 'upsert', item.id, partial ? undefined : (this.cache?.length ?? 0), [item.id]);
    this.trace('adjust', { itemId: item.id, verified: true });
  }

  async upsertMany(items: T[]): Promise<number> {
    const tableKey = this.storageKey;
    if (!Array.isArray(items) || items.length === 0) return 0;
    if (!items.every(isEntity)) {
      this.emitDesktopWriteFailure('upsertMany', new Error(LOCAL_STORE_TEXTS.missingId('upsertMany', tableKey)), {
        count: items.length,
      });
      return 0;
    }
    return this.registered(`${tableKey}:upsertMany`, () => this.upsertManyRegistered(items));
  }

  private async upsertManyRegistered(items: T[]): Promise<number> {
    const tableKey = this.storageKey;
    const mutation = await this.beginMutation(
      (previous) => {
        const byId = new Map(previous.map((existing) => [existing.id, existing] as const));
        for (const item of items) byId.set(item.id, item);
        return [...byId.values()];
      },
      items.map((item) => item.id),
    );
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      const ts = Date.now();
      const rows = await Promise.all(items.map(async (item) => ({ id: item.id, value: await this.storedValue(mutation.scope, item) })));
      await this.refuseOverEncrypted(db, 'upsertMany', rows);
      await db.transaction(async (tx) => {
        await settleAll(rows.map((row) => tx.execute(RECORDS_SQL.upsert, [makePk(tableKey, row.id), tableKey, row.id, row.value, ts])));
      }, 'BEGIN IMMEDIATE');
      await this.verifyPresent(db, 'upsertMany', firstDistinctIds(items.map((item) => item.id)));
      const list = this.currentList(mutation);
      this.snapshot.write(list, ts);
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'upsertMany', undefined, list.length, mutation.ids);
      this.trace('upsert_many', { count: items.length, verified: true });
      return items.length;
    } catch (err) {
      this.trace('upsert_many_failed', { count: items.length, error: errorText(err) });
      this.restore(mutation);
      this.emitDesktopWriteFailure('upsertMany', err, { count: items.length });
      return 0;
    }
  }

  remove(id: string): Promise<boolean> {
    return this.registered(`${this.storageKey}:remove`, () => this.removeRegistered(id));
  }

  private async removeRegistered(id: string): Promise<boolean> {
    const tableKey = this.storageKey;
    const mutation = await this.beginRemove(id);
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.execute(RECORDS_SQL.deleteRow, [makePk(tableKey, id)]);
      await this.verifyAbsent(db, 'remove', [id]);
      this.settleVerified(mutation, 'remove', id, Date.now());
      return true;
    } catch (err) {
      this.restore(mutation);
      this.trace('remove_failed', { itemId: id, error: errorText(err) });
      this.emitDesktopWriteFailure('remove', err, { itemId: id });
      return false;
    }
  }

  async removeMany(ids: string[]): Promise<number> {
    const tableKey = this.storageKey;
    if (!Array.isArray(ids) || ids.length === 0) return 0;
    return this.registered(`${tableKey}:removeMany`, () => this.removeManyRegistered(ids));
  }

  private async removeManyRegistered(ids: string[]): Promise<number> {
    const tableKey = this.storageKey;
    const gone = new Set(ids);
    const mutation = await this.beginMutation(
      (previous) => previous.filter((item) => !gone.has(item.id)),
      [...gone],
      (index) => {
        for (const id of gone) index.delete(id);
      },
    );
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.transaction(async (tx) => {
        await settleAll(ids.map((id) => tx.execute(RECORDS_SQL.deleteRow, [makePk(tableKey, id)])));
      }, 'BEGIN IMMEDIATE');
      await this.verifyAbsent(db, 'removeMany', firstDistinctIds(ids));
      const list = this.currentList(mutation);
      this.snapshot.write(list, Date.now());
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'removeMany', undefined, list.length, mutation.ids);
      this.trace('remove_many', { count: ids.length, verified: true });
      return ids.length;
    } catch (err) {
      this.trace('remove_many_failed', { count: ids.length, error: errorText(err) });
      this.restore(mutation);
      this.emitDesktopWriteFailure('removeMany', err, { count: ids.length });
      return 0;
    }
  }

  clear(): Promise<boolean> {
    return this.registered(`${this.storageKey}:clear`, () => this.clearRegistered());
  }

  private async clearRegistered(): Promise<boolean> {
    const tableKey = this.storageKey;
    const mutation = await this.beginMutation(() => [], 'all');
    try {
      const db = await openStoreDatabase(mutation.scope || 'default');
      await db.execute(RECORDS_SQL.deleteTable, [tableKey]);
      const left = countOf(await db.select<{ c: unknown }>(RECORDS_SQL.countTable, [tableKey]));
      if (left !== 0) throw new Error(LOCAL_STORE_TEXTS.notCleared('clear', tableKey, left));
      this.snapshot.write([], Date.now());
      this.emitPersistenceWriteVerified(mutation.scope || 'default', 'clear', undefined, 0, 'all');
      removeScopedKey(tableKey);
      this.snapshot.dropWaiting();
      removeScopedKey(getFallbackSnapshotKey(tableKey));
      removeScopedKey(getCompatPingKey(tableKey));
      this.trace('clear', { verified: true });
      return true;
    } catch (err) {
      this.restore(mutation);
      this.trace('clear_failed', { error: errorText(err) });
      this.emitDesktopWriteFailure('clear', err, {});
      return false;
    }
  }
}

export function createLocalStore<T extends EntityRecord = EntityRecord>(tableKey: string, options: LocalStoreOptions = {}): SqliteLocalStore<T> {
  return new SqliteLocalStore<T>(tableKey, options);
}
