// How a collection's rows come into the page: the host's bulk read (values
// opened there) or the page's own select, decryption and parse; the legacy
// list moved into SQLite on a first load; the fallback snapshot read when a
// load fails; and the writes of this run laid over a load's result. Plain
// functions of one collection's table key: the store keeps the state.
import { hasErrorCode } from '../platform';
import { logger } from '../diagnostics/logger';
import { type StoreConnection } from './db';
import { dataKeyFile, decryptAtRest, isCryptoDisabled, isEncryptedValue } from './crypto';
import { readScopedJson, removeScopedKey, scopedStorageKey } from './scoped-storage';
import { openSealedFields, openSealedSnapshot, parseStoredSnapshot } from './snapshot';
import { storage } from '../platform/storage';
import {
  DECRYPT_CHUNK,
  LOCAL_STORE_TEXTS,
  NATIVE_READ_UNAVAILABLE,
  RECORDS_SQL,
  getFallbackSnapshotKey,
  isEntity,
  makePk,
  settleAll,
  type EntityRecord,
} from './local-store-parts';

interface RowsRead<T> {
  items: T[];
  encrypted: number;
  failed: number;
  rows: number;
}

// A sealed snapshot is opened with the data key; a plain one of a
// collection that must be sealed (an older version's) is read this once
// and rewritten sealed, or removed without a key.
export async function readFallbackList<T extends EntityRecord>(
  tableKey: string,
  sealed: boolean,
  requestSealed: (key: string, list: readonly T[]) => void,
): Promise<T[]> {
  const key = scopedStorageKey(getFallbackSnapshotKey(tableKey));
  const stored = parseStoredSnapshot(storage()?.getItem(key) ?? null);
  if (stored?.kind === 'sealed') {
    const list = await openSealedSnapshot(stored.sealed);
    if (list) return list.filter(isEntity) as T[];
  } else if (stored?.kind === 'plain') {
    const list = (await openSealedFields(stored.list)) as T[];
    if (sealed) requestSealed(key, list);
    return list;
  }
  const legacy = readScopedJson<unknown>(tableKey, null);
  if (legacy.success && Array.isArray(legacy.data)) return legacy.data as T[];
  return [];
}

/** Whether an older version left a list of this collection in local storage. */
export function hasLegacyList(tableKey: string): boolean {
  const legacy = readScopedJson<unknown>(tableKey, null);
  return legacy.success && Array.isArray(legacy.data) && legacy.data.length > 0;
}

// The legacy list of an older version, moved into an empty table in one
// transaction; `storedValue` makes each row's value.
export async function migrateLegacyList(db: StoreConnection, tableKey: string, storedValue: (item: unknown) => Promise<string>): Promise<void> {
  const legacy = readScopedJson<unknown>(tableKey, []);
  const list = legacy.success && Array.isArray(legacy.data) ? (legacy.data as unknown[]) : [];
  if (list.length === 0) return;
  try {
    const ts = Date.now();
    const rows = await Promise.all(
      list.filter(isEntity).map(async (item) => [makePk(tableKey, item.id), tableKey, item.id, await storedValue(item), ts]),
    );
    await db.transaction(async (tx) => {
      await settleAll(rows.map((row) => tx.execute(RECORDS_SQL.upsert, row)));
    }, 'BEGIN TRANSACTION');
  } catch (err) {
    logger.error(LOCAL_STORE_TEXTS.migrationFailed(tableKey), err);
    throw err;
  }
  removeScopedKey(tableKey);
}

// The host reads and opens the values in one call where it can; the
// page's own path (one select, one decryption and one parse per value)
// stays for a host without that call or without the key file.
export async function readRows<T extends EntityRecord>(db: StoreConnection, tableKey: string): Promise<RowsRead<T>> {
  const native = await loadNatively<T>(db, tableKey);
  if (native) return native;
  const rows = await db.select<{ value: unknown }>(RECORDS_SQL.selectValues, [tableKey]);
  return { ...(await decodeRows<T>(rows)), rows: rows.length };
}

async function loadNatively<T extends EntityRecord>(db: StoreConnection, tableKey: string): Promise<RowsRead<T> | null> {
  if (!db.loadRecords) return null;
  try {
    // The key is loaded only once a value needs it, as a decryption would;
    // a look at one row says so before the read, which without the key
    // would read the whole collection for nothing.
    let known = await dataKeyFile(false);
    if (known === null && !isCryptoDisabled() && (await db.select(RECORDS_SQL.anySealed, [tableKey])).length > 0) known = await dataKeyFile(true);
    let loaded = await db.loadRecords(tableKey, known);
    // A sealed value written since the look.
    if (known === null && loaded.encrypted > 0 && !isCryptoDisabled()) {
      const keyFile = await dataKeyFile(true);
      if (keyFile) loaded = await db.loadRecords(tableKey, keyFile);
    }
    const items: T[] = [];
    for (const item of loaded.items) {
      if (typeof item !== 'string') {
        if (isEntity(item)) items.push(item as T);
        continue;
      }
      try {
        const parsed: unknown = JSON.parse(item);
        if (isEntity(parsed)) items.push(parsed as T);
      } catch {
        // not a record: skipped without counting
      }
    }
    return { items, encrypted: loaded.encrypted, failed: loaded.failed, rows: loaded.rows };
  } catch (err) {
    if (hasErrorCode(err, ...NATIVE_READ_UNAVAILABLE)) return null;
    throw err;
  }
}

async function decodeRows<T extends EntityRecord>(rows: Array<{ value: unknown }>): Promise<Omit<RowsRead<T>, 'rows'>> {
  let encrypted = 0;
  let failed = 0;
  const items: T[] = [];
  for (let start = 0; start < rows.length; start += DECRYPT_CHUNK) {
    const chunk = rows.slice(start, start + DECRYPT_CHUNK);
    const texts = await Promise.all(
      chunk.map(async (row): Promise<string | null> => {
        const value = row.value;
        if (typeof value !== 'string') return null;
        if (!isEncryptedValue(value)) return value;
        encrypted += 1;
        try {
          const plain = await decryptAtRest(value);
          if (isEncryptedValue(plain)) {
            failed += 1;
            return null;
          }
          return plain;
        } catch {
          failed += 1;
          return null;
        }
      }),
    );
    for (const text of texts) {
      if (text === null) continue;
      try {
        const parsed: unknown = JSON.parse(text);
        if (isEntity(parsed)) items.push(parsed as T);
      } catch {
        // not a record: skipped without counting
      }
    }
  }
  return { items, encrypted, failed };
}

/**
 * The writes of this run laid over a load's rows: the rows may be from
 * before or after each write, and the result is the same either way, each
 * record in its stored place and a new one last. `writes`: by id, in write
 * order, null for a removal.
 */
export function layWritesOver<T extends EntityRecord>(loaded: readonly T[], writes: ReadonlyMap<string, T | null>): T[] {
  let list = loaded.slice();
  const at = new Map<string, number>();
  list.forEach((item, i) => at.set(item.id, i));
  const gone = new Set<number>();
  for (const [id, item] of writes) {
    const i = at.get(id);
    if (item === null) {
      if (i !== undefined) gone.add(i);
    } else if (i === undefined) {
      at.set(id, list.length);
      list.push(item);
    } else {
      list[i] = item;
    }
  }
  if (gone.size > 0) list = list.filter((_, i) => !gone.has(i));
  return list;
}
