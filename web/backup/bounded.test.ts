// The files a person may pick for a restore, read by the host (here its
// double, which the contract tables hold to the host's answers) and refused
// with the reason the page shows.
import { crc32 as zlibCrc32, deflateRawSync, gzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACKUP_COLLECTIONS } from './format';
import { openBackupFile } from './open-file';
import { pickedBackup } from '../test-support/picked-backup';

const KIB = 1024;
const MIB = 1024 * KIB;
const CAP = 1 * MIB;
const LIMITS = { maxEntries: 5000, maxFileBytes: 64 * KIB, maxTotalBytes: 256 * KIB, maxMemberBytes: CAP, maxManifestBytes: 64 * KIB };
const enc = new TextEncoder();

function backupJson(): string {
  const data: Record<string, unknown> = {};
  for (const { key } of BACKUP_COLLECTIONS) data[key] = [];
  Object.assign(data, { company: null, outbox: [], usuario: null, rawStorage: {} });
  return JSON.stringify(
    {
      version: '1.2.0',
      clientId: 'loja',
      deviceId: 'd',
      exportedAt: '2026-12-17T13:00:00.000Z',
      platformState: { runtime: 'desktop', globalLocalStorage: {} },
      data,
    },
    null,
    2,
  );
}

/** A JSON text of `n` bytes that compresses to almost nothing. */
const bombText = (n: number) => `{"version":"${' '.repeat(n)}"}`;

/**
 * A ZIP of the given members, deflated with Node's zlib (fast enough for
 * bombs); names may repeat, as a hostile file's can.
 */
function zipOf(members: Array<[string, Uint8Array | string]>): Uint8Array {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const [name, content] of members) {
    const data = typeof content === 'string' ? enc.encode(content) : content;
    const packed = deflateRawSync(data, { level: 6 });
    const nameBytes = Buffer.from(name);
    const crc = zlibCrc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}

/** The central directory's declared size or CRC-32 of `name`, rewritten. */
function rewriteCentral(bytes: Uint8Array, name: string, field: 'size' | 'crc', value: number): Uint8Array {
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  for (let i = copy.length - 46; i >= 0; i -= 1) {
    if (view.getUint32(i, true) !== 0x02014b50) continue;
    const n = view.getUint16(i + 28, true);
    if (new TextDecoder().decode(copy.subarray(i + 46, i + 46 + n)) !== name) continue;
    view.setUint32(i + (field === 'size' ? 24 : 16), value, true);
    return copy;
  }
  throw new Error(`no ${name}`);
}

const file = (name: string, bytes: Uint8Array) => ({ name, bytes });
/** A document nested `depth` arrays deep inside a record: deeper than any record the program writes. */
const nested = (depth: number) => backupJson().replace('"clientes": []', `"clientes": [{"id": "a", "x": ${'['.repeat(depth)}${']'.repeat(depth)}}]`);

beforeEach(() => {
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('a hostile backup file is refused with its reason', () => {
  const gz = new Uint8Array(gzipSync(backupJson()));
  it.each<[string, () => ReturnType<typeof file>, RegExp]>([
    ['a gzip bomb', () => file('b.json.gz', new Uint8Array(gzipSync(bombText(8 * MIB)))), /O backup compactado passa de 1 MB ao descompactar/],
    ['a plain .json past the cap', () => file('b.json', enc.encode(bombText(2 * MIB))), /O backup passa de 1 MB/],
    [
      'a ZIP bomb that declares its size',
      () => file('b.zip', zipOf([['backup.json', bombText(8 * MIB)]])),
      /O membro backup\.json do ZIP passa de 1 MB/,
    ],
    [
      'a ZIP bomb that declares a small size',
      () => file('b.zip', rewriteCentral(zipOf([['backup.json', bombText(8 * MIB)]]), 'backup.json', 'size', 500)),
      /tamanho de backup\.json não confere/,
    ],
    [
      'a ZIP with two backup.json',
      () =>
        file(
          'b.zip',
          zipOf([
            ['backup.json', backupJson()],
            ['backup.json', backupJson()],
          ]),
        ),
      /mais de um membro chamado backup\.json/,
    ],
    ['a truncated .json.gz', () => file('b.json.gz', gz.slice(0, gz.length - 40)), /incompleto/],
    ['a truncated .zip', () => file('b.zip', zipOf([['backup.json', backupJson()]]).slice(0, 200)), /não é um ZIP ou está incompleto/],
    [
      'a .json.gz whose CRC is wrong',
      () => {
        const bad = gz.slice();
        bad[bad.length - 8] ^= 0xff;
        return file('b.json.gz', bad);
      },
      /CRC/,
    ],
    [
      'a .zip whose CRC is wrong',
      () => file('b.zip', rewriteCentral(zipOf([['backup.json', backupJson()]]), 'backup.json', 'crc', 1)),
      /CRC-32 de backup\.json não confere/,
    ],
    ['a text that is not JSON', () => file('b.json', enc.encode('olá')), /não é um backup do Kestrova/],
    ['a .json nested deeper than any backup', () => file('b.json', enc.encode(nested(600))), /aninhados em mais de 512 níveis/],
    [
      'a ZIP whose backup.json is nested deeper than any backup',
      () => file('b.zip', zipOf([['backup.json', nested(600)]])),
      /O membro backup\.json do ZIP tem dados aninhados em mais de 512 níveis/,
    ],
    ['a .json.gz holding plain text', () => file('b.json.gz', enc.encode(backupJson())), /não está compactado em gzip/],
    ['a ZIP without backup.json', () => file('b.zip', zipOf([['meta.json', '{}']])), /backup\.json não encontrado/],
    [
      'a ZIP whose backup.json is not valid',
      () => file('b.zip', zipOf([['backup.json', '{"version":"1"}']])),
      /Backup inválido: CLIENT_ID não encontrado/,
    ],
  ])('%s', async (_name, make, reason) => {
    const { name, bytes } = make();
    const opened = await openBackupFile(await pickedBackup(name, bytes), LIMITS);
    expect(opened.ok).toBe(false);
    if (!opened.ok) expect(opened.message).toMatch(new RegExp(`^Erro ao carregar arquivo de backup: .*${reason.source}`));
  });

  it.each([
    ['a .json.gz', 'b.json.gz', gz],
    ['a .zip', 'b.zip', zipOf([['backup.json', backupJson()]])],
    ['a .json', 'b.json', enc.encode(backupJson())],
    ['a .json as deep as the reader follows', 'b.json', enc.encode(nested(500))],
  ])('%s written by this program opens', async (_name, name, bytes) => {
    const opened = await openBackupFile(await pickedBackup(name, bytes), LIMITS);
    expect(opened.ok && opened.backup.clientId).toBe('loja');
  });
});
