// Test helpers for byte goldens: expected tickets are written by hand, as
// hex commands and literal ASCII lines, never produced by the builder.
export const hex = (codes: string): number[] =>
  codes
    .trim()
    .split(/\s+/)
    .map((h) => Number.parseInt(h, 16));

export const ascii = (text: string): number[] => Array.from(text, (ch) => ch.charCodeAt(0));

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
