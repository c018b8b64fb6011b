// Document numbers, shared by sales, service orders and receipts: one
// counter per store and kind ("venda", "os", "recibo") in the store file, taken by a reservation
// and written in the transaction that stores the document (see
// web/data/counters.ts). A document that gets no number is saved anyway with
// a pending number.
//
// Easy to get wrong:
// - an older version kept the count in the store's local storage, as blocks
//   of 100 under `kestrova-sequence-ranges`; that count, and the highest
//   number stored in the collection, are carried over by the first number
//   taken here (the highest of them wins), and the local entry goes once the
//   store's counter has passed it, so the count never goes back;
// - the reservation must end on every path: hand it to the batch that stores
//   the document, or release it.
import { getActiveStoreId, getValidStoreId, isValidStoreId, readScopedJson, reserveNumber, writeScopedJson, type NumberReservation } from '../data';
import { logger } from '../diagnostics';

// One block of document numbers as an older version kept it in local storage.
interface SequenceRange {
  entity: string;
  storeId: string;
  start: number;
  end: number;
  next: number;
  deviceId: string;
  allocatedAt: string;
}

type DocumentKind = 'venda' | 'os' | 'recibo';

const SEQUENCE_RANGES_KEY = 'kestrova-sequence-ranges';
const PENDING_PREFIX = 'PEND-';

const SEQUENCE_TEXTS = {
  invalidStore: (entity: string) => `[SequenceRange] ⚠️ Store ID inválido para ${entity}. Não é possível consumir número.`,
  reserveFailed: (entity: string) => `[SequenceRange] Falha ao ler o contador de ${entity}; número não entregue.`,
  consumed: (entity: string, n: number) => `[SequenceRange] Número consumido: ${entity} #${n}`,
} as const;

function readMap(): Record<string, unknown> {
  const data = readScopedJson<unknown>(SEQUENCE_RANGES_KEY, {}).data;
  return data && typeof data === 'object' && !Array.isArray(data) ? { ...(data as Record<string, unknown>) } : {};
}

// The last number the local block handed out (its `next` − 1), 0 without one.
function legacyConsumed(key: string): number {
  const range = readMap()[key] as Partial<SequenceRange> | undefined;
  const next = range && typeof range === 'object' ? range.next : undefined;
  return typeof next === 'number' && Number.isFinite(next) ? Math.max(0, Math.floor(next) - 1) : 0;
}

function forgetLegacy(key: string, upTo: number): void {
  const map = readMap();
  if (!(key in map) || legacyConsumed(key) > upTo) return;
  delete map[key];
  writeScopedJson(SEQUENCE_RANGES_KEY, map);
}

/**
 * Holds the next number of `entity` in the active store; null (logged) when
 * there is no valid store or its counter cannot be read, and the document
 * takes a pending number. `maiorGravado` answers the highest number among
 * the stored documents: read only while the store has no counter yet.
 */
export async function reservarNumero(
  entity: DocumentKind,
  storeId: string,
  maiorGravado: () => number | Promise<number>,
): Promise<NumberReservation | null> {
  const store = isValidStoreId(storeId) ? storeId.trim() : getValidStoreId();
  if (!store) {
    logger.error(SEQUENCE_TEXTS.invalidStore(entity));
    return null;
  }
  const key = `${store}:${entity}`;
  try {
    const reservation = await reserveNumber(
      (getActiveStoreId() ?? '').trim(),
      entity,
      async (stored) => Math.max(legacyConsumed(key), stored === null ? await maiorGravado() : 0),
      () => {
        logger.diagnostic(SEQUENCE_TEXTS.consumed(entity, reservation.value));
        forgetLegacy(key, reservation.value);
      },
    );
    return reservation;
  } catch (err) {
    logger.warn(SEQUENCE_TEXTS.reserveFailed(entity), err);
    return null;
  }
}

/** The highest finite number in `field` of the given records, 0 without one. */
export function maiorNumero(records: readonly unknown[], field: string): number {
  let max = 0;
  for (const r of records) {
    const n = r && typeof r === 'object' ? (r as Record<string, unknown>)[field] : undefined;
    if (typeof n === 'number' && Number.isSafeInteger(n) && n > max) max = n;
  }
  return max;
}

// Pads, never truncates: 10250 stays 10250.
export function formatSequenceNumber(n: number, width = 4): string {
  return String(n).padStart(width, '0');
}

// A random fraction's base-36 text can be short (0.5 is "0.i"): pad so a
// pending number always has its 4 characters.
export function makePendingNumber(): string {
  const chars = Math.random().toString(36).substring(2, 6).toUpperCase();
  return PENDING_PREFIX + chars.padEnd(4, '0');
}
