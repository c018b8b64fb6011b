// The thermal paper width the counter prints on, as the settings keep it.
import { readScopedJson, writeScopedJson } from '../../data';
import { PAPER_SIZE_KEY } from '../../printing';

export type PaperSize = '80mm' | '58mm';

/** "A4"/"80mm" (any case) and "80" read as 80mm, "58mm"/"58" as 58mm, anything else as 80mm. */
export function normalizePaperSize(value: unknown): PaperSize {
  const text = typeof value === 'string' ? value.trim().toLowerCase() : typeof value === 'number' ? String(value) : '';
  if (text === '58mm' || text === '58') return '58mm';
  return '80mm';
}

/** Reads the paper size and writes back a stored value that normalises differently. */
export function readPaperSize(): PaperSize {
  const stored = readScopedJson<unknown>(PAPER_SIZE_KEY, null);
  const size = normalizePaperSize(stored.data);
  if (stored.data !== size) writeScopedJson(PAPER_SIZE_KEY, size);
  return size;
}
