// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const STORE = 'eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee';
const OTHER = 'ffffffff-ffff-4fff-8fff-ffffffffffff';
const CPF = '529.982.247-25';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the bounded list text', () => {
  it.each([
    { name: 'an empty list', list: [] as unknown[], limit: 10 },
    { name: 'records with accents and nesting', list: [{ id: 'a', nome: 'José', itens: [1, { x: null }] }, { id: 'b' }], limit: 1000 },
    { name: 'values JSON writes as null inside a list', list: [undefined, () => 1, { id: 'c', f: undefined }], limit: 1000 },
  ])('is the list’s own JSON under the limit: $name', ({ list, limit }) => {
    return import('./snapshot').then(({ boundedListJson }) => expect(boundedListJson(list, limit)).toBe(JSON.stringify(list)));
  });

  it('answers null past the limit and stops turning records into text there', async () => {
    const { boundedListJson } = await import('./snapshot');
    const list = Array.from({ length: 1000 }, (_, i) => ({ id: `r${i}`, pad: 'x'.repeat(90) }));
    const stringify = vi.spyOn(JSON, 'stringify');
    expect(boundedListJson(list, 1_000)).toBeNull();
    expect(stringify.mock.calls.length, 'only the records that fit and the one that passed').toBeLessThan(12);
    stringify.mockRestore();
    expect(boundedListJson(list, JSON.stringify(list).length)).toBe(JSON.stringify(list));
    expect(boundedListJson(list, JSON.stringify(list).length - 1)).toBeNull();
  });
});

describe('plain snapshots found at start', () => {
  const key = (store: string, table: string) => `kestrova:${store}:${table}:fallback-snapshot`;
  const plainList = JSON.stringify([{ id: 'c1', nome: 'Ana', cpf: CPF }]);

  interface Case {
    name: string;
    stored: Record<string, string>;
    keyless?: boolean;
    // what each key holds afterwards: 'sealed', 'gone', or 'same'
    after: Record<string, 'sealed' | 'gone' | 'same'>;
  }
  const cases: Case[] = [
    {
      name: 'a people collection of this store and of another store are sealed',
      stored: { [key(STORE, 'customers')]: plainList, [key(OTHER, 'pessoas')]: plainList },
      after: { [key(STORE, 'customers')]: 'sealed', [key(OTHER, 'pessoas')]: 'sealed' },
    },
    {
      name: 'a collection naming no one keeps its plain snapshot',
      stored: { [key(STORE, 'products')]: JSON.stringify([{ id: 'p1', nome: 'Capa' }]) },
      after: { [key(STORE, 'products')]: 'same' },
    },
    {
      name: 'without a key a plain one is removed',
      stored: { [key(STORE, 'customers')]: plainList },
      keyless: true,
      after: { [key(STORE, 'customers')]: 'gone' },
    },
    {
      name: 'a snapshot that is not a list is removed',
      stored: { [key(STORE, 'fornecedores')]: '{"nome":"Ana"}' },
      after: { [key(STORE, 'fornecedores')]: 'gone' },
    },
  ];

  it.each(cases)('$name', async ({ stored, keyless, after }) => {
    localStorage.clear();
    const { data } = await freshData();
    data.persistStoreId(STORE, { force: true });
    if (keyless) data.disableCrypto('teste: sem chave');
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
    await data.sealPlainSnapshots(data.SEALED_SNAPSHOT_TABLES);
    for (const [k, want] of Object.entries(after)) {
      const value = localStorage.getItem(k);
      if (want === 'gone') expect(value, k).toBeNull();
      if (want === 'same') expect(value, k).toBe(stored[k]);
      if (want === 'sealed') {
        expect(JSON.parse(value!), k).toMatch(/^enc:v1:/);
        expect(JSON.parse(await data.decryptAtRest(JSON.parse(value!)))).toEqual(JSON.parse(stored[k]));
      }
    }
  });

  it('a snapshot a write replaced while it was being sealed is left to that write', async () => {
    localStorage.clear();
    const { data } = await freshData();
    data.persistStoreId(STORE, { force: true });
    const newer = JSON.stringify(await data.encryptAtRest('[{"id":"c2"}]'));
    localStorage.setItem(key(STORE, 'customers'), plainList);
    // the pass has read the plain one when it first waits; the write lands then
    const running = data.sealPlainSnapshots(data.SEALED_SNAPSHOT_TABLES);
    localStorage.setItem(key(STORE, 'customers'), newer);
    await running;
    expect(localStorage.getItem(key(STORE, 'customers'))).toBe(newer);
  });
});
