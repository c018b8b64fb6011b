// Stock reservations: units held by sales that are between their stock
// check and their stock update, so a second sale cannot sell them twice.
// Kept in plain (not store-scoped) local storage under
// "reservas-estoque-temp:<storeId>", as product id → {quantidade, timestamp}.
//
// Easy to get wrong:
// - a map that cannot be parsed, or is not an object, would block every
//   sale with catalogue lines for good: it reads as empty (key removed,
//   warning logged); entries with non-finite numbers are dropped;
// - release relatively against a fresh read: another sale may have written
//   the map while this one awaited its stock writes.
import { logger } from '../diagnostics';
import type { ReservasEstoque } from './types';
import { storage } from '../platform/storage';

const RESERVA_TTL_MS = 300_000;

const RESERVA_TEXTS = {
  mapaInvalido: '[Vendas] Reservas temporárias ilegíveis; descartadas.',
} as const;

function reservasKey(storeId: string): string {
  return `reservas-estoque-temp:${storeId}`;
}

function discard(s: Storage, key: string): ReservasEstoque {
  logger.warn(RESERVA_TEXTS.mapaInvalido, { key });
  try {
    s.removeItem(key);
  } catch {
    // read as empty all the same
  }
  return {};
}

// The map as stored, without expired entries when `now` is given.
export function lerReservas(storeId: string, now?: number): ReservasEstoque {
  const s = storage();
  if (!s) return {};
  const key = reservasKey(storeId);
  const text = s.getItem(key);
  if (text === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return discard(s, key);
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return discard(s, key);
  const out: ReservasEstoque = {};
  for (const [id, entry] of Object.entries(parsed as Record<string, unknown>)) {
    if (!entry || typeof entry !== 'object') continue;
    const { quantidade, timestamp } = entry as Record<string, unknown>;
    if (typeof quantidade !== 'number' || !Number.isFinite(quantidade)) continue;
    if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) continue;
    if (now !== undefined && now - timestamp > RESERVA_TTL_MS) continue;
    out[id] = { quantidade, timestamp };
  }
  return out;
}

// Throws when the map cannot be written (storage full or missing): the
// caller's stock phase turns that into its stock-update failure.
export function gravarReservas(storeId: string, reservas: ReservasEstoque): void {
  const s = storage();
  if (!s) throw new Error('localStorage indisponível');
  s.setItem(reservasKey(storeId), JSON.stringify(reservas));
}

// Takes the given units off their entries (an entry reaching 0 or below is
// removed) against a fresh read, and writes the map back.
export function liberarReservas(storeId: string, unidades: ReadonlyMap<string, number>): void {
  if (unidades.size === 0) return;
  const reservas = lerReservas(storeId);
  for (const [id, quantidade] of unidades) {
    const entry = reservas[id];
    if (!entry) continue;
    const left = entry.quantidade - quantidade;
    if (left <= 0) delete reservas[id];
    else reservas[id] = { ...entry, quantidade: left };
  }
  gravarReservas(storeId, reservas);
}
