// The configuration the page sends to the host, and the page's version order.
import { describe, expect, it } from 'vitest';
import { compareVersions, getDesktopUpdaterConfig, isDesktopUpdateConfigured } from './config';

const base = { endpoints: 'https://a.example/latest.json', pubkey: 'KEY', target: '', timeoutMs: 180000 };

describe('the update configuration', () => {
  it('splits endpoints on commas, semicolons and newlines, blanks around them', () => {
    expect(getDesktopUpdaterConfig({ ...base, endpoints: ' https://a/x , https://b/y;\n https://c/z \n' })?.endpoints).toEqual([
      'https://a/x',
      'https://b/y',
      'https://c/z',
    ]);
  });

  it.each([
    ['separators only', { endpoints: ' ,;\n ' }],
    ['a blank key', { pubkey: '   ' }],
  ])('%s is no configuration', (_name, change) => {
    expect(getDesktopUpdaterConfig({ ...base, ...change })).toBeNull();
    expect(isDesktopUpdateConfigured({ ...base, ...change })).toBe(false);
  });

  it('an empty target is absent from the record, so the host never sees the key', () => {
    const config = getDesktopUpdaterConfig({ ...base, target: '  ' });
    expect(JSON.parse(JSON.stringify(config))).toEqual({ endpoints: ['https://a.example/latest.json'], pubkey: 'KEY', timeoutMs: 180000 });
    expect(getDesktopUpdaterConfig({ ...base, target: ' linux-x86_64 ' })?.target).toBe('linux-x86_64');
  });

  it.each([
    [0, 180000],
    [-5, 180000],
    [Number.NaN, 180000],
    [Number.POSITIVE_INFINITY, 180000],
    [30000, 30000],
  ])('a time-out of %s is sent as %s', (timeoutMs, sent) => {
    expect(getDesktopUpdaterConfig({ ...base, timeoutMs })?.timeoutMs).toBe(sent);
  });

  it('the build without values (as under Vitest) is not configured', () => {
    expect(isDesktopUpdateConfigured()).toBe(false);
  });
});

describe('the page version order', () => {
  it.each<[string, string, number]>([
    ['2.0.103', '2.0.102', 1],
    ['2.0.102', '2.0.102.0', 0],
    ['2.0.102', '2.0.102.20260620030921', -1],
    ['2.0.10', '2.0.9', 1],
    [' 2.0.102 ', '2.0.102', 0],
    ['2.x.1', '2.0.1', 0],
    ['2.0.102.20260701000000', '2.0.102.20260620030921', 1],
  ])('%s against %s gives %s', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});
