// @vitest-environment jsdom
import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { unzipSync, zipSync } from 'fflate';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { hostDouble } from '../test-support/setup';
import { pickedBackup } from '../test-support/picked-backup';

const STORE = '12121212-1212-4121-8121-121212121212';
const LIMITS = { maxEntries: 3, maxFileBytes: 1000, maxTotalBytes: 2500, maxMemberBytes: 1_000_000, maxManifestBytes: 100_000 };
const enc = new TextEncoder();

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  fresh.data.setClientId('loja-centro');
  const zip = await import('./zip');
  const attachments = await import('./attachments');
  const format = await import('./format');
  const { openBackupFile } = await import('./open-file');
  // The ZIP opened by the host, as the restore opens it; null when refused.
  const open = async (bytes: Uint8Array, limits = LIMITS) => {
    const opened = await openBackupFile(await pickedBackup('b.zip', bytes), limits);
    return opened.ok ? { backup: opened.backup, ctx: opened.ctx! } : null;
  };
  const written = new Map<string, Uint8Array>();
  // The attachment files on disk, where the host reads them for a backup.
  const folder = nodePath.join(hostDouble().dirs.appData, 'files', 'usados');
  nodeFs.mkdirSync(folder, { recursive: true });
  const files = {
    set: (id: string, bytes: Uint8Array) => nodeFs.writeFileSync(nodePath.join(folder, id), bytes),
    get: (id: string) => (nodeFs.existsSync(nodePath.join(folder, id)) ? new Uint8Array(nodeFs.readFileSync(nodePath.join(folder, id))) : undefined),
  };
  attachments.connectAttachmentStore({
    readUsadoFile: async (path) => files.get(path) ?? null,
    writeUsadoFile: async (_client, id, bytes) => void written.set(id, bytes),
    usadoFilesFolder: async () => folder,
  });
  return { ...fresh, zip, format, open, written, files };
}

type Fresh = Awaited<ReturnType<typeof setup>>;

function document(rows: Array<Record<string, unknown>> = []) {
  const data: Record<string, unknown> = {};
  for (const key of ['clientes', 'produtos', 'vendas', 'ordens', 'financeiro', 'cobrancas', 'devolucoes', 'encomendas', 'recibos', 'codigos'])
    data[key] = [];
  data.usadosArquivos = rows;
  return {
    version: '1.2.0',
    clientId: 'loja-centro',
    deviceId: 'd',
    exportedAt: '2026-12-17T13:00:00.000Z',
    platformState: { runtime: 'desktop', globalLocalStorage: {} },
    data,
  };
}

const localRow = (id: string) => ({ id: `row-${id}`, bucket: '__local__', path: id, usadoId: 'u1', kind: 'photo' });

function archive(members: Record<string, Uint8Array | string | unknown>): Uint8Array {
  const out: Record<string, Uint8Array> = {};
  for (const [name, value] of Object.entries(members)) {
    out[name] = value instanceof Uint8Array ? value : enc.encode(typeof value === 'string' ? value : JSON.stringify(value));
  }
  return zipSync(out, { level: 6 });
}

const bytesOf = (n: number, fill = 7) => new Uint8Array(n).fill(fill);

/** The central directory's declared uncompressed size of `name`, rewritten. */
function declareSize(bytes: Uint8Array, name: string, size: number): Uint8Array {
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  for (let i = copy.length - 46; i >= 0; i -= 1) {
    if (view.getUint32(i, true) !== 0x02014b50) continue;
    const n = view.getUint16(i + 28, true);
    if (new TextDecoder().decode(copy.subarray(i + 46, i + 46 + n)) === name) {
      view.setUint32(i + 24, size, true);
      return copy;
    }
  }
  throw new Error(`no ${name}`);
}

/** The compression method of every member, from the central directory. */
function zipMethods(bytes: Uint8Array): number[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const methods: number[] = [];
  for (let i = 0; i + 46 <= bytes.length; i += 1) if (view.getUint32(i, true) === 0x02014b50) methods.push(view.getUint16(i + 10, true));
  return methods;
}

beforeEach(() => {
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('opening a picked ZIP', () => {
  it.each<[string, (f: Fresh) => Uint8Array, string[] | null]>([
    [
      'without a manifest it opens with an empty one and warns of the expected files',
      () => archive({ 'backup.json': document([localRow('a')]) }),
      ['ZIP sem 1 anexo(s) esperado(s) no manifesto.'],
    ],
    ['without backup.json it is refused', () => archive({ 'meta.json': {} }), null],
    ['an invalid backup.json is refused', () => archive({ 'backup.json': { version: '1.2.0' } }), null],
    [
      'a manifest above the entry limit is refused',
      () => archive({ 'backup.json': document(), 'usados_files_manifest.json': [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }] }),
      null,
    ],
    [
      'duplicate manifest ids warn',
      () => archive({ 'backup.json': document(), 'usados_files_manifest.json': [{ id: 'a' }, { id: 'a' }] }),
      ['ZIP contém IDs de anexos duplicados no manifesto.'],
    ],
    [
      'a flipped byte in backup.json fails its CRC-32 and is refused',
      () => {
        const bytes = archive({ 'backup.json': document() });
        bytes[60] ^= 0x01;
        return bytes;
      },
      null,
    ],
    ['a truncated file is refused', () => archive({ 'backup.json': document() }).slice(0, 100), null],
  ])('%s', async (_name, make, warnings) => {
    const fresh = await setup();
    const opened = await fresh.open(make(fresh));
    if (warnings === null) expect(opened).toBeNull();
    else expect(opened?.ctx.warnings).toEqual(warnings);
  });

  it('an attachment bomb that declares a small size is never written', async () => {
    const fresh = await setup();
    const bomb = declareSize(
      archive({ 'backup.json': document(), 'usados_files_manifest.json': [{ id: 'a' }], 'files/usados/a': bytesOf(4_000_000, 0) }),
      'files/usados/a',
      500,
    );
    const opened = (await fresh.open(bomb))!;
    const result = await fresh.zip.restoreZipAttachments(opened.ctx, LIMITS);
    expect(result).toMatchObject({ restored: 0, failed: 1 });
    expect(fresh.written.size).toBe(0);
  });
});

describe('restoreZipAttachments', () => {
  it('writes what passes the limits and skips bad ids, oversized and missing members', async () => {
    const fresh = await setup();
    const manifest = [
      { id: 'ok1', sizeBytes: 900, mimeType: 'image/jpeg' },
      { id: '../fora', sizeBytes: 10 },
      { id: 'a/b', sizeBytes: 10 },
      { id: 'a\\b', sizeBytes: 10 },
      { id: 'declarado-grande', sizeBytes: 1001 },
      { id: 'sem-tamanho-grande' },
      { id: 'faltando', sizeBytes: 10 },
      { id: 'ok2', sizeBytes: 900 },
      { id: 'passa-do-total', sizeBytes: 900 },
    ];
    const bytes = archive({
      'backup.json': document(),
      'usados_files_manifest.json': manifest,
      'files/usados/ok1': bytesOf(900),
      'files/usados/../fora': bytesOf(10),
      'files/usados/declarado-grande': bytesOf(10),
      'files/usados/sem-tamanho-grande': bytesOf(1500),
      'files/usados/ok2': bytesOf(900),
      'files/usados/passa-do-total': bytesOf(900),
    });
    const opened = (await fresh.open(bytes, { ...LIMITS, maxEntries: 5000 }))!;
    const result = await fresh.zip.restoreZipAttachments(opened.ctx, LIMITS);
    expect([...fresh.written.keys()]).toEqual(['ok1', 'ok2']);
    expect(result).toMatchObject({
      restored: 2,
      missingEntries: 1,
      failed: 0,
      warnings: ['ZIP sem 1 arquivo(s) binário(s) listado(s) no manifesto.'],
    });
  });

  it('an undeclared member that reaches the total stops the restore without writing it', async () => {
    const fresh = await setup();
    const bytes = archive({
      'backup.json': document(),
      'usados_files_manifest.json': [{ id: 'a' }, { id: 'b' }, { id: 'c' }],
      'files/usados/a': bytesOf(1000),
      'files/usados/b': bytesOf(1000),
      'files/usados/c': bytesOf(1000),
    });
    const opened = (await fresh.open(bytes))!;
    const result = await fresh.zip.restoreZipAttachments(opened.ctx, LIMITS);
    expect([...fresh.written.keys()]).toEqual(['a', 'b']);
    expect(result.restored).toBe(2);
  });
});

describe('exportBackupZip', () => {
  it('round-trips the document and the readable attachments through the save dialog', async () => {
    const fresh = await setup();
    await fresh.data.usadosArquivosRepo.restoreMany([localRow('f1'), localRow('sumiu'), { id: 'nuvem', bucket: 'remoto', path: 'x' }]);
    fresh.files.set('f1', bytesOf(300, 3));
    const target = nodePath.join(hostDouble().dirs.temp, 'backup.zip');
    hostDouble().dialogs.answerNext('save', target);
    const result = await fresh.zip.exportBackupZip(false);
    expect(result).toMatchObject({
      success: true,
      method: 'download',
      filename: 'backup-kestrova-loja-centro-2026-12-17.zip'.replace('2026-12-17', new Date().toISOString().slice(0, 10)),
      filesCount: 1,
    });
    const written = new Uint8Array(nodeFs.readFileSync(target));
    // Another reader takes it too, every member deflated.
    expect(Object.keys(unzipSync(written))).toEqual(['meta.json', 'backup.json', 'files/usados/f1', 'usados_files_manifest.json']);
    expect(zipMethods(written)).toEqual([8, 8, 8, 8]);
    const opened = (await fresh.open(written, { ...LIMITS, maxFileBytes: 25 * 1024 * 1024, maxEntries: 5000 }))!;
    expect(await fresh.format.verifyBackupIntegrity(opened.backup)).toEqual({ ok: true });
    expect('usadosFiles' in opened.backup.data).toBe(false);
    expect(opened.ctx.manifest).toEqual([expect.objectContaining({ id: 'f1', sizeBytes: 300, kind: 'photo', usadoId: 'u1' })]);
    expect(opened.ctx.warnings).toEqual(['ZIP sem 1 anexo(s) esperado(s) no manifesto.']);
    const restored = await fresh.zip.restoreZipAttachments(opened.ctx);
    expect(restored.restored).toBe(1);
    expect(fresh.written.get('f1')).toEqual(bytesOf(300, 3));
  });

  it.each([
    ['a full disk', 'No space left on device (os error 28)', 'Disco cheio: o backup não coube no local escolhido'],
    ['a read-only one', 'Read-only file system (os error 30)', 'O local escolhido foi removido ou está protegido'],
    ['a place that vanished', 'No such file or directory (os error 2)', 'No such file or directory (os error 2)'],
  ])('a chosen place on %s says why the backup was not saved, never "Operação cancelada."', async (_what, failure, said) => {
    const fresh = await setup();
    const picked = nodePath.join(hostDouble().dirs.outside, 'backup.zip');
    hostDouble().dialogs.answerNext('save', picked);
    // The host writes the ZIP to a temporary file; what fails here is putting it where the person chose.
    fresh.faults.fail((cmd) => cmd === 'fs|rename' || cmd === 'fs|copy_file', failure);
    const result = await fresh.zip.exportBackupZip(false);
    expect(result.success).toBe(false);
    expect(result.error).toContain(said);
    expect(nodeFs.existsSync(picked)).toBe(false);
    fresh.faults.clear();
  });

  it('a cancelled save dialog answers "Operação cancelada." and writes nothing', async () => {
    const fresh = await setup();
    hostDouble().dialogs.answerNext('save', null);
    const createUrl = vi.fn(() => 'blob:x');
    Object.assign(URL, { createObjectURL: createUrl, revokeObjectURL: vi.fn() });
    expect(await fresh.zip.exportBackupZip(true)).toEqual({ success: false, method: 'download', error: 'Operação cancelada.' });
    expect(createUrl).not.toHaveBeenCalled();
  });
});

describe('writing the files of a held ZIP a few at once', () => {
  const context = (manifest: Array<{ id: string; sizeBytes?: number }>, sizes: Record<string, number>) => ({
    entries: new Map(Object.entries(sizes).map(([id, size]) => [`files/usados/${id}`, { name: `files/usados/${id}`, size }])),
    manifest,
    expectedIds: [],
    warnings: [],
  });

  it.each<[string, Array<{ id: string; sizeBytes?: number }>, Record<string, number>, boolean]>([
    ['files whose directory sizes fit both limits', [{ id: 'a' }, { id: 'b', sizeBytes: 900 }], { a: 800, b: 800 }, true],
    ['a member larger than one file may be', [{ id: 'a' }, { id: 'b' }], { a: 800, b: 1001 }, false],
    ['members that together pass the total', [{ id: 'a' }, { id: 'b' }, { id: 'c' }], { a: 900, b: 900, c: 900 }, false],
    [
      'a declared size that would reach the total after the others',
      [{ id: 'a' }, { id: 'c' }, { id: 'b', sizeBytes: 1000 }],
      { a: 900, c: 900, b: 500 },
      false,
    ],
    ['an id given twice, whose later file must win', [{ id: 'a' }, { id: 'a' }], { a: 10 }, false],
    ['a member missing from the ZIP, which counts nothing', [{ id: 'a' }, { id: 'fora' }], { a: 10 }, true],
  ])('%s: written at once: %s', async (_name, manifest, sizes, atOnce) => {
    const { zip } = await setup();
    expect(zip.fitsAtOnce(context(manifest, sizes), LIMITS)).toBe(atOnce);
  });
});
