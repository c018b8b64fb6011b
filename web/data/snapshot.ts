// The fallback snapshot of a collection in local storage: the list a failed
// load falls back to. Local storage sits in the web view's folder as plain
// files, so a collection holding people's data (names, phones, CPF) keeps its
// snapshot as one "enc:v1:" value under the store's data key, stored as a
// JSON string; without a key it keeps none. Other collections keep the plain
// JSON list.
//
// Easy to get wrong:
// - the size is bounded before the whole list is turned into text: local
//   storage holds about 5 MB per origin, and a collection of 10^5 records is
//   tens of megabytes of JSON that would only be thrown away by setItem;
// - a sealed snapshot is written only when encryption really sealed it: with
//   encryption off `encryptAtRest` answers its input unchanged;
// - older versions wrote plain lists, with a service order's passwords sealed
//   field by field; such a list is read once and rewritten sealed.
import { logger } from '../diagnostics/logger';
import { decryptAtRest, encryptAtRest, isEncryptedValue } from './crypto';
import { storage } from '../platform/storage';

// Characters of list JSON a snapshot may hold. A sealed one is about a third
// larger (base64), and several collections share the origin's 5 MB, so each
// stays well below it.
export const SNAPSHOT_LIMIT_CHARS = 1_000_000;

const SNAPSHOT_SUFFIX = ':fallback-snapshot';

const SNAPSHOT_TEXTS = {
  sealedPlain: (n: number) => `[SqliteLocalStore] ${n} snapshot(s) de fallback em texto claro foram cifrados.`,
  removedPlain: (n: number) => `[SqliteLocalStore] ${n} snapshot(s) de fallback em texto claro foram removidos (sem chave para cifrar).`,
} as const;

/**
 * The list's JSON, or null once it would pass `limit` characters: items are
 * turned into text one by one and the work stops at the limit, so a list far
 * too large costs no more than the limit.
 */
export function boundedListJson(list: readonly unknown[], limit: number = SNAPSHOT_LIMIT_CHARS): string | null {
  const parts: string[] = [];
  let size = 2;
  for (const item of list) {
    // an array element that JSON cannot write becomes null, as in JSON.stringify
    const text = JSON.stringify(item) ?? 'null';
    size += text.length + (parts.length > 0 ? 1 : 0);
    if (size > limit) return null;
    parts.push(text);
  }
  return `[${parts.join(',')}]`;
}

/** What a stored snapshot text holds. */
type StoredSnapshot = { kind: 'sealed'; sealed: string } | { kind: 'plain'; list: unknown[] } | null;

export function parseStoredSnapshot(raw: string | null): StoredSnapshot {
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (isEncryptedValue(value)) return { kind: 'sealed', sealed: value };
  if (Array.isArray(value)) return { kind: 'plain', list: value };
  return null;
}

/** The list of a sealed snapshot; null when it does not open or holds no list. */
export async function openSealedSnapshot(sealed: string): Promise<unknown[] | null> {
  try {
    const text = await decryptAtRest(sealed);
    if (isEncryptedValue(text)) return null;
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}

/**
 * An older plain snapshot with values sealed field by field: those values
 * opened; a record whose value does not open is left out rather than shown
 * with a sealed text in its place.
 */
export async function openSealedFields(list: readonly unknown[]): Promise<unknown[]> {
  const out: unknown[] = [];
  for (const item of list) {
    if (!item || typeof item !== 'object' || Array.isArray(item)) {
      out.push(item);
      continue;
    }
    let copy: Record<string, unknown> | null = null;
    let ok = true;
    for (const [field, value] of Object.entries(item as Record<string, unknown>)) {
      if (!isEncryptedValue(value)) continue;
      try {
        const plain = await decryptAtRest(value);
        if (isEncryptedValue(plain)) throw new Error('encryption off');
        copy ??= { ...(item as Record<string, unknown>) };
        copy[field] = plain;
      } catch {
        ok = false;
        break;
      }
    }
    if (ok) out.push(copy ?? item);
  }
  return out;
}

type SealOutcome = { stored: string } | { skipped: 'too-big' | 'no-key' };

/** The stored text of a sealed snapshot of `list` (a JSON string of the sealed value). */
export async function sealSnapshot(list: readonly unknown[]): Promise<SealOutcome> {
  const json = boundedListJson(list);
  if (json === null) return { skipped: 'too-big' };
  const sealed = await encryptAtRest(json);
  if (!isEncryptedValue(sealed)) return { skipped: 'no-key' };
  return { stored: JSON.stringify(sealed) };
}

/**
 * Plain snapshots of collections whose snapshots must be sealed, in every
 * store's namespace: each is rewritten sealed, or removed when it cannot be
 * (no key, too big). A snapshot changed meanwhile by a write is left to that
 * write. Answers how many were sealed and removed.
 */
export async function sealPlainSnapshots(sealedTableKeys: ReadonlySet<string>): Promise<{ sealed: number; removed: number }> {
  const result = { sealed: 0, removed: 0 };
  const s = storage();
  if (!s) return result;
  const keys: string[] = [];
  for (let i = 0; i < s.length; i++) {
    const key = s.key(i);
    if (key === null || !key.startsWith('kestrova:') || !key.endsWith(SNAPSHOT_SUFFIX)) continue;
    const tableKey = key.slice(0, -SNAPSHOT_SUFFIX.length).split(':').pop() ?? '';
    if (sealedTableKeys.has(tableKey)) keys.push(key);
  }
  for (const key of keys) {
    const raw = s.getItem(key);
    const stored = parseStoredSnapshot(raw);
    if (stored?.kind === 'sealed') continue;
    let outcome: SealOutcome = { skipped: 'too-big' };
    if (stored?.kind === 'plain') outcome = await sealSnapshot(await openSealedFields(stored.list));
    if (s.getItem(key) !== raw) continue;
    try {
      if ('stored' in outcome) {
        s.setItem(key, outcome.stored);
        result.sealed += 1;
        continue;
      }
    } catch {
      // no room: removed below, it must not stay in the clear
    }
    try {
      s.removeItem(key);
      result.removed += 1;
    } catch {
      // ignored
    }
  }
  if (result.sealed > 0) logger.info(SNAPSHOT_TEXTS.sealedPlain(result.sealed));
  if (result.removed > 0) logger.warn(SNAPSHOT_TEXTS.removedPlain(result.removed));
  return result;
}
