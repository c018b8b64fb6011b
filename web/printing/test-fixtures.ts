// Test helpers for byte goldens: expected tickets are written by hand, as
// hex commands and literal ASCII lines, never produced by the builder; and a
// small store over the Node double for the document builders.
import { freshData } from '../test-support/data-fresh';

export const hex = (codes: string): number[] =>
  codes
    .trim()
    .split(/\s+/)
    .map((h) => Number.parseInt(h, 16));

const ascii = (text: string): number[] => Array.from(text, (ch) => ch.charCodeAt(0));

export const line = (text: string): number[] => [...ascii(text), 0x0a];

export const rule = (width: number, ch = '-'): number[] => line(ch.repeat(width));

export const BOLD_ON = hex('1B 45 01 1B 47 01');
export const BOLD_OFF = hex('1B 45 00 1B 47 00');
export const EMPH_ON = hex('1B 45 01');
export const EMPH_OFF = hex('1B 45 00');
export const LEFT = hex('1B 61 00');
export const CENTRE = hex('1B 61 01');

export const bytes = (...parts: number[][]): number[] => parts.flat();

// The first difference, for a readable failure.
export function firstDifference(actual: Uint8Array | number[], expected: number[]): string | null {
  const a = Array.from(actual);
  const len = Math.max(a.length, expected.length);
  for (let i = 0; i < len; i += 1) {
    if (a[i] !== expected[i]) {
      const show = (xs: number[]) =>
        xs
          .slice(Math.max(0, i - 24), i + 24)
          .map((b) => (b >= 32 && b < 127 ? String.fromCharCode(b) : `<${b.toString(16)}>`))
          .join('');
      return `at byte ${i}: got ${a[i]} expected ${expected[i]}\n got: ${show(a)}\nwant: ${show(expected)}`;
    }
  }
  return null;
}

// ---------------------------------------------------------------- a store

const STORE_ID = '0f8fad5b-d9cb-469f-a165-70867728950e';

export interface PrintWorld {
  data: Awaited<ReturnType<typeof freshData>>['data'];
  documents: typeof import('./documents');
  escpos: typeof import('./escpos');
  // Writes rows straight into the store's file, as an earlier run left them.
  seed(tableKey: string, rows: Array<Record<string, unknown>>): Promise<void>;
  setCompany(fields: Record<string, unknown> | null): Promise<void>;
}

// A first start over the Node double: fresh folders and modules, the store
// identifier in place, nothing loaded yet.
export async function freshPrintWorld(): Promise<PrintWorld> {
  if (typeof localStorage !== 'undefined') localStorage.clear();
  delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
  const { data } = await freshData();
  data.persistStoreId(STORE_ID, { force: true, reason: 'test' });
  const documents = await import('./documents');
  const escpos = await import('./escpos');
  let order = 0;
  return {
    data,
    documents,
    escpos,
    async seed(tableKey, rows) {
      const db = await data.openStoreDatabase(STORE_ID);
      for (const row of rows) {
        order += 1;
        await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [
          `${tableKey}::${String(row.id)}`,
          tableKey,
          row.id,
          JSON.stringify(row),
          order,
        ]);
      }
    },
    async setCompany(fields) {
      const key = `company_row:${STORE_ID}`;
      if (fields === null) await data.kvRemove(key);
      else await data.kvSet(key, JSON.stringify({ id: 'empresa-1', store_id: STORE_ID, ...fields }));
    },
  };
}
