// Document number ranges, shared by sales and service orders: blocks of 100
// numbers per store and kind ("venda", "os") kept in the store's local
// storage, consumed one by one. A document that gets no number is saved
// anyway with a pending number.
//
// Easy to get wrong:
// - `consumeSequenceNumber` is synchronous from reading the map to writing
//   it back, so two documents saved at once never share a number; keep it so;
// - a number whose write-back failed is not taken: it would be handed out
//   again, so the caller gets null and uses a pending number;
// - consume allocates exactly 100 whatever size `allocateSequenceRange` was
//   last asked for.
import { getDeviceId, getValidStoreId, isValidStoreId, readScopedJson, writeScopedJson } from '../data';
import { logger } from '../diagnostics';

// One block of document numbers of a store and a kind ("venda", "os").
export interface SequenceRange {
  entity: string;
  storeId: string;
  start: number;
  end: number;
  next: number;
  deviceId: string;
  allocatedAt: string;
}

export const SEQUENCE_RANGES_KEY = 'kestrova-sequence-ranges';
export const SEQUENCE_BLOCK_SIZE = 100;
export const PENDING_PREFIX = 'PEND-';

export const SEQUENCE_TEXTS = {
  invalidStoreAllocate: (entity: string) => `[SequenceRange] ⚠️ Store ID inválido para ${entity}. Não é possível alocar range.`,
  invalidStoreConsume: (entity: string) => `[SequenceRange] ⚠️ Store ID inválido para ${entity}. Não é possível consumir número.`,
  consumed: (entity: string, n: number) => `[SequenceRange] Número consumido: ${entity} #${n}`,
  writeFailed: (entity: string) => `[SequenceRange] Falha ao gravar range de ${entity}; número não entregue.`,
} as const;

type RangeMap = Record<string, SequenceRange>;

function chooseStore(storeId: string | null | undefined): string | null {
  if (isValidStoreId(storeId)) return storeId.trim();
  return getValidStoreId();
}

function readMap(): RangeMap {
  const read = readScopedJson<unknown>(SEQUENCE_RANGES_KEY, {});
  const data = read.data;
  return data && typeof data === 'object' && !Array.isArray(data) ? { ...(data as RangeMap) } : {};
}

function usable(range: SequenceRange | undefined): range is SequenceRange {
  return !!range && typeof range === 'object' && typeof range.next === 'number' && typeof range.end === 'number' && range.next <= range.end;
}

function newRange(entity: string, storeId: string, old: SequenceRange | undefined, blockSize: number): SequenceRange {
  const start = old && typeof old.end === 'number' && Number.isFinite(old.end) ? old.end + 1 : 1;
  const size = Math.max(1, blockSize);
  return {
    entity,
    storeId,
    start,
    end: start + size - 1,
    next: start,
    deviceId: getDeviceId() || '',
    allocatedAt: new Date().toISOString(),
  };
}

export function allocateSequenceRange(entity: string, storeId: string, blockSize: number = SEQUENCE_BLOCK_SIZE): SequenceRange | null {
  const store = chooseStore(storeId);
  if (!store) {
    logger.error(SEQUENCE_TEXTS.invalidStoreAllocate(entity));
    return null;
  }
  const key = `${store}:${entity}`;
  const map = readMap();
  const current = map[key];
  if (usable(current)) return current;
  const range = newRange(entity, store, current, Number.isFinite(blockSize) ? blockSize : SEQUENCE_BLOCK_SIZE);
  map[key] = range;
  if (!writeScopedJson(SEQUENCE_RANGES_KEY, map).success) return null;
  return range;
}

export function consumeSequenceNumber(entity: string, storeId: string): number | null {
  const store = chooseStore(storeId);
  if (!store) {
    logger.error(SEQUENCE_TEXTS.invalidStoreConsume(entity));
    return null;
  }
  const key = `${store}:${entity}`;
  const map = readMap();
  let range = map[key];
  if (!usable(range)) range = newRange(entity, store, range, SEQUENCE_BLOCK_SIZE);
  const n = range.next;
  map[key] = { ...range, next: n + 1 };
  if (!writeScopedJson(SEQUENCE_RANGES_KEY, map).success) {
    logger.warn(SEQUENCE_TEXTS.writeFailed(entity));
    return null;
  }
  logger.diagnostic(SEQUENCE_TEXTS.consumed(entity, n));
  return n;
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
