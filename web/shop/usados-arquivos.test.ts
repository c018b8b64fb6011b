// @vitest-environment jsdom
// The attachment file store over the file double: names of copies, where
// files land, what is refused, the metadata failure, and the preview copies.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/host';
import { freshSales, type SalesWorld } from '../test-support/sales-fixtures';
import { ensureFileExtension, guessFileExtension, sanitizePreviewFileName, sanitizeUsadoFileId } from './usados-arquivos';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

interface World extends SalesWorld {
  shop: typeof import('./index');
}

async function fresh(): Promise<World> {
  const w = await freshSales();
  const shop = await import('./index');
  return { ...w, shop };
}

const insertOf = (tableKey: string) => (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === tableKey;

function file(bytes: string, name: string, type: string): File {
  return new File([bytes], name, { type });
}

const usadosDir = (w: World, client = 'local') => nodePath.join(w.dirs.appData, 'files', 'usados', client);

describe('names of files and copies', () => {
  it.each<[string, string, string]>([
    ['sanitizeUsadoFileId', 'a b/c:d.pdf', 'a_b_c_d.pdf'],
    ['sanitizeUsadoFileId', 'x'.repeat(200), 'x'.repeat(180)],
    ['ensureFileExtension', '  ', 'arquivo.pdf'],
    ['ensureFileExtension', 'nota', 'nota.pdf'],
    ['ensureFileExtension', 'nota.PDF', 'nota.PDF'],
    ['guessFileExtension', 'Foto.JPG', 'jpg'],
    ['guessFileExtension', 'semponto', 'png'],
    ['sanitizePreviewFileName', 'Foto Frente.JPG', 'foto_frente.jpg'],
    ['sanitizePreviewFileName', '  Declaração: "RG"  .pdf', 'declaracao-_-rg-_.pdf'],
    ['sanitizePreviewFileName', '...___', 'arquivo'],
    ['sanitizePreviewFileName', 'ç'.repeat(130), 'c'.repeat(120)],
  ])('%s(%j) gives %j', (fn, input, expected) => {
    const call: Record<string, (v: string) => string> = {
      sanitizeUsadoFileId,
      ensureFileExtension: (v) => ensureFileExtension(v, 'application/pdf'),
      guessFileExtension: (v) => guessFileExtension(v, 'image/png'),
      sanitizePreviewFileName,
    };
    expect(call[fn](input)).toBe(expected);
  });

  it.each<[string, string]>([
    ['image/png', 'png'],
    ['image/jpeg', 'jpg'],
    ['image/webp', 'webp'],
    ['application/pdf', 'pdf'],
    ['image/gif', 'gif'],
    ['text/plain', 'txt'],
    ['application/zip', ''],
  ])('a name without a dot and type %s gives the extension %j', (type, ext) => {
    expect(guessFileExtension('foto', type)).toBe(ext);
  });
});

describe('attaching files', () => {
  it('stores a file under a fresh id in the local client folder, with a second id for the record', async () => {
    const w = await fresh();
    const rec = await w.shop.anexarDocumentoUsado('u1', file('%PDF-1', 'Nota fiscal.pdf', 'application/pdf'));
    expect(rec).toMatchObject({
      usadoId: 'u1',
      kind: 'document',
      bucket: '__local__',
      originalName: 'Nota fiscal.pdf',
      mimeType: 'application/pdf',
      sizeBytes: 6,
    });
    expect(rec.path).not.toBe(rec.id);
    expect(nodeFs.readFileSync(nodePath.join(usadosDir(w), rec.path), 'utf8')).toBe('%PDF-1');
    const blob = await w.shop.lerArquivoUsado(rec.bucket, rec.path, rec.mimeType);
    expect(blob.type).toBe('application/pdf');
    expect(new TextDecoder().decode(await w.shop.blobBytes(blob))).toBe('%PDF-1');
  });

  it('leaves size and type out of an empty file without a type', async () => {
    const w = await fresh();
    const rec = await w.shop.anexarFotoUsado('u1', file('', 'vazio', ''));
    expect(rec).not.toHaveProperty('sizeBytes');
    expect(rec).not.toHaveProperty('mimeType');
  });

  it('raises the metadata error and keeps the file written when the record cannot be saved', async () => {
    const w = await fresh();
    w.faults.fail(insertOf('usados_arquivos'), 'disk full');
    await expect(w.shop.anexarFotoUsado('u1', file('jpg', 'a.jpg', 'image/jpeg'))).rejects.toThrow('Falha ao salvar metadados do arquivo (offline)');
    expect(nodeFs.readdirSync(usadosDir(w))).toHaveLength(1);
  });

  it('raises the missing-file text for a removed file and an error for an unknown bucket', async () => {
    const w = await fresh();
    await expect(w.shop.lerArquivoUsado('__local__', 'nao-existe')).rejects.toThrow('Arquivo não encontrado no armazenamento offline (IndexedDB).');
    await expect(w.shop.lerArquivoUsado('nuvem', 'x')).rejects.toThrow();
  });
});

describe('ids from outside', () => {
  it.each(['', '.', '..'])('refuses the file id %j: the write fails and the read answers null', async (id) => {
    const w = await fresh();
    await expect(w.shop.writeUsadoFile({ id, blob: new Uint8Array([1]) })).rejects.toThrow('Identificador de arquivo inválido');
    expect(await w.shop.readUsadoFile(id)).toBeNull();
  });

  it('keeps a client id of "../../db" inside files/usados, so clearing it leaves the databases', async () => {
    const w = await fresh();
    await w.data.usadosRepo.listAsync();
    const folder = await w.shop.usadosFolderPath('../../db');
    expect(folder).toBe(nodePath.join(w.dirs.appData, 'files', 'usados', '______db'));
    await w.shop.writeUsadoFile({ id: 'f1', clientId: '../../db', blob: new Uint8Array([7]) });
    const dbBefore = nodeFs.readdirSync(nodePath.join(w.dirs.appData, 'db'));
    await w.shop.clearUsadoFiles('../../db');
    expect(nodeFs.existsSync(folder)).toBe(false);
    expect(nodeFs.readdirSync(nodePath.join(w.dirs.appData, 'db'))).toEqual(dbBefore);
    await expect(w.shop.clearUsadoFiles('nunca-usado')).resolves.toBeUndefined();
  });
});

describe('opening and saving copies', () => {
  it('writes a preview copy named by the milliseconds, removes copies older than a day and opens only the new one', async () => {
    const w = await fresh();
    const rec = await w.shop.anexarFotoUsado('u1', file('jpg', 'Foto Frente.JPG', 'image/jpeg'));
    const dir = nodePath.join(w.dirs.appLocalData, 'temp', 'usados-preview');
    nodeFs.mkdirSync(dir, { recursive: true });
    const old = nodePath.join(dir, '1-velha.jpg');
    const recent = nodePath.join(dir, '2-recente.jpg');
    nodeFs.writeFileSync(old, 'x');
    nodeFs.writeFileSync(recent, 'y');
    const dayAndMinute = (Date.now() - 24 * 3600_000 - 60_000) / 1000;
    nodeFs.utimesSync(old, dayAndMinute, dayAndMinute);
    await w.shop.abrirArquivoUsado(rec.bucket, rec.path, rec.originalName, rec.mimeType);
    const names = nodeFs.readdirSync(dir);
    expect(names).not.toContain('1-velha.jpg');
    expect(names).toContain('2-recente.jpg');
    const opened = hostDouble().opened.at(-1)!;
    expect(nodePath.dirname(opened)).toBe(dir);
    expect(nodePath.basename(opened)).toMatch(/^\d{13}-foto_frente\.jpg$/);
    expect(nodeFs.readFileSync(opened, 'utf8')).toBe('jpg');
  });

  it.each<[string, string]>([
    ['run.sh', 'text/x-sh'],
    ['pagina.html', 'text/html'],
    ['semextensao', 'application/octet-stream'],
  ])('refuses to open %s and writes no copy', async (name, type) => {
    const w = await fresh();
    const rec = await w.shop.anexarDocumentoUsado('u1', file('x', name, type));
    await expect(w.shop.abrirArquivoUsado(rec.bucket, rec.path, rec.originalName, rec.mimeType)).rejects.toThrow(/Tipo de arquivo não permitido/);
    expect(hostDouble().opened).toEqual([]);
    expect(nodeFs.existsSync(nodePath.join(w.dirs.appLocalData, 'temp', 'usados-preview'))).toBe(false);
  });

  it('offers the file id with .pdf for a nameless PDF and filters on pdf', async () => {
    const w = await fresh();
    const rec = await w.shop.anexarDocumentoUsado('u1', file('%PDF', '', 'application/pdf'));
    const target = nodePath.join(w.dirs.download, 'copia.pdf');
    hostDouble().dialogs.answerNext('save', target);
    expect(await w.shop.salvarArquivoUsadoComo(rec.bucket, rec.path, rec.originalName, rec.mimeType)).toBe(true);
    const shown = hostDouble().dialogs.shown.at(-1)!.args as { defaultPath: string; filters: unknown };
    expect(shown.defaultPath).toBe(`${rec.path}.pdf`);
    expect(shown.filters).toEqual([{ name: 'Arquivo', extensions: ['pdf'] }]);
    expect(nodeFs.readFileSync(target, 'utf8')).toBe('%PDF');
    hostDouble().dialogs.answerNext('save', null);
    expect(await w.shop.salvarArquivoUsadoComo(rec.bucket, rec.path, rec.originalName, rec.mimeType)).toBe(false);
  });
});

describe('replacing a client folder whole', () => {
  const parentDir = (w: World) => nodePath.join(w.dirs.appData, 'files', 'usados');
  const listing = (dir: string) => (nodeFs.existsSync(dir) ? nodeFs.readdirSync(dir).sort() : []);
  const put = (dir: string, files: Record<string, string>) => {
    nodeFs.mkdirSync(dir, { recursive: true });
    for (const [name, text] of Object.entries(files)) nodeFs.writeFileSync(nodePath.join(dir, name), text);
  };
  const bytes = (text: string) => new TextEncoder().encode(text);

  it.each<[string, boolean, string[]]>([
    ['replaces the old files by the new set', false, ['n1', 'n2']],
    ['keeps the old files beside the new set when asked', true, ['n1', 'n2', 'velho']],
  ])('%s only at commit, and leaves no other folder behind', async (_name, keepExisting, after) => {
    const w = await fresh();
    put(usadosDir(w), { velho: 'v', n1: 'antes' });
    const batch = await w.shop.beginUsadoFilesReplacement('local', { keepExisting });
    await batch.write('n1', bytes('novo 1'));
    await batch.write('n2', bytes('novo 2'));
    expect(listing(usadosDir(w))).toEqual(['n1', 'velho']);
    expect(nodeFs.readFileSync(nodePath.join(usadosDir(w), 'n1'), 'utf8')).toBe('antes');
    await batch.commit();
    expect(listing(usadosDir(w))).toEqual(after);
    expect(nodeFs.readFileSync(nodePath.join(usadosDir(w), 'n1'), 'utf8')).toBe('novo 1');
    expect(listing(parentDir(w))).toEqual(['local']);
  });

  it('copies every old file when asked to keep them, and a copy that fails leaves no new folder and the old files as they were', async () => {
    const w = await fresh();
    const old = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`velho-${String(i).padStart(2, '0')}`, `v${i}`]));
    put(usadosDir(w), old);
    const kept = await w.shop.beginUsadoFilesReplacement('local', { keepExisting: true });
    await kept.write('n1', bytes('novo'));
    await kept.commit();
    expect(listing(usadosDir(w))).toEqual([...Object.keys(old), 'n1'].sort());
    expect(nodeFs.readFileSync(nodePath.join(usadosDir(w), 'velho-13'), 'utf8')).toBe('v13');
    w.faults.fail((cmd, args) => cmd === 'fs|copy_file' && String(args.fromPath).endsWith('velho-07'), 'Input/output error (os error 5)');
    await expect(w.shop.beginUsadoFilesReplacement('local', { keepExisting: true })).rejects.toBe('Input/output error (os error 5)');
    expect(listing(usadosDir(w))).toEqual([...Object.keys(old), 'n1'].sort());
    expect(listing(parentDir(w))).toEqual(['local']);
  });

  it('an aborted replacement, or one whose swap fails, leaves the old files as they were', async () => {
    const w = await fresh();
    put(usadosDir(w), { velho: 'v' });
    const aborted = await w.shop.beginUsadoFilesReplacement('local');
    await aborted.write('n1', bytes('x'));
    await aborted.abort();
    expect(listing(parentDir(w))).toEqual(['local']);
    const failing = await w.shop.beginUsadoFilesReplacement('local');
    await failing.write('n1', bytes('x'));
    w.faults.fail((cmd, args) => cmd === 'fs|rename' && String(args.oldPath).includes('.local.novo-'), 'Permission denied (os error 13)');
    await expect(failing.commit()).rejects.toBe('Permission denied (os error 13)');
    expect(listing(usadosDir(w))).toEqual(['velho']);
    expect(listing(parentDir(w))).toEqual(['local']);
  });

  it('refuses a file id that cleans to nothing without touching the folder', async () => {
    const w = await fresh();
    put(usadosDir(w), { velho: 'v' });
    const batch = await w.shop.beginUsadoFilesReplacement('local');
    await expect(batch.write('..', bytes('x'))).rejects.toThrow('Identificador de arquivo inválido');
    await batch.abort();
    expect(listing(usadosDir(w))).toEqual(['velho']);
  });

  it.each<[string, Record<string, Record<string, string>>, string[]]>([
    [
      'a stop between the two renames completes the swap from the new folder',
      { '.local.antigo-7': { velho: 'v' }, '.local.novo-7': { n1: 'x' } },
      ['n1'],
    ],
    ['a retired folder without its new one is put back', { '.local.antigo-7': { velho: 'v' } }, ['velho']],
    ['an unfinished new folder beside the client folder is dropped', { local: { velho: 'v' }, '.local.novo-9': { meio: 'x' } }, ['velho']],
  ])('%s when a file is next read', async (_name, folders, after) => {
    const w = await fresh();
    for (const [name, files] of Object.entries(folders)) put(nodePath.join(parentDir(w), name), files);
    expect(await w.shop.readUsadoFile(after[0])).not.toBeNull();
    await w.shop.recoverUsadoFiles('local');
    expect(listing(usadosDir(w))).toEqual(after);
    expect(listing(parentDir(w))).toEqual(['local']);
  });
});
