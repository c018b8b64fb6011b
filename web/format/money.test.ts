import { describe, expect, it } from 'vitest';
import { formatAmount, formatMoney, formatMoneyAscii } from './money';

const NBSP = '\u00a0';

describe('money texts', () => {
  it.each([
    ['zero', 0, 'R$ 0,00'],
    ['half a real', 0.5, 'R$ 0,50'],
    ['a sale with thousands', 1435.5, 'R$ 1.435,50'],
    ['a million', 1_000_000, 'R$ 1.000.000,00'],
    ['a big value', 123_456_789.99, 'R$ 123.456.789,99'],
    ['a loss', -2.7, '-R$ 2,70'],
    ['a loss with thousands', -1234.56, '-R$ 1.234,56'],
    ['minus zero, without a sign', -0, 'R$ 0,00'],
    ['a negative amount that rounds to zero, without a sign', -0.004, 'R$ 0,00'],
    ['half a cent, rounded up', 0.005, 'R$ 0,01'],
    ['1.005 as written, not as its binary value', 1.005, 'R$ 1,01'],
    ['a sum with binary noise', 0.1 + 0.2, 'R$ 0,30'],
    ['a negative half cent, away from zero', -0.005, '-R$ 0,01'],
    ['not a number, shown as zero', Number.NaN, 'R$ 0,00'],
    ['infinity, shown as zero', Number.POSITIVE_INFINITY, 'R$ 0,00'],
    ['an absent amount', undefined, 'R$ 0,00'],
  ])('%s: %s reads %s', (_, value, ascii) => {
    expect(formatMoneyAscii(value)).toBe(ascii);
    expect(formatMoney(value)).toBe(ascii.replace('R$ ', `R$${NBSP}`));
  });

  it('the screen form keeps the symbol and the amount on one line with a no-break space, the ticket form has none', () => {
    expect(formatMoney(10)).toContain(`R$${NBSP}10`);
    expect(formatMoneyAscii(10)).not.toMatch(/[^\x20-\x7e]/);
  });

  it.each([
    [1234.5, '1.234,50'],
    [-0, '0,00'],
    [0.005, '0,01'],
    [Number.NaN, '0,00'],
  ])('the amount %s without the symbol reads %s', (value, text) => {
    expect(formatAmount(value)).toBe(text);
  });
});
