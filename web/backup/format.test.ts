import { gzipSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import { pickedBackup } from '../test-support/picked-backup';
import { openBackupFile } from './open-file';
import { backupLength } from './held';
import {
  BACKUP_COLLECTIONS,
  FORMAT_TEXTS,
  backupFileName,
  canonicalBackupText,
  computeBackupIntegrity,
  isBackupGlobalKey,
  rescueFileName,
  validateBackup,
  verifyBackupIntegrity,
  weakHash,
} from './format';

// Written out by hand: escapes, "/" and non-ASCII as they are, number forms.
const CANONICAL =
  '{"version":"1.2.0","clientId":"loja/ç","deviceId":"d\\u0001\\ud800\\b\\t\\n\\f\\r\\"\\\\",' +
  '"exportedAt":"2026-12-17T11:00:00.000Z","data":{"n":[0,1e+21,1e-7,null,1.5,123456789012345680000]}}';
const CANONICAL_SHA256 = '8ee4262208fd7c6499e9d4529fcc461b27128bc5f78dd80c8318f87f0568c194';

function canonicalFixture(): Record<string, unknown> {
  return {
    version: '1.2.0',
    clientId: 'loja/ç',
    deviceId: 'd\u0001\ud800\b\t\n\f\r"\\',
    exportedAt: '2026-12-17T11:00:00.000Z',
    skipped: undefined,
    data: { n: [-0, 1e21, 1e-7, NaN, 1.5, 123456789012345680000] },
    integrity: { algorithm: 'SHA-256', hash: 'ignored' },
  };
}

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const OTHER_STORE = '7c9e6679-7425-40de-944b-e07fc1f90ae7';

function validDocument(): Record<string, unknown> {
  const data: Record<string, unknown> = {};
  for (const { key } of BACKUP_COLLECTIONS) data[key] = [];
  data.clientes = [{ id: 'c1', nome: 'Ana' }];
  data.company = { nome_fantasia: 'Loja' };
  data.outbox = [];
  data.usuario = null;
  data.rawStorage = { [`kestrova:${STORE}:pref`]: '1' };
  return {
    version: '1.2.0',
    clientId: 'loja',
    deviceId: 'device-1',
    exportedAt: '2026-12-17T11:00:00.000Z',
    platformState: { runtime: 'desktop', globalLocalStorage: {} },
    data,
    storeId: STORE,
  };
}

async function signed(): Promise<Record<string, unknown>> {
  const doc = validDocument();
  doc.integrity = await computeBackupIntegrity(doc);
  return doc;
}

describe('canonical text and integrity', () => {
  it('writes the canonical text byte for byte and hashes its UTF-8 bytes', async () => {
    const doc = canonicalFixture();
    expect(canonicalBackupText(doc)).toBe(CANONICAL);
    const integrity = await computeBackupIntegrity(doc);
    expect(integrity.hash).toBe(CANONICAL_SHA256);
    expect(integrity.jsonBytes).toBe(179);
  });

  it('falls back to the weak hash when no digest is available', async () => {
    const spy = vi.spyOn(globalThis.crypto.subtle, 'digest').mockRejectedValue(new Error('sem digest'));
    try {
      expect((await computeBackupIntegrity(canonicalFixture())).hash).toBe('weak-c2edd27b');
    } finally {
      spy.mockRestore();
    }
    expect(weakHash('')).toBe('0');
  });

  it('counts the 18 collections, then company, usadosFiles and outbox, in that order', async () => {
    const doc = validDocument();
    (doc.data as Record<string, unknown>).usadosFiles = [
      { id: 'a', sizeBytes: 10, dataUrl: 'data:image/png;base64,AAAA' },
      { id: 'b', dataUrl: 'data:image/png;base64,AAAAAAAA' },
      { id: 'c', sizeBytes: Number.NaN, dataUrl: 'AAAA' },
    ];
    const integrity = await computeBackupIntegrity(doc);
    expect(Object.keys(integrity.counts)).toEqual([...BACKUP_COLLECTIONS.map((c) => c.key), 'company', 'usadosFiles', 'outbox']);
    expect(integrity.counts).toMatchObject({ clientes: 1, company: 1, usadosFiles: 3, outbox: 0 });
    expect(integrity.attachments).toEqual({ count: 3, bytes: 10 + 6 + 3 });
    expect(integrity.rawStorageKeys).toBe(1);
    expect(integrity.storeId).toBe(STORE);
    expect(Object.keys(integrity)).toEqual(['algorithm', 'hash', 'counts', 'rawStorageKeys', 'attachments', 'jsonBytes', 'storeId']);
  });

  it('takes the prefix store for the block when the document has none, and leaves it out without either', async () => {
    const doc = validDocument();
    delete doc.storeId;
    expect((await computeBackupIntegrity(doc, OTHER_STORE)).storeId).toBe(OTHER_STORE);
    expect('storeId' in (await computeBackupIntegrity(doc))).toBe(false);
  });
});

describe('verifyBackupIntegrity', () => {
  it.each<[string, (text: string) => string, boolean]>([
    ['re-indented', (t) => JSON.stringify(JSON.parse(t), null, 4), true],
    ['minified', (t) => JSON.stringify(JSON.parse(t)), true],
    [
      'members reordered',
      (t) => {
        const { clientId, version, ...rest } = JSON.parse(t);
        return JSON.stringify({ clientId, version, ...rest });
      },
      false,
    ],
    ['a value changed', (t) => t.replace('"Ana"', '"Ane"'), false],
  ])('a file %s verifies only when its canonical text is unchanged', async (_name, change, ok) => {
    const text = JSON.stringify(await signed(), null, 2);
    const result = await verifyBackupIntegrity(JSON.parse(change(text)));
    expect(result.ok).toBe(ok);
    if (!ok) expect(result.warning).toBe(FORMAT_TEXTS.integrityMismatch);
  });

  it('fails a weak-hashed document where SHA-256 exists', async () => {
    const doc = await signed();
    const text = canonicalBackupText(doc);
    (doc.integrity as Record<string, unknown>).hash = `weak-${weakHash(text)}`;
    expect((await verifyBackupIntegrity(doc)).ok).toBe(false);
  });

  it.each([
    ['without integrity', {}],
    ['with an empty hash', { integrity: { algorithm: 'SHA-256', hash: '' } }],
    ['with integrity but no hash', { integrity: { algorithm: 'SHA-256' } }],
  ])('accepts an old document %s with the old-version warning', async (_name, extra) => {
    expect(await verifyBackupIntegrity({ ...validDocument(), ...extra })).toEqual({
      ok: true,
      warning: FORMAT_TEXTS.noIntegrity,
    });
  });

  it('accepts with a warning when the hash cannot be computed', async () => {
    const doc = await signed();
    (doc as Record<string, unknown>).data = {
      toJSON: () => {
        throw new Error('quebrado');
      },
    };
    expect(await verifyBackupIntegrity(doc)).toEqual({ ok: true, warning: 'Não foi possível verificar integridade: quebrado' });
  });
});

describe('validateBackup', () => {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the cases reach into the document's loose shape
  type Change = (doc: Record<string, any>) => unknown;
  const manyKeys = (n: number, store = STORE) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`kestrova:${store}:k${i}`, 'v']));
  it.each<[string, Change, string]>([
    ['not an object', () => 'texto', FORMAT_TEXTS.notObject],
    ['an array', () => [], FORMAT_TEXTS.noVersion],
    ['no version', (d) => ({ ...d, version: '' }), FORMAT_TEXTS.noVersion],
    ['no clientId', (d) => ({ ...d, clientId: 5 }), FORMAT_TEXTS.noClientId],
    ['no data', (d) => ({ ...d, data: null }), FORMAT_TEXTS.noData],
    [
      'a required key missing, in table order',
      (d) => {
        delete d.data.vendas;
        delete d.data.recibos;
        return d;
      },
      'Backup inválido: vendas não é um array',
    ],
    [
      'a required key before an optional one',
      (d) => {
        d.data.settings = {};
        delete d.data.codigos;
        return d;
      },
      'Backup inválido: codigos não é um array',
    ],
    [
      'an optional key not an array',
      (d) => {
        d.data.usados = {};
        return d;
      },
      'Backup inválido: usados não é um array',
    ],
    [
      'rawStorage an array',
      (d) => {
        d.data.rawStorage = [];
        return d;
      },
      FORMAT_TEXTS.rawStorageNotObject,
    ],
    [
      '20001 keys, before any key is looked at',
      (d) => {
        d.data.rawStorage = { bad: 1, ...manyKeys(20000) };
        return d;
      },
      FORMAT_TEXTS.rawStorageTooBig(20001),
    ],
    [
      'a non-text value first',
      (d) => {
        d.data.rawStorage = { [`kestrova:${STORE}:a`]: 1, default: 'x' };
        return d;
      },
      FORMAT_TEXTS.rawStorageNotString(`kestrova:${STORE}:a`),
    ],
    [
      'a key outside the tenant first',
      (d) => {
        d.data.rawStorage = { 'kestrova:default:a': 'x', [`kestrova:${STORE}:b`]: 2 };
        return d;
      },
      FORMAT_TEXTS.rawStorageOutsideTenant('kestrova:default:a'),
    ],
    [
      'keys of two stores',
      (d) => {
        d.data.rawStorage = { ...manyKeys(1), ...manyKeys(1, OTHER_STORE) };
        return d;
      },
      FORMAT_TEXTS.rawStorageManyStores,
    ],
    [
      'usadosFiles not an array',
      (d) => {
        d.data.usadosFiles = {};
        return d;
      },
      FORMAT_TEXTS.usadosFilesNotArray,
    ],
    [
      'company a text',
      (d) => {
        d.data.company = 'Loja';
        return d;
      },
      FORMAT_TEXTS.companyNotObject,
    ],
    ['platformState an array', (d) => ({ ...d, platformState: [] }), FORMAT_TEXTS.platformStateNotObject],
    ['integrity a text', (d) => ({ ...d, integrity: 'x' }), FORMAT_TEXTS.integrityNotObject],
    ['integrity without hash', (d) => ({ ...d, integrity: { algorithm: 'SHA-256' } }), FORMAT_TEXTS.integrityHash],
    ['integrity counts an array', (d) => ({ ...d, integrity: { hash: 'a', counts: [] } }), FORMAT_TEXTS.integrityCounts],
  ])('refuses %s with the first rule that fails', (_name, change, error) => {
    expect(validateBackup(change(validDocument()))).toEqual({ valid: false, error });
  });

  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the cases reach into the document's loose shape
  it.each<[string, (doc: Record<string, any>) => unknown]>([
    ['a full document', (d) => d],
    [
      'an old document without optional arrays',
      (d) => {
        for (const c of BACKUP_COLLECTIONS) if (!c.required) delete d.data[c.key];
        return d;
      },
    ],
    [
      'a company that is an empty array',
      (d) => {
        d.data.company = [];
        return d;
      },
    ],
    [
      'rawStorage null',
      (d) => {
        d.data.rawStorage = null;
        return d;
      },
    ],
    [
      'store parts differing only in case',
      (d) => {
        d.data.rawStorage = { [`kestrova:${STORE}:a`]: 'x', [`kestrova:${STORE.toUpperCase()}:b`]: 'y' };
        return d;
      },
    ],
    [
      'exactly 20000 keys',
      (d) => {
        d.data.rawStorage = Object.fromEntries(Array.from({ length: 20000 }, (_, i) => [`kestrova:${STORE}:k${i}`, 'v']));
        return d;
      },
    ],
  ])('accepts %s', (_name, change) => {
    expect(validateBackup(change(validDocument()))).toEqual({ valid: true });
  });
});

describe('a picked file opened by the host', () => {
  const enc = (text: string) => new TextEncoder().encode(text);
  const json = JSON.stringify(validDocument(), null, 2);
  const gz = () => new Uint8Array(gzipSync(enc(json)));

  it.each<[string, string, () => Uint8Array, 'document' | 'array' | null]>([
    ['a plain .json file', 'b.json', () => enc(json), 'document'],
    ['a .json.gz file', 'b.json.gz', gz, 'document'],
    ['a .json.gz file holding plain JSON', 'b.json.gz', () => enc(json), null],
    ['an upper-case .GZ name read as text', 'b.json.GZ', () => enc(json), 'document'],
    ['a truncated gzip file', 'b.json.gz', () => gz().slice(0, gz().length - 6), null],
    [
      'a gzip file with a flipped byte',
      'b.json.gz',
      () => {
        const bytes = gz();
        bytes[bytes.length - 20] ^= 0xff;
        return bytes;
      },
      null,
    ],
    ['bad JSON', 'b.json', () => enc('{"version":'), null],
    ['JSON null', 'b.json', () => enc('null'), null],
    ['a JSON array', 'b.json', () => enc('[1]'), 'array'],
  ])('opens %s as it should', async (_name, name, make, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const opened = await openBackupFile(await pickedBackup(name, make()));
    if (expected === null) expect(opened.ok).toBe(false);
    else if (expected === 'array') expect(opened.ok && opened.backup).toEqual([]);
    else {
      expect(opened.ok && opened.backup.clientId).toBe(validDocument().clientId);
      expect(opened.ok && backupLength(opened.backup, 'clientes')).toBe(1);
    }
  });
});

describe('names and keys', () => {
  it('names files by the UTC date and the rescue copy by a cleaned client and time', () => {
    const late = new Date('2026-12-17T23:30:00-03:00');
    expect(backupFileName('loja', 'json.gz', late)).toBe('backup-kestrova-loja-2026-12-18.json.gz');
    expect(backupFileName('loja', 'zip', late)).toBe('backup-kestrova-loja-2026-12-18.zip');
    expect(rescueFileName('a b//ç_x-y', late)).toBe('resgate-antes-restore-a-b-_x-y-2026-12-18T02-30-00-000Z.json');
    expect(rescueFileName('///', late)).toBe('resgate-antes-restore---2026-12-18T02-30-00-000Z.json');
    expect(rescueFileName('', late)).toBe('resgate-antes-restore-cliente-2026-12-18T02-30-00-000Z.json');
    expect(rescueFileName('x'.repeat(60), late)).toContain(`-${'x'.repeat(48)}-2026`);
  });

  it.each([
    ['kestrova-company', true],
    ['kestrova-sale-warranty-terms:abc', true],
    ['kestrova:os:fixed-tech-value:x', true],
    ['kestrova-company-x', false],
    ['kestrova-client-id', false],
  ])('the global allow-list takes %s: %s', (key, expected) => {
    expect(isBackupGlobalKey(key)).toBe(expected);
  });
});
