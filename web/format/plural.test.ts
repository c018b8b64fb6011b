import { describe, expect, it } from 'vitest';
import { plural, pluralCount } from './plural';

describe('plural words', () => {
  it.each([
    [0, '0 serviços'],
    [1, '1 serviço'],
    [2, '2 serviços'],
    [-1, '-1 serviço'],
    [1.5, '1.5 serviços'],
  ])('%s items read "%s"', (n, text) => {
    expect(pluralCount(n, 'serviço', 'serviços')).toBe(text);
  });

  it('an irregular plural is taken as given, never built by adding "s"', () => {
    expect(plural(2, 'movimentação', 'movimentações')).toBe('movimentações');
    expect(plural(1, 'movimentação', 'movimentações')).toBe('movimentação');
  });
});
