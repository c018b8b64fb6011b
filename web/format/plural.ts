// Portuguese counts: one item is singular, every other count (0 included)
// plural, so "1 serviço", "0 serviços", "2 serviços".

/** The word for `n` items. */
export function plural(n: number, one: string, many: string): string {
  return Math.abs(n) === 1 ? one : many;
}

/** "<n> <word>": `pluralCount(1, 'serviço', 'serviços')` is "1 serviço". */
export function pluralCount(n: number, one: string, many: string): string {
  return `${n} ${plural(n, one, many)}`;
}
