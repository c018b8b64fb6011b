// The all-or-nothing heart of a restore: the 18 collections are deleted and
// written in one transaction on the store's connection (by the host, which
// seals them), so a failure (or a
// kill) before COMMIT leaves the store exactly as it was. Caches learn of the
// new rows only after the commit, through the snapshot and ping keys.
import {
  COLLECTION_TABLE,
  REPOSITORIES,
  beginWrite,
  dataKeyFile,
  endWrite,
  getCompatPingKey,
  getFallbackSnapshotKey,
  isCryptoDisabled,
  isValidStoreId,
  openStoreDatabase,
  removeScopedKey,
  scopedStorageKey,
  writeScopedJson,
  SNAPSHOT_LIMIT_CHARS,
} from '../data';
import { storage } from '../platform';
import { BACKUP_COLLECTIONS } from './format';
import type { HeldBackup } from './held';
import { restoreHeldOnHost } from './host-backup';
import { timed } from './timing';

const RESTORE_TX_LABEL = 'backup-restore:sqlite-transaction:p10k';

export const RESTORE_RECORDS_TEXTS = {
  cryptoOff: 'Criptografia local indisponível: restauração cancelada.',
} as const;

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

const TABLE_KEY_BY_BACKUP_KEY = new Map(COLLECTION_TABLE.map((c) => [c.backupKey, c.tableKey]));
const SNAPSHOT_HAS_SECRETS = new Set(COLLECTION_TABLE.filter((c) => REPOSITORIES[c.repository].snapshotHasSecrets).map((c) => c.backupKey));

function dispatchPing(key: string, value: string): void {
  try {
    window.dispatchEvent(new StorageEvent('storage', { key: scopedStorageKey(key), newValue: value }));
  } catch {
    // a page without a window reloads on its own
  }
}

/** What the caches learn of a restore: items by backup key, and the snapshot texts that fit by tableKey. */
export interface RestoredCollections {
  lengths: Record<string, number>;
  snapshots: Record<string, string>;
}

function writeSnapshot(key: string, text: string | undefined): boolean {
  if (text === undefined) return false;
  try {
    const local = storage();
    if (!local) return false;
    local.setItem(scopedStorageKey(key), text);
    return true;
  } catch {
    return false;
  }
}

/**
 * After the commit: counts into `stats`, each collection's snapshot and ping
 * under the active store, and a ping event that drops its cache.
 */
export function applyRestoredCaches(restored: RestoredCollections, stats: Record<string, number>, now: number): void {
  for (const { key } of BACKUP_COLLECTIONS) {
    const tableKey = TABLE_KEY_BY_BACKUP_KEY.get(key)!;
    stats[key] = restored.lengths[key] ?? 0;
    // A snapshot that does not fit must not leave the one from before the
    // restore behind: a failed load would fall back to it. A collection with
    // secrets (device passwords) gets none here: written plain they would sit
    // in the clear; its repository writes a sealed one on its next change.
    const snapshotKey = getFallbackSnapshotKey(tableKey);
    if (SNAPSHOT_HAS_SECRETS.has(key) || !writeSnapshot(snapshotKey, restored.snapshots[tableKey])) removeScopedKey(snapshotKey);
    writeScopedJson(getCompatPingKey(tableKey), now);
    removeScopedKey(tableKey);
    dispatchPing(getCompatPingKey(tableKey), String(now));
  }
}

/** The tableKeys whose snapshot may be kept plain. */
function plainSnapshotTables(): string[] {
  return BACKUP_COLLECTIONS.filter(({ key }) => !SNAPSHOT_HAS_SECRETS.has(key)).map(({ key }) => TABLE_KEY_BY_BACKUP_KEY.get(key)!);
}

/**
 * Deletes and writes the 18 collections of `storeId` from a file the host
 * holds, stamped and sealed there, in one transaction; rejects (nothing
 * changed) when anything fails.
 */
export async function writeHeldTransaction(
  info: HeldBackup,
  storeId: string,
): Promise<{ committedAt: number; counts: Record<string, number>; restored: RestoredCollections }> {
  if (isCryptoDisabled()) throw new Error(RESTORE_RECORDS_TEXTS.cryptoOff);
  const keyFile = await dataKeyFile(true);
  if (!keyFile || isCryptoDisabled()) throw new Error(RESTORE_RECORDS_TEXTS.cryptoOff);
  const db = await openStoreDatabase(storeId);
  const now = Date.now();
  beginWrite(RESTORE_TX_LABEL);
  try {
    const answer = await timed('restore:sql', () =>
      db.exclusive((alias) =>
        restoreHeldOnHost(info, {
          db: alias,
          keyFile,
          storeId,
          snapshotTables: plainSnapshotTables(),
          snapshotLimit: SNAPSHOT_LIMIT_CHARS,
          updatedAt: now,
        }),
      ),
    );
    return { committedAt: now, counts: answer.counts ?? {}, restored: { lengths: answer.lengths ?? {}, snapshots: answer.snapshots ?? {} } };
  } finally {
    endWrite(RESTORE_TX_LABEL);
  }
}
