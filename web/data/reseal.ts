// Values stored in plain text while the run had no key (a key file that
// could not be read at that start, or rows of an older version) are sealed
// once a later start has the key: the store's `records` rows, the `kv`
// entries that are kept encrypted, and the fallback snapshots of the
// collections holding people's data. It runs in the background after the
// start-up load and never holds the page: rows go in small batches, each
// sealed and checked in the page (the sealed text opens to the same value)
// before one transaction writes it, and read back after the commit.
//
// Easy to get wrong:
// - a plain value is only ever replaced by its own sealed form, and only
//   while it is still the stored value (`WHERE value = <plain>`): a write
//   that changed the row meanwhile wins;
// - `updatedAt` stays as it is, since loads keep the collection in that
//   order;
// - a crash between or inside batches leaves each row plain or sealed, both
//   of which every read takes;
// - nothing is done, and the key is not even loaded, when there is nothing
//   plain to seal;
// - finding plain rows reads every row of the store: a start does it only
//   while `kv` says plain rows may exist (never checked since this version,
//   or a run wrote one since), not at every start of a large store.
import { logger } from '../diagnostics/logger';
import { decryptAtRest, encryptAtRest, isCryptoDisabled, isEncryptedValue } from './crypto';
import { openGlobalDatabase, openStoreDatabase, type StoreConnection } from './db';
import { ENCRYPTED_KV_KEYS, ENCRYPTED_KV_PREFIXES, kvGet, kvSet } from './kv';
import { beginWrite, endWrite } from './pending';
import { sealPlainSnapshots } from './snapshot';
import { getActiveStoreId } from './store-id';

const RESEAL_BATCH_ROWS = 200;
// A pause between batches, so the page's own reads and writes take turns.
const RESEAL_PAUSE_MS = 25;
const RESEAL_WRITE_LABEL = 'records:seal';

export const RESEAL_SQL = {
  plainRows: "SELECT pk, value FROM records WHERE pk > ? AND substr(value, 1, 7) <> 'enc:v1:' AND value <> '' ORDER BY pk LIMIT ?",
  sealRow: 'UPDATE records SET value = ? WHERE pk = ? AND value = ?',
  storedValues: (n: number) => `SELECT pk, value FROM records WHERE pk IN (${new Array(n).fill('?').join(', ')})`,
  plainKv: (keys: number, prefixes: readonly string[]) =>
    `SELECT key, value FROM kv WHERE (key IN (${new Array(keys).fill('?').join(', ')})` +
    prefixes.map((p) => ` OR substr(key, 1, ${p.length}) = ?`).join('') +
    ") AND substr(value, 1, 7) <> 'enc:v1:' AND value <> ''",
  sealKv: 'UPDATE kv SET value = ? WHERE key = ? AND value = ?',
  storedKv: 'SELECT value FROM kv WHERE key = ?',
} as const;

const RESEAL_TEXTS = {
  done: (rows: number, kv: number) => `[DesktopCrypto] ${rows} registro(s) e ${kv} chave(s) gravados sem cifra foram cifrados.`,
  stopped: (reason: string) => `[DesktopCrypto] Cifragem dos registros gravados sem cifra interrompida: ${reason}`,
  noKey: 'sem chave de cifra nesta sessão',
  mismatch: 'o valor cifrado não abriu igual ao original',
  notSealed: (pk: string) => `${pk} continua sem cifra após o COMMIT`,
  storeChanged: 'a loja ativa mudou',
} as const;

// "0": the store's rows were all found sealed; "1": a run wrote a plain row
// since; absent: never checked.
const PLAIN_ROWS_KEY = (storeId: string) => `plain_rows:${storeId}`;
const plainWrittenThisRun = new Set<string>();

/** A row of `storeId` was stored plain (encryption off): the next start with a key looks for it. */
export function notePlainRecordWrite(storeId: string): void {
  if (plainWrittenThisRun.has(storeId)) return;
  plainWrittenThisRun.add(storeId);
  void kvSet(PLAIN_ROWS_KEY(storeId), '1').catch(() => undefined);
}

async function plainRowsPossible(storeId: string): Promise<boolean> {
  try {
    return (await kvGet(PLAIN_ROWS_KEY(storeId))) !== '0';
  } catch {
    return true;
  }
}

interface ResealResult {
  sealed: number;
  /** Why it stopped before the end, when it did. */
  stopped?: string;
}

interface ResealOptions {
  /** Looks for plain rows even where `kv` says every row was found sealed. */
  always?: boolean;
  batchRows?: number;
  pauseMs?: number;
  /** Asked before each batch; false stops the work (a store change, a close). */
  keepGoing?: () => boolean;
}

class Stop extends Error {}

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The sealed form of `plain`, checked to open to the same text.
async function sealChecked(plain: string): Promise<string> {
  const sealed = await encryptAtRest(plain);
  if (!isEncryptedValue(sealed) || isCryptoDisabled()) throw new Stop(RESEAL_TEXTS.noKey);
  if ((await decryptAtRest(sealed)) !== plain) throw new Stop(RESEAL_TEXTS.mismatch);
  return sealed;
}

function stopText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}

/** Seals the plain `records` rows of a store's file, batch by batch. */
export async function sealPlainRecords(storeId: string, options: ResealOptions = {}): Promise<ResealResult> {
  const batchRows = options.batchRows ?? RESEAL_BATCH_ROWS;
  const pauseMs = options.pauseMs ?? RESEAL_PAUSE_MS;
  const keepGoing = options.keepGoing ?? (() => true);
  const result: ResealResult = { sealed: 0 };
  // the switch already said why, once
  if (isCryptoDisabled()) return result;
  if (!options.always && !(await plainRowsPossible(storeId))) return result;
  let db: StoreConnection;
  try {
    db = await openStoreDatabase(storeId);
  } catch (err) {
    return { sealed: 0, stopped: stopText(err) };
  }
  let after = '';
  try {
    for (;;) {
      if (!keepGoing()) throw new Stop(RESEAL_TEXTS.storeChanged);
      const rows = await db.select<{ pk: unknown; value: unknown }>(RESEAL_SQL.plainRows, [after, batchRows]);
      if (rows.length === 0) break;
      after = String(rows[rows.length - 1].pk);
      const batch = await Promise.all(
        rows
          .filter((row): row is { pk: string; value: string } => typeof row.pk === 'string' && typeof row.value === 'string')
          .map(async (row) => ({ pk: row.pk, plain: row.value, sealed: await sealChecked(row.value) })),
      );
      if (batch.length === 0) continue;
      if (!keepGoing()) throw new Stop(RESEAL_TEXTS.storeChanged);
      let changed = 0;
      beginWrite(RESEAL_WRITE_LABEL);
      try {
        // sent together (the connection keeps their order); the ROLLBACK of a
        // failure waits until every one of them has ended
        await db.transaction(async (tx) => {
          const sent = await Promise.allSettled(batch.map((row) => tx.execute(RESEAL_SQL.sealRow, [row.sealed, row.pk, row.plain])));
          const failed = sent.find((r): r is PromiseRejectedResult => r.status === 'rejected');
          if (failed) throw failed.reason;
          for (const r of sent) if (r.status === 'fulfilled') changed += Number(r.value.rowsAffected) || 0;
        }, 'BEGIN IMMEDIATE');
      } finally {
        endWrite(RESEAL_WRITE_LABEL);
      }
      const plainOf = new Map(batch.map((row) => [row.pk, row.plain]));
      const back = await db.select<{ pk: unknown; value: unknown }>(RESEAL_SQL.storedValues(batch.length), [...plainOf.keys()]);
      const left = back.find((row) => plainOf.get(String(row.pk)) === row.value);
      if (left) throw new Stop(RESEAL_TEXTS.notSealed(String(left.pk)));
      // a row written anew meanwhile was left to that write
      result.sealed += changed;
      if (rows.length < batchRows) break;
      await pause(pauseMs);
    }
  } catch (err) {
    result.stopped = stopText(err);
  }
  if (!result.stopped && !plainWrittenThisRun.has(storeId) && !isCryptoDisabled()) {
    await kvSet(PLAIN_ROWS_KEY(storeId), '0').catch(() => undefined);
  }
  return result;
}

/** Seals the plain values of the `kv` keys that are kept encrypted. */
export async function sealPlainKvEntries(): Promise<ResealResult> {
  const result: ResealResult = { sealed: 0 };
  if (isCryptoDisabled()) return result;
  try {
    const db = await openGlobalDatabase();
    const rows = await db.select<{ key: unknown; value: unknown }>(RESEAL_SQL.plainKv(ENCRYPTED_KV_KEYS.length, ENCRYPTED_KV_PREFIXES), [
      ...ENCRYPTED_KV_KEYS,
      ...ENCRYPTED_KV_PREFIXES,
    ]);
    for (const row of rows) {
      if (typeof row.key !== 'string' || typeof row.value !== 'string') continue;
      const sealed = await sealChecked(row.value);
      const label = `desktop-kv:seal:${row.key}`;
      beginWrite(label);
      try {
        await db.execute(RESEAL_SQL.sealKv, [sealed, row.key, row.value]);
      } finally {
        endWrite(label);
      }
      const back = await db.select<{ value: unknown }>(RESEAL_SQL.storedKv, [row.key]);
      if (back[0]?.value === row.value) throw new Stop(RESEAL_TEXTS.notSealed(row.key));
      result.sealed += 1;
    }
  } catch (err) {
    result.stopped = stopText(err);
  }
  return result;
}

/**
 * The start's sealing of what was stored plain: snapshots, `kv` entries and
 * the active store's rows. Never rejects; logs one line of what it did.
 */
export async function sealStoredPlainText(
  storeId: string,
  snapshotTables: ReadonlySet<string>,
  options: ResealOptions = {},
): Promise<{
  rows: ResealResult;
  kv: ResealResult;
}> {
  const keepGoing = options.keepGoing ?? (() => (getActiveStoreId() || 'default') === storeId);
  try {
    await sealPlainSnapshots(snapshotTables);
  } catch {
    // the next start tries again
  }
  const kv = await sealPlainKvEntries();
  const rows = await sealPlainRecords(storeId, { ...options, keepGoing });
  if (rows.sealed > 0 || kv.sealed > 0) logger.info(RESEAL_TEXTS.done(rows.sealed, kv.sealed));
  const stopped = rows.stopped ?? kv.stopped;
  if (stopped && stopped !== RESEAL_TEXTS.storeChanged) logger.warn(RESEAL_TEXTS.stopped(stopped));
  return { rows, kv };
}
