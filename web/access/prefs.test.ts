// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { hydratePref, readPrefBool, readPrefNumber, readPrefString, setPref } from './prefs';

const KEY = 'kestrova-pdv-pinned-tecnico';
const KV = `ui_pref:${KEY}`;

beforeEach(async () => {
  localStorage.clear();
  await data.kvRemove(KV);
});

describe('reading preferences', () => {
  it.each([
    ['true', true],
    ['1', true],
    ['yes', false],
    ['TRUE', false],
  ])('readPrefBool of %j is %s', (stored, expected) => {
    localStorage.setItem(KEY, stored);
    expect(readPrefBool(KEY, true)).toBe(expected);
  });

  it('missing keys answer the fallback; a non-number answers the default', () => {
    expect(readPrefString(KEY)).toBe('');
    expect(readPrefString(KEY, 'x')).toBe('x');
    expect(readPrefBool(KEY, true)).toBe(true);
    localStorage.setItem(KEY, 'abc');
    expect(readPrefNumber(KEY, 7)).toBe(7);
    localStorage.setItem(KEY, '2.5');
    expect(readPrefNumber(KEY, 7)).toBe(2.5);
  });
});

describe('aligning the two copies', () => {
  it('only the kv copy fills local storage', async () => {
    await data.kvSet(KV, 'Carlos');
    expect(await hydratePref(KEY)).toBe('Carlos');
    expect(localStorage.getItem(KEY)).toBe('Carlos');
  });

  it('only the local copy fills kv', async () => {
    localStorage.setItem(KEY, 'Ana');
    expect(await hydratePref(KEY)).toBe('Ana');
    expect(await data.kvGet(KV)).toBe('Ana');
  });

  it('two different copies: kv is answered and neither is changed', async () => {
    localStorage.setItem(KEY, 'Ana');
    await data.kvSet(KV, 'Carlos');
    expect(await hydratePref(KEY)).toBe('Carlos');
    expect(localStorage.getItem(KEY)).toBe('Ana');
    expect(await data.kvGet(KV)).toBe('Carlos');
  });

  it('a failing kv answers the local copy', async () => {
    localStorage.setItem(KEY, 'Ana');
    const spy = vi.spyOn(data, 'kvGet').mockRejectedValueOnce('disk I/O error');
    expect(await hydratePref(KEY)).toBe('Ana');
    spy.mockRestore();
  });
});

describe('setting preferences', () => {
  it('null removes both copies', async () => {
    await setPref(KEY, 'Ana');
    expect(await data.kvGet(KV)).toBe('Ana');
    await setPref(KEY, null);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(await data.kvGet(KV)).toBeNull();
  });

  it('a failing kv write fails the call after the local write', async () => {
    const spy = vi.spyOn(data, 'kvSet').mockRejectedValueOnce('database is locked');
    await expect(setPref(KEY, 'Ana')).rejects.toBe('database is locked');
    expect(localStorage.getItem(KEY)).toBe('Ana');
    spy.mockRestore();
  });
});
