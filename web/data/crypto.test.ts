import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { fsCall } from '../test-support/data-faults';
import { classifyKeyReadError } from './crypto';

const KEY_A = Buffer.alloc(32, 0xa1);
const KEY_B = Buffer.alloc(32, 0xb2);

function sealWith(key: Buffer, text: string, iv = nodeCrypto.randomBytes(12)): string {
  const cipher = nodeCrypto.createCipheriv(key.length === 16 ? 'aes-128-gcm' : 'aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

function openWith(key: Buffer, stored: string): string {
  const [ivText, bodyText] = stored.slice('enc:v1:'.length).split(':');
  const body = Buffer.from(bodyText, 'base64');
  const decipher = nodeCrypto.createDecipheriv('aes-256-gcm', key, Buffer.from(ivText, 'base64'));
  decipher.setAuthTag(body.subarray(body.length - 16));
  return Buffer.concat([decipher.update(body.subarray(0, body.length - 16)), decipher.final()]).toString('utf8');
}

type Dirs = Awaited<ReturnType<typeof freshData>>['dirs'];
const secure = (root: string, name: string) => nodePath.join(root, 'secure', name);
function put(file: string, bytes: Buffer): void {
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  nodeFs.writeFileSync(file, bytes);
}
const readOrNull = (file: string) => (nodeFs.existsSync(file) ? nodeFs.readFileSync(file) : null);

// A store file as the store writes it, with one value in `records` or in
// `kv`, in the data folder's `db` folder unless another folder is given.
function storeDbWith(
  dirs: Dirs,
  value: string,
  where: { table?: 'records' | 'kv'; folder?: string; file?: string; onlyThatTable?: boolean } = {},
): void {
  const file = nodePath.join(where.folder ?? nodePath.join(dirs.appData, 'db'), where.file ?? 'kestrova-loja.db');
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  const db = new Database(file);
  const table = where.table ?? 'records';
  if (!where.onlyThatTable || table === 'records')
    db.exec('CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  if (!where.onlyThatTable || table === 'kv') db.exec('CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  if (where.table === 'kv') db.prepare('INSERT INTO kv VALUES (?, ?, ?)').run('local_users_v1', value, 1);
  else db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)').run('sales::1', 'sales', '1', value, 1);
  db.close();
}

const flipped = (key: Buffer) => Buffer.from(key.map((b, i) => (i === 5 ? b ^ 0x04 : b)));
const encryptedRow = (d: Dirs) => storeDbWith(d, sealWith(KEY_A, '{"id":"1"}'));

interface KeyCase {
  name: string;
  setup(dirs: Dirs, faults: Awaited<ReturnType<typeof freshData>>['faults']): void;
  // the key that must encrypt, or 'new' for a freshly made one, or null when encryption goes off
  key: Buffer | 'new' | null;
  reason?: string;
  // what the data folder's key files hold afterwards ('key' = the key used;
  // 'untouched' = never written, not even with the bytes it held)
  primary: 'key' | 'untouched' | null;
  backup: 'key' | 'untouched' | null;
}

const cases: KeyCase[] = [
  {
    name: 'a readable primary file is used and copied to the backup',
    setup: (d) => put(secure(d.appData, 'crypto.key'), KEY_A),
    key: KEY_A,
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'a lost primary file is restored from the backup, which is not written again',
    setup: (d) => put(secure(d.appData, 'crypto.key.bak'), KEY_A),
    key: KEY_A,
    primary: 'key',
    backup: 'untouched',
  },
  {
    name: 'a lost primary beside encrypted rows is restored from the backup, which is not written again',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key.bak'), KEY_A);
    },
    key: KEY_A,
    primary: 'key',
    backup: 'untouched',
  },
  {
    name: 'copies left in the local data folder move into the data folder',
    setup: (d) => {
      put(secure(d.appLocalData, 'crypto.key'), KEY_A);
      put(secure(d.appLocalData, 'crypto.key.bak'), KEY_A);
    },
    key: KEY_A,
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'the first clean start makes a key and writes both files',
    setup: () => undefined,
    key: 'new',
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'a 10-byte key file counts as missing',
    setup: (d) => put(secure(d.appData, 'crypto.key'), Buffer.alloc(10, 1)),
    key: 'new',
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'a key file of more than 32 bytes gives its first 32',
    setup: (d) => put(secure(d.appData, 'crypto.key'), Buffer.concat([KEY_B, Buffer.alloc(8, 9)])),
    key: KEY_B,
    primary: 'untouched',
    backup: 'key',
  },
  {
    name: 'a key file denied to the program switches encryption off and writes nothing',
    setup: (d, f) => {
      put(secure(d.appData, 'crypto.key'), KEY_A);
      f.fail(fsCall('fs|read_file', 'crypto.key'), 'Permission denied (os error 13)');
    },
    key: null,
    reason: 'Sem permissão para ler crypto.key em AppData (ACL).',
    primary: 'untouched',
    backup: null,
  },
  {
    name: 'key files that exist but cannot be read are never overwritten by a new key',
    setup: (d, f) => {
      put(secure(d.appData, 'crypto.key'), KEY_A);
      put(secure(d.appData, 'crypto.key.bak'), KEY_A);
      f.fail(fsCall('fs|read_file', 'crypto.key'), 'Input/output error (os error 5)');
    },
    key: null,
    reason: 'crypto.key existe mas não pôde ser lido; nenhuma chave nova foi gerada.',
    primary: 'untouched',
    backup: 'key',
  },
  {
    name: 'no new key is made while a store database holds encrypted rows',
    setup: (d) => storeDbWith(d, sealWith(KEY_A, '{"id":"1"}')),
    key: null,
    reason: 'crypto-key-missing-with-existing-db:p10k',
    primary: null,
    backup: null,
  },
  {
    name: 'a primary with a flipped bit gives way to the backup, which is written back as the primary',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key'), flipped(KEY_A));
      put(secure(d.appData, 'crypto.key.bak'), KEY_A);
    },
    key: KEY_A,
    primary: 'key',
    backup: 'untouched',
  },
  {
    name: 'a primary cut to 20 bytes is damaged: the backup is used and never overwritten',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key'), KEY_A.subarray(0, 20));
      put(secure(d.appData, 'crypto.key.bak'), KEY_A);
    },
    key: KEY_A,
    primary: 'key',
    backup: 'untouched',
  },
  {
    name: 'a damaged backup beside a good primary is rewritten from the primary',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key'), KEY_A);
      put(secure(d.appData, 'crypto.key.bak'), KEY_B);
    },
    key: KEY_A,
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'when neither key file opens the stored values, encryption goes off and both files stay as they are',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key'), nodeCrypto.randomBytes(32));
      put(secure(d.appData, 'crypto.key.bak'), flipped(KEY_A));
    },
    key: null,
    reason: 'crypto.key danificado ou de outra chave (crypto.key.bak também); nenhum arquivo de chave foi alterado.',
    primary: 'untouched',
    backup: 'untouched',
  },
  {
    name: 'key files of lengths AES cannot use are never replaced by a new key, even without stored values',
    setup: (d) => {
      put(secure(d.appData, 'crypto.key'), KEY_A.subarray(0, 20));
      put(secure(d.appData, 'crypto.key.bak'), KEY_A.subarray(0, 27));
    },
    key: null,
    reason: 'crypto.key danificado ou de outra chave (crypto.key.bak também); nenhum arquivo de chave foi alterado.',
    primary: 'untouched',
    backup: 'untouched',
  },
  {
    name: 'a short primary beside encrypted rows makes no new key and is left in place',
    setup: (d) => {
      encryptedRow(d);
      put(secure(d.appData, 'crypto.key'), Buffer.alloc(10, 1));
    },
    key: null,
    reason: 'crypto-key-missing-with-existing-db:p10k',
    primary: 'untouched',
    backup: null,
  },
  {
    name: 'no new key is made while only the key-value file holds encrypted values',
    setup: (d) => storeDbWith(d, sealWith(KEY_A, '[]'), { table: 'kv', file: 'kestrova-__global__.db' }),
    key: null,
    reason: 'crypto-key-missing-with-existing-db:p10k',
    primary: null,
    backup: null,
  },
  {
    name: 'no new key is made while a store file in the root of the data folder holds encrypted rows',
    setup: (d) => storeDbWith(d, sealWith(KEY_A, '{"id":"1"}'), { folder: d.appData }),
    key: null,
    reason: 'crypto-key-missing-with-existing-db:p10k',
    primary: null,
    backup: null,
  },
  {
    name: 'a store database of plain rows does not stop a new key',
    setup: (d) => storeDbWith(d, '{"id":"1"}'),
    key: 'new',
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'a file with a key-value table of plain values and no records table does not stop a new key',
    setup: (d) => storeDbWith(d, '[]', { table: 'kv', onlyThatTable: true }),
    key: 'new',
    primary: 'key',
    backup: 'key',
  },
  // The system's messages come translated on a Brazilian PC: what a read
  // failure means must not depend on the language of its words.
  {
    name: 'under a Brazilian locale, a first start without key files makes a key',
    setup: (_d, f) => f.fail(fsCall('fs|read_file', 'crypto.key'), 'Arquivo ou diretório inexistente (os error 2)'),
    key: 'new',
    primary: 'key',
    backup: 'key',
  },
  {
    name: 'under a Brazilian locale, a key file denied to the program switches encryption off as denied',
    setup: (d, f) => {
      put(secure(d.appData, 'crypto.key'), KEY_A);
      f.fail(fsCall('fs|read_file', 'crypto.key'), 'Permissão negada (os error 13)');
    },
    key: null,
    reason: 'Sem permissão para ler crypto.key em AppData (ACL).',
    primary: 'untouched',
    backup: null,
  },
];

describe('loading the data key', () => {
  it.each(cases)('$name', async (c) => {
    const { data, dirs, faults } = await freshData();
    c.setup(dirs, faults);
    const before = readOrNull(secure(dirs.appData, 'crypto.key'));
    const backupBefore = readOrNull(secure(dirs.appData, 'crypto.key.bak'));
    const sealed = await data.encryptAtRest('segredo');

    if (c.key === null) {
      expect(sealed).toBe('segredo');
      expect(data.isCryptoDisabled()).toBe(true);
      expect((globalThis as Record<string, unknown>).__kestrovaCryptoDisabledReason).toBe(c.reason);
      expect((globalThis as Record<string, unknown>).__kestrovaCryptoDisabled).toBe(true);
    } else {
      expect(data.isCryptoDisabled()).toBe(false);
    }
    const primary = readOrNull(secure(dirs.appData, 'crypto.key'));
    const backup = readOrNull(secure(dirs.appData, 'crypto.key.bak'));
    const used = c.key === 'new' ? primary! : c.key;
    if (used) {
      expect(used).toHaveLength(32);
      expect(openWith(used, sealed)).toBe('segredo');
    }
    if (c.primary === 'key') expect(primary).toEqual(used);
    const writes = (name: string) =>
      faults.calls.filter((call) => call.cmd === 'fs|write_file' && call.args.path === secure(dirs.appData, name)).length;
    if (c.primary === 'untouched') expect([primary, writes('crypto.key')]).toEqual([before, 0]);
    if (c.primary === null) expect(primary).toBeNull();
    if (c.backup === 'key') expect(backup).toEqual(used ?? KEY_A);
    if (c.backup === 'untouched') expect([backup, writes('crypto.key.bak')]).toEqual([backupBefore, 0]);
    if (c.backup === null) expect(backup).toBeNull();
  });

  it('concurrent first uses share one key load', async () => {
    const { data, dirs, faults } = await freshData();
    put(secure(dirs.appData, 'crypto.key'), KEY_A);
    await Promise.all(Array.from({ length: 5 }, (_, i) => data.encryptAtRest(`v${i}`)));
    expect(faults.calls.filter((c) => c.cmd === 'fs|read_file')).toHaveLength(1);
  });
});

describe('what a failed key file read means', () => {
  it.each([
    ['No such file or directory (os error 2)', 'missing'],
    ['Arquivo ou diretório inexistente (os error 2)', 'missing'],
    ['Permission denied (os error 13)', 'denied'],
    ['Permissão negada (os error 13)', 'denied'],
    ['Operation not permitted (os error 1)', 'denied'],
    ['Operação não permitida (os error 1)', 'denied'],
    ['forbidden path: /home/loja/.local/share/br.com.kestrova.pdv/secure/crypto.key', 'denied'],
    ['fs|read_file not allowed', 'denied'],
    ['Input/output error (os error 5)', 'error'],
    ['Erro de entrada/saída (os error 5)', 'error'],
    ['Not a directory (os error 20)', 'error'],
    ['É um diretório (os error 21)', 'error'],
    // a call nobody answers says nothing about the file: never "missing"
    ['command fs|read_file not found', 'error'],
    ['host bridge unavailable', 'error'],
  ])('%s is %s', (text, outcome) => {
    expect(classifyKeyReadError(text)).toBe(outcome);
  });
});

describe('the stored value format', () => {
  it('is enc:v1:, padded base64 of a 12-byte vector, ":", ciphertext then the 16-byte tag', async () => {
    const { data, dirs } = await freshData();
    put(secure(dirs.appData, 'crypto.key'), KEY_A);
    const text = 'Olá, café ☕';
    const sealed = await data.encryptAtRest(text);
    expect(sealed).toMatch(/^enc:v1:[A-Za-z0-9+/]{16}:[A-Za-z0-9+/]+={0,2}$/);
    const body = Buffer.from(sealed.split(':')[3], 'base64');
    expect(body).toHaveLength(Buffer.byteLength(text) + 16);
    expect(openWith(KEY_A, sealed)).toBe(text);
    expect(await data.encryptAtRest(text)).not.toBe(sealed);
  });

  it('reads values sealed elsewhere with the same key, and plain values unchanged', async () => {
    const { data, dirs } = await freshData();
    put(secure(dirs.appData, 'crypto.key'), KEY_A);
    expect(await data.decryptAtRest(sealWith(KEY_A, '{"id":"x"}'))).toBe('{"id":"x"}');
    expect(await data.decryptAtRest(sealWith(KEY_A, ''))).toBe('');
    expect(await data.decryptAtRest('{"id":"plain"}')).toBe('{"id":"plain"}');
  });

  it('a 16-byte key file is used as it is', async () => {
    const { data, dirs } = await freshData();
    const short = Buffer.alloc(16, 0x16);
    put(secure(dirs.appData, 'crypto.key'), short);
    expect(await data.decryptAtRest(sealWith(short, 'curta'))).toBe('curta');
  });

  it('one damaged value fails alone and leaves encryption on', async () => {
    const { data, dirs } = await freshData();
    put(secure(dirs.appData, 'crypto.key'), KEY_A);
    const good = sealWith(KEY_A, 'bom');
    const damaged = good.slice(0, -6) + (good.endsWith('AAAA==') ? 'BBBB==' : 'AAAA==');
    await expect(data.decryptAtRest('enc:v1:')).rejects.toThrow('Formato inválido');
    await expect(data.decryptAtRest('enc:v1:abc')).rejects.toThrow('Formato inválido');
    await expect(data.decryptAtRest(damaged)).rejects.toBeTruthy();
    await expect(data.decryptAtRest(sealWith(KEY_B, 'outra chave'))).rejects.toBeTruthy();
    expect(data.isCryptoDisabled()).toBe(false);
    expect(await data.decryptAtRest(good)).toBe('bom');
  });

  it('while switched off, values pass through unchanged', async () => {
    const { data } = await freshData();
    data.disableCrypto('teste');
    data.disableCrypto('segunda razão');
    expect((globalThis as Record<string, unknown>).__kestrovaCryptoDisabledReason).toBe('teste');
    const sealed = sealWith(KEY_A, 'x');
    expect(await data.encryptAtRest('claro')).toBe('claro');
    expect(await data.decryptAtRest(sealed)).toBe(sealed);
  });
});
