// One search key for every list: lower case without accents, so "pelicula",
// "PELÍCULA" and "Película" are the same text. Decomposing (NFD) splits "í"
// into "i" and a combining mark, which is then dropped; "ç" becomes "c".
const COMBINING_MARKS = /[\u0300-\u036f]/g;

export function normalizeSearch(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value).normalize('NFD').replace(COMBINING_MARKS, '').toLowerCase();
}
