// The all-or-nothing heart of a restore: the 18 collections are deleted and
// written in one transaction on the store's connection, so a failure (or a
// kill) before COMMIT leaves the store exactly as it was. Caches learn of the
// new rows only after the commit, through the snapshot and ping keys.
import {
  COLLECTION_TABLE,
  REPOSITORIES,
  beginWrite,
  encryptAtRest,
  endWrite,
  getCompatPingKey,
  getFallbackSnapshotKey,
  isCryptoDisabled,
  isValidStoreId,
  makePk,
  openStoreDatabase,
  removeScopedKey,
  scopedStorageKey,
  writeScopedJson,
} from '../data';
import { RECORDS_SQL } from '../data/local-store';
import { BACKUP_COLLECTIONS } from './format';
import { recordStage, startStage, timed } from './timing';

export const RESTORE_TX_LABEL = 'backup-restore:sqlite-transaction:p10k';

export const RESTORE_RECORDS_TEXTS = {
  cryptoOff: 'Criptografia local indisponível: restauração cancelada.',
} as const;

type Item = unknown;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const TENANT_KEY = /^kestrova:([^:]*):/;

/** Where a restore writes: the current store, else the backup's own. */
export function resolveRestoreStoreId(document: Record<string, unknown>, currentStoreId: string | null | undefined): string | undefined {
  if (currentStoreId && isValidStoreId(currentStoreId)) return currentStoreId;
  if (typeof document.storeId === 'string' && isValidStoreId(document.storeId)) return document.storeId;
  const integrity = isObject(document.integrity) ? document.integrity : {};
  if (typeof integrity.storeId === 'string' && isValidStoreId(integrity.storeId)) return integrity.storeId;
  const data = isObject(document.data) ? document.data : {};
  if (isObject(data.rawStorage)) {
    for (const key of Object.keys(data.rawStorage)) {
      const match = TENANT_KEY.exec(key);
      if (match && isValidStoreId(match[1])) return match[1];
    }
  }
  return undefined;
}

/**
 * The 18 arrays by backup key, each item stamped with the target store:
 * `storeId` always, `store_id` where present and on every settings row,
 * whose `id` becomes the store.
 */
export function stampBackupArrays(data: Record<string, unknown>, storeId: string | undefined): Record<string, Item[]> {
  const out: Record<string, Item[]> = {};
  const valid = Boolean(storeId && isValidStoreId(storeId));
  for (const { key } of BACKUP_COLLECTIONS) {
    const list = Array.isArray(data[key]) ? (data[key] as Item[]) : [];
    if (!valid) {
      out[key] = list.slice();
      continue;
    }
    out[key] = list.map((item) => {
      if (!isObject(item)) return item;
      const copy: Record<string, unknown> = { ...item, storeId };
      if ('store_id' in item || key === 'settings') copy.store_id = storeId;
      if (key === 'settings') copy.id = storeId;
      return copy;
    });
  }
  return out;
}

// One statement per row costs a bridge round trip per row; a few hundred rows
// per statement keep the parameter count far below SQLite's limit.
const ROWS_PER_STATEMENT = 400;

/** The repositories' upsert, for `n` rows at once (a later duplicate id replaces an earlier one). */
function upsertRows(n: number): string {
  const row = '(?, ?, ?, ?, ?)';
  return (
    `INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ${Array.from({ length: n }, () => row).join(', ')}\n` +
    'ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt'
  );
}

async function settleAll(work: Array<Promise<unknown>>): Promise<void> {
  const results = await Promise.allSettled(work);
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}

const TABLE_KEY_BY_BACKUP_KEY = new Map(COLLECTION_TABLE.map((c) => [c.backupKey, c.tableKey]));
const SNAPSHOT_HAS_SECRETS = new Set(COLLECTION_TABLE.filter((c) => REPOSITORIES[c.repository].snapshotHasSecrets).map((c) => c.backupKey));

function dispatchPing(key: string, value: string): void {
  try {
    window.dispatchEvent(new StorageEvent('storage', { key: scopedStorageKey(key), newValue: value }));
  } catch {
    // a page without a window reloads on its own
  }
}

/**
 * Deletes and writes the 18 collections of `storeId` in one transaction;
 * rejects (nothing changed) when any statement fails. Answers the time the
 * rows were stamped with.
 */
export async function writeRecordsTransaction(arrays: Record<string, Item[]>, storeId: string): Promise<number> {
  // Without encryption the records would land in the clear: write nothing.
  if (isCryptoDisabled()) throw new Error(RESTORE_RECORDS_TEXTS.cryptoOff);
  const db = await openStoreDatabase(storeId);
  const now = Date.now();
  beginWrite(RESTORE_TX_LABEL);
  try {
    const rows: Array<{ tableKey: string; item: Record<string, unknown> & { id: string } }> = [];
    for (const { key } of BACKUP_COLLECTIONS) {
      const tableKey = TABLE_KEY_BY_BACKUP_KEY.get(key)!;
      for (const item of arrays[key] ?? []) {
        if (isObject(item) && typeof item.id === 'string' && item.id !== '') rows.push({ tableKey, item: item as Record<string, unknown> & { id: string } });
      }
    }
    const seal = (at: number) =>
      Promise.all(
        rows
          .slice(at, at + ROWS_PER_STATEMENT)
          .map(async ({ tableKey, item }) => [makePk(tableKey, item.id), tableKey, item.id, await encryptAtRest(JSON.stringify(item)), now]),
      );
    let sealingMs = 0;
    const sealBatch = async (at: number) => {
      const started = startStage();
      const values = await seal(at);
      sealingMs += startStage() - started;
      // A seal that failed turned encryption off and answered the plain
      // text: nothing of it may reach the file.
      if (isCryptoDisabled()) throw new Error(RESTORE_RECORDS_TEXTS.cryptoOff);
      return values;
    };
    // Sealing (the page) and writing (the host) overlap: each batch is sent
    // without waiting for its answer while the next one is sealed; the
    // bridge runs one connection's statements in the order sent, and the
    // first failure rolls the whole transaction back.
    const first = await sealBatch(0);
    await timed('restore:sql', () =>
      db.transaction(async (tx) => {
        const sent: Array<Promise<unknown>> = [];
        for (const { key } of BACKUP_COLLECTIONS) sent.push(tx.execute(RECORDS_SQL.deleteTable, [TABLE_KEY_BY_BACKUP_KEY.get(key)!]));
        let values = first;
        for (let at = 0; ; ) {
          if (values.length > 0) sent.push(tx.execute(upsertRows(values.length), values.flat()));
          at += ROWS_PER_STATEMENT;
          if (at >= rows.length) break;
          try {
            values = await sealBatch(at);
          } catch (error) {
            await Promise.allSettled(sent);
            throw error;
          }
        }
        await settleAll(sent);
      }, 'BEGIN IMMEDIATE'),
    );
    recordStage('restore:seal', sealingMs);
  } finally {
    endWrite(RESTORE_TX_LABEL);
  }
  return now;
}

/**
 * After the commit: counts into `stats`, each collection's snapshot and ping
 * under the active store, and a ping event that drops its cache.
 */
export function refreshRestoredCaches(arrays: Record<string, Item[]>, stats: Record<string, number>, now: number): void {
  for (const { key } of BACKUP_COLLECTIONS) {
    const tableKey = TABLE_KEY_BY_BACKUP_KEY.get(key)!;
    const items = arrays[key] ?? [];
    stats[key] = items.length;
    // A snapshot that does not fit must not leave the one from before the
    // restore behind: a failed load would fall back to it. A collection with
    // secrets (device passwords) gets none here: written plain they would sit
    // in the clear; its repository writes a sealed one on its next change.
    const snapshotKey = getFallbackSnapshotKey(tableKey);
    if (SNAPSHOT_HAS_SECRETS.has(key) || !writeScopedJson(snapshotKey, items).success) removeScopedKey(snapshotKey);
    writeScopedJson(getCompatPingKey(tableKey), now);
    removeScopedKey(tableKey);
    dispatchPing(getCompatPingKey(tableKey), String(now));
  }
}

/**
 * Replaces the 18 collections of `storeId` with the stamped arrays in one
 * transaction; rejects (nothing changed) when any statement fails.
 */
export async function restoreRecordsInTransaction(
  arrays: Record<string, Item[]>,
  stats: Record<string, number>,
  storeId: string,
): Promise<void> {
  const now = await writeRecordsTransaction(arrays, storeId);
  refreshRestoredCaches(arrays, stats, now);
}
