// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const STORE = '12121212-1212-4121-8121-121212121212';
const OTHER = '34343434-3434-4343-8343-343434343434';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('resolveRestoreStoreId', () => {
  it.each<[string, Record<string, unknown>, string | null, string | undefined]>([
    ['the current store wins', { storeId: OTHER }, STORE, STORE],
    ['else the backup store', { storeId: OTHER }, null, OTHER],
    ['else the integrity store', { storeId: 'x', integrity: { storeId: OTHER } }, 'invalid', OTHER],
    [
      'else the first tenant key with a valid store',
      { data: { rawStorage: { 'kestrova:default:a': '1', [`kestrova:${OTHER}:b`]: '2' } } },
      null,
      OTHER,
    ],
    ['else nothing', { data: { rawStorage: { 'kestrova:default:a': '1' } } }, null, undefined],
  ])('%s', async (_name, document, current, expected) => {
    const { resolveRestoreStoreId } = await import('./restore-records');
    expect(resolveRestoreStoreId(document, current)).toBe(expected);
  });
});
