// Document counters: the last number of each kind ("venda", "os") given out
// in a store, kept as a row of the store file's `kv` table and moved in the
// same transaction that stores the numbered document (write-batch.ts). A
// power cut therefore keeps the counter and the documents together: a
// number that reached a receipt is on disk with its document, and one whose
// document was rolled back was never taken.
//
// Easy to get wrong:
// - a reservation holds its counter until the batch ends (commit, failure or
//   discard): a second document of the same kind waits, so two never read
//   the same last number; release it on every path (release is idempotent);
// - inside the transaction the stored value is looked at again: another
//   window that took the number meanwhile makes the commit fail, never a
//   repeated number;
// - `floor` is asked with the stored value (null when the row does not exist
//   yet) and lets a caller carry an older counter over once.
import { openStoreDatabase, type SqlStatementRunner } from './db';
import { KV_SQL } from './kv';

const COUNTER_TEXTS = {
  taken: (key: string, n: number) => `[Contador] ${key}: o número ${n} já foi usado por outro documento.`,
} as const;

export interface NumberReservation {
  readonly scope: string;
  readonly key: string;
  readonly value: number;
  /** Ends the hold on the counter; called by the batch, or by the caller when no batch took it. */
  release(): void;
  /** Called once, after the COMMIT that stored the number. */
  readonly onCommit?: () => void;
}

const tails = new Map<string, Promise<void>>();

function counterKey(kind: string): string {
  return `counter:${kind}`;
}

function asCount(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  return Number.isSafeInteger(n) && n >= 0 ? n : null;
}

async function readCounter(db: SqlStatementRunner, key: string): Promise<number | null> {
  const rows = await db.select<{ value: unknown }>(KV_SQL.get, [key]);
  return rows.length > 0 ? asCount(rows[0].value) : null;
}

/**
 * Waits for the counter of `kind` in store `scope`, reads it and answers the
 * next number, held until released. Rejects when the store cannot be read
 * (the hold is then already released).
 */
export async function reserveNumber(
  scope: string,
  kind: string,
  floor: (stored: number | null) => number | Promise<number>,
  onCommit?: () => void,
): Promise<NumberReservation> {
  const key = counterKey(kind);
  const lock = `${scope}\u0000${key}`;
  const previous = tails.get(lock) ?? Promise.resolve();
  let open!: () => void;
  const mine = new Promise<void>((resolve) => (open = resolve));
  const tail = previous.then(() => mine);
  tails.set(lock, tail);
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    open();
    if (tails.get(lock) === tail) tails.delete(lock);
  };
  await previous;
  try {
    const db = await openStoreDatabase(scope || 'default');
    const stored = await readCounter(db, key);
    const base = Math.max(stored ?? 0, Math.floor(await floor(stored)) || 0);
    return { scope, key, value: base + 1, release, onCommit };
  } catch (err) {
    release();
    throw err;
  }
}

/** Inside the transaction: refuses a number already stored, then stores it. */
export async function writeReservedNumber(tx: SqlStatementRunner, reservation: NumberReservation, ts: number): Promise<void> {
  const stored = await readCounter(tx, reservation.key);
  if (stored !== null && stored >= reservation.value) throw new Error(COUNTER_TEXTS.taken(reservation.key, reservation.value));
  await tx.execute(KV_SQL.set, [reservation.key, String(reservation.value), ts]);
}
