// Writes to several collections of one store that stand or fall together: a
// sale's stock, the sale and its ledger postings. Each write is taken into
// its collection's list when it is staged (as a single write is); `commit`
// then sends every row in one transaction on the store's connection
// (BEGIN IMMEDIATE … COMMIT), checks inside it that each row is there (or
// gone), and only after COMMIT announces the writes, in staging order. A
// failure anywhere rolls the transaction back and puts every list back: no
// row of the batch is on disk and no listener heard of any of them.
//
// Easy to get wrong:
// - between staging and commit the lists already hold the staged records,
//   as they do while a single write is on its way; what must not be seen
//   before the commit is the announcement, and that waits;
// - the rows are sent together and the transaction holds the connection
//   only for the time of the sending: nothing awaits page work inside it;
// - one store per batch: rows of two stores' files cannot share a
//   transaction, so staging into another store is refused;
// - an adjust (`adjust`) is not staged into the list: it is computed from
//   the stored row inside the transaction and the list learns the committed
//   record after COMMIT, so a failed batch has nothing to put back and can
//   never leave its value over another write's;
// - a document number (`takeNumber`) is written in the same transaction as
//   its document; the reservation is released whatever the outcome.
import { errorText } from '../platform';
import { openStoreDatabase } from './db';
import { RECORDS_SQL, LOCAL_STORE_TEXTS, type EntityRecord, type StagedAdjust, type StagedWrite } from './local-store';
import { writeReservedNumber, type NumberReservation } from './counters';
import type { Repository } from './repositories';

const WRITE_BATCH_TEXTS = {
  otherStore: (tableKey: string) => `[WriteBatch] ${tableKey}: registro de outra loja no mesmo lote.`,
  discarded: 'lote descartado',
} as const;

type WriteBatchResult =
  | { ok: true }
  // `failedAt`: the index (in staging order) of the write that failed, and
  // `tableKey` its collection, when one did; null when the transaction
  // itself failed (BEGIN, COMMIT, the open).
  // `refused`: the reason an adjust's change gave (an `AdjustRefused`), a
  // business answer rather than a storage failure.
  | { ok: false; failedAt: number | null; tableKey: string | null; error: string; refused?: string };

/** Thrown by an adjust's change to refuse it with a reason for the user (e.g. stock short on disk). */
export class AdjustRefused extends Error {
  constructor(readonly motivo: string) {
    super(motivo);
  }
}

class BatchWriteError extends Error {
  constructor(
    readonly index: number | null,
    readonly failure: unknown,
  ) {
    super(errorText(failure));
  }
}

// SQLite's default bound on parameters is 999 in older builds.
const VERIFY_CHUNK = 500;

export class WriteBatch {
  private readonly staged: StagedWrite[] = [];
  private readonly adjusts: StagedAdjust[] = [];
  private numero: NumberReservation | null = null;
  private closed = false;

  get size(): number {
    return this.staged.length + this.adjusts.length;
  }

  /**
   * Stages a change of a stored record made from its row on disk inside the
   * transaction (a relative stock move); `change` may throw `AdjustRefused`.
   * False when the batch is closed or belongs to another store.
   */
  adjust<T extends EntityRecord>(repo: Repository<T>, id: string, change: (current: T) => T): boolean {
    const write = repo.localStore.stageAdjust(id, change);
    const scope = this.scope();
    if (this.closed || (scope !== null && scope !== write.scope)) {
      write.revert(this.closed ? new Error(WRITE_BATCH_TEXTS.discarded) : new Error(WRITE_BATCH_TEXTS.otherStore(write.tableKey)));
      return false;
    }
    this.adjusts.push(write);
    return true;
  }

  /** Stores a reserved document number with this batch; the batch releases it when it ends. */
  takeNumber(reservation: NumberReservation): boolean {
    const scope = this.scope();
    if (this.closed || this.numero || (scope !== null && scope !== reservation.scope)) {
      reservation.release();
      return false;
    }
    this.numero = reservation;
    return true;
  }

  private scope(): string | null {
    return this.staged[0]?.scope ?? this.adjusts[0]?.scope ?? this.numero?.scope ?? null;
  }

  /** Stages an upsert; false (nothing staged, the failure reported) when it cannot be. */
  async upsert<T extends EntityRecord>(repo: Repository<T>, item: T): Promise<boolean> {
    return this.add(await repo.localStore.stageUpsert(item));
  }

  /** Stages a removal; false when the id is not in the collection, as a repository's remove. */
  async remove<T extends EntityRecord>(repo: Repository<T>, id: string): Promise<boolean> {
    if (repo.getById(id) === null) return false;
    return this.add(await repo.localStore.stageRemove(id));
  }

  private add(write: StagedWrite | null): boolean {
    if (!write) return false;
    if (this.closed) {
      write.revert(new Error(WRITE_BATCH_TEXTS.discarded));
      return false;
    }
    const scope = this.scope();
    if (scope !== null && scope !== write.scope) {
      write.revert(new Error(WRITE_BATCH_TEXTS.otherStore(write.tableKey)));
      return false;
    }
    this.staged.push(write);
    return true;
  }

  /** Puts back everything staged, writing nothing. */
  discard(): void {
    this.closed = true;
    for (const write of this.staged.slice().reverse()) write.revert(null);
    for (const write of this.adjusts) write.revert(null);
    this.numero?.release();
  }

  async commit(): Promise<WriteBatchResult> {
    this.closed = true;
    const writes = this.staged;
    const adjusts = this.adjusts;
    const numero = this.numero;
    const scope = this.scope();
    if (scope === null) return { ok: true };
    // Failures are indexed in one order: the staged writes, then the adjusts.
    const tableOf = (i: number) => (i < writes.length ? writes[i].tableKey : adjusts[i - writes.length].tableKey);
    try {
      const db = await openStoreDatabase(scope || 'default');
      const ts = Date.now();
      await db.transaction(async (tx) => {
        for (let i = 0; i < writes.length; i++) {
          try {
            await writes[i].check(tx);
          } catch (err) {
            throw new BatchWriteError(i, err);
          }
        }
        if (numero) await writeReservedNumber(tx, numero, ts);
        // One after another: each reads its row, and opening and sealing a
        // value is page work the transaction has to wait for.
        for (let i = 0; i < adjusts.length; i++) {
          try {
            await adjusts[i].apply(tx, ts);
          } catch (err) {
            throw new BatchWriteError(writes.length + i, err);
          }
        }
        const sent = await Promise.allSettled(
          writes.map((w) =>
            w.op === 'upsert' ? tx.execute(RECORDS_SQL.upsert, [w.pk, w.tableKey, w.id, w.value, ts]) : tx.execute(RECORDS_SQL.deleteRow, [w.pk]),
          ),
        );
        const failed = sent.findIndex((r) => r.status === 'rejected');
        if (failed >= 0) throw new BatchWriteError(failed, (sent[failed] as PromiseRejectedResult).reason);
        const present = new Set<string>();
        for (let start = 0; start < writes.length; start += VERIFY_CHUNK) {
          const pks = writes.slice(start, start + VERIFY_CHUNK).map((w) => w.pk);
          const rows = await tx.select<{ pk: unknown }>(`SELECT pk FROM records WHERE pk IN (${pks.map(() => '?').join(', ')})`, pks);
          for (const row of rows) present.add(String(row.pk));
        }
        // The last write of a record decides what must be on disk.
        const last = new Map<string, number>();
        writes.forEach((w, i) => last.set(w.pk, i));
        for (const [pk, i] of last) {
          const w = writes[i];
          if (w.op === 'upsert' && !present.has(pk)) {
            throw new BatchWriteError(i, new Error(LOCAL_STORE_TEXTS.notPersisted('upsert', w.tableKey, w.id)));
          }
          if (w.op === 'remove' && present.has(pk)) {
            throw new BatchWriteError(i, new Error(LOCAL_STORE_TEXTS.notRemoved('remove', w.tableKey, w.id)));
          }
        }
      }, 'BEGIN IMMEDIATE');
    } catch (err) {
      const index = err instanceof BatchWriteError ? err.index : null;
      const cause = err instanceof BatchWriteError ? err.failure : err;
      numero?.release();
      // Reported once, by the collection whose row failed (the first one
      // when the transaction itself failed); the others are put back
      // quietly. A refusal is an answer, not a storage failure.
      const refused = cause instanceof AdjustRefused ? cause.motivo : undefined;
      const blamed = refused !== undefined ? -1 : (index ?? 0);
      for (let i = writes.length - 1; i >= 0; i--) writes[i].revert(i === blamed ? cause : null);
      adjusts.forEach((a, i) => a.revert(writes.length + i === blamed ? cause : null));
      const failure: WriteBatchResult = { ok: false, failedAt: index, tableKey: index === null ? null : tableOf(index), error: errorText(cause) };
      if (refused !== undefined) failure.refused = refused;
      return failure;
    }
    for (const write of writes) write.settle();
    for (const write of adjusts) write.settle();
    if (numero) {
      numero.release();
      try {
        numero.onCommit?.();
      } catch {
        // the number is stored; what follows its commit is the caller's tidying
      }
    }
    return { ok: true };
  }
}

export function createWriteBatch(): WriteBatch {
  return new WriteBatch();
}
