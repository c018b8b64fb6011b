// @vitest-environment jsdom
import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { gunzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { fsCall } from '../test-support/data-faults';
import { hostDouble } from '../test-support/setup';

const STORE = '12121212-1212-4121-8121-121212121212';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  fresh.data.setClientId('loja-centro');
  const create = await import('./create');
  const format = await import('./format');
  await fresh.data.clientesRepo.restoreMany([
    { id: 'c1', nome: 'Ana' },
    { id: 'c2', nome: 'Bia' },
  ]);
  await fresh.data.financeiroRepo.restoreMany([{ id: 'f1', valor: 10 }]);
  localStorage.setItem(`kestrova:${STORE}:kestrova-tamanho-papel`, '"58mm"');
  localStorage.setItem('kspdv_print_profile_v1', 'termica');
  localStorage.setItem('kestrova-client-secret-of-another', 'x');
  return { ...fresh, create, format };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-17T10:00:00-03:00'));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The document as the host writes it for this store: a plain .json saved
// silently into the backups folder, read back.
async function savedDocument(create: typeof import('./create')) {
  const saved = await create.saveBackup(false, { compress: false, silentDesktop: true });
  if (!saved.success) return { saved, doc: null };
  const text = nodeFs.readFileSync(nodePath.join(hostDouble().dirs.appData, 'backups', saved.filename!), 'utf8');
  return { saved, doc: JSON.parse(text) as import('./types').BackupDocument };
}

describe('the backup document the host writes for the page', () => {
  it('holds every collection, the store keys and allowed global keys, and verifies', async () => {
    const { create, format } = await setup();
    const { doc } = await savedDocument(create);
    expect(doc).not.toBeNull();
    expect(Object.keys(doc!)).toEqual(['version', 'clientId', 'deviceId', 'exportedAt', 'platformState', 'data', 'storeId', 'integrity']);
    // A reader of the file finds the outbox as an empty list after the company.
    expect(Object.keys(doc!.data)).toEqual([...format.BACKUP_COLLECTIONS.map((c) => c.key), 'company', 'outbox', 'usuario', 'rawStorage']);
    expect(doc!.data.outbox).toEqual([]);
    expect(doc!.data.clientes).toHaveLength(2);
    expect(doc!.data.rawStorage).toMatchObject({ [`kestrova:${STORE}:kestrova-tamanho-papel`]: '"58mm"' });
    expect(Object.keys(doc!.data.rawStorage).every((k) => k.startsWith(`kestrova:${STORE}:`))).toBe(true);
    expect(doc!.platformState.globalLocalStorage).toEqual({ kspdv_print_profile_v1: 'termica' });
    expect(doc!.storeId).toBe(STORE);
    expect(doc!.integrity.counts).toMatchObject({ clientes: 2, financeiro: 1, company: 0 });
    expect(format.validateBackup(doc)).toEqual({ valid: true });
    expect(await format.verifyBackupIntegrity(doc)).toEqual({ ok: true });
    expect('usadosFiles' in doc!.data).toBe(false);
  });

  it('a backup the host refuses (a collection it could not read) is never reported as saved', async () => {
    const { create, faults } = await setup();
    faults.fail((cmd) => cmd === 'backup|export', 'backup collection did not load: customers');
    const { saved } = await savedDocument(create);
    expect(saved.success).toBe(false);
    expect(
      nodeFs.existsSync(nodePath.join(hostDouble().dirs.appData, 'backups'))
        ? nodeFs.readdirSync(nodePath.join(hostDouble().dirs.appData, 'backups'))
        : [],
    ).toEqual([]);
  });

  it.each([
    ['nested deeper than the reader follows is refused, so no backup is made that could not be restored', 510, false],
    ['nested as deep as the reader follows is written', 509, true],
  ])('a record %s', async (_name, depth, written) => {
    const { create, data } = await setup();
    let value: unknown = 'fundo';
    for (let i = 1; i < depth; i += 1) value = [value];
    await data.clientesRepo.restoreMany([{ id: 'c3', nome: 'Cris', x: value }]);
    const { saved } = await savedDocument(create);
    expect(saved.success).toBe(written);
    if (!written) expect(saved.error).toBe(create.EXPORT_TEXTS.tooDeep);
  });
});

describe('saveBackup', () => {
  const backupsDir = () => nodePath.join(hostDouble().dirs.appData, 'backups');

  it('saves silently into the backups folder as gzip that loads and verifies; a second save keeps the first', async () => {
    const { create, format } = await setup();
    const first = await create.saveBackup(false, { compress: true, silentDesktop: true });
    const second = await create.saveBackup(false, { compress: true, silentDesktop: true });
    expect(first).toEqual({ success: true, method: 'folder', filename: 'backup-kestrova-loja-centro-2026-12-17.json.gz' });
    expect(second).toEqual({ success: true, method: 'folder', filename: 'backup-kestrova-loja-centro-2026-12-17 (1).json.gz' });
    const bytes = nodeFs.readFileSync(nodePath.join(backupsDir(), first.filename!));
    const doc = JSON.parse(gunzipSync(bytes).toString('utf8'));
    expect(await format.verifyBackupIntegrity(doc)).toEqual({ ok: true });
    expect(nodeFs.readdirSync(backupsDir()).filter((n) => n.endsWith('.tmp'))).toEqual([]);
  });

  it.each<[string, string | null, { success: boolean; method: string }]>([
    ['a failing data folder falls to the dialog', '/picked', { success: true, method: 'download' }],
    ['a cancelled dialog falls to a browser download, still a success', null, { success: true, method: 'download' }],
  ])('%s', async (_name, dialogAnswer, expected) => {
    const { create, faults } = await setup();
    faults.fail(fsCall('fs|write_file', 'backups'), 'No space left on device (os error 28)');
    faults.fail(fsCall('backup|export', 'backups'), 'No space left on device (os error 28)');
    const picked = dialogAnswer ? nodePath.join(hostDouble().dirs.temp, 'escolhido.json.gz') : null;
    hostDouble().dialogs.answerNext('save', picked);
    const createUrl = vi.fn(() => 'blob:x');
    Object.assign(URL, { createObjectURL: createUrl, revokeObjectURL: vi.fn() });
    const result = await create.saveBackup(true, { compress: true, silentDesktop: true });
    expect(result).toMatchObject(expected);
    if (picked) expect(nodeFs.existsSync(picked)).toBe(true);
    else expect(createUrl).toHaveBeenCalled();
    expect(nodeFs.existsSync(backupsDir()) ? nodeFs.readdirSync(backupsDir()) : []).toEqual([]);
  });

  it('writes plain .json when compression is off', async () => {
    const { create } = await setup();
    const result = await create.saveBackup(false, { compress: false, silentDesktop: true });
    expect(result.filename).toBe('backup-kestrova-loja-centro-2026-12-17.json');
    expect(JSON.parse(nodeFs.readFileSync(nodePath.join(backupsDir(), result.filename!), 'utf8')).clientId).toBe('loja-centro');
  });
});
