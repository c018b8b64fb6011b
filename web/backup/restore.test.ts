// @vitest-environment jsdom
import nodeFs from 'node:fs';
import Database from 'better-sqlite3';
import nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { hostDouble } from '../test-support/setup';
import { hostWrittenDocument, openedBackup } from '../test-support/picked-backup';

const STORE = '12121212-1212-4121-8121-121212121212';
const OTHER = '34343434-3434-4343-8343-343434343434';

interface SetupOptions {
  role?: string;
  principal?: boolean;
  withData?: boolean;
}

async function setup({ role = 'admin', principal = false, withData = true }: SetupOptions = {}) {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  fresh.data.setClientId('loja-centro');
  const session = await import('../access/session');
  session.setCurrentSession({
    userId: 'u',
    username: 'dono@loja.com',
    email: 'dono@loja.com',
    role,
    isSuperAdmin: principal,
    storeId: STORE,
    authSource: 'local',
    loginTime: new Date().toISOString(),
    expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
  });
  const create = await import('./create');
  const restore = await import('./restore');
  const format = await import('./format');
  // The backup B: made from a store that holds other records.
  await fresh.data.clientesRepo.restoreMany([
    { id: 'b1', nome: 'Backup 1' },
    { id: 'b2', nome: 'Backup 2' },
  ]);
  await fresh.data.produtosRepo.restoreMany([{ id: 'bp', nome: 'Capinha' }]);
  localStorage.setItem(`kestrova:${STORE}:kestrova-tamanho-papel`, '"58mm"');
  const backup = await hostWrittenDocument();
  await fresh.data.clientesRepo.clear();
  await fresh.data.produtosRepo.clear();
  localStorage.removeItem(`kestrova:${STORE}:kestrova-tamanho-papel`);
  // The current store A.
  if (withData) {
    await fresh.data.clientesRepo.restoreMany([{ id: 'a1', nome: 'Atual' }]);
    await fresh.data.usadosRepo.restoreMany([{ id: 'au', modelo: 'Moto G' }]);
  }
  localStorage.setItem(`kestrova:${STORE}:so-no-atual`, '"x"');
  return { ...fresh, create, restore, format, backup: JSON.parse(JSON.stringify(backup)) as typeof backup };
}

type Fresh = Awaited<ReturnType<typeof setup>>;

async function records(fresh: Fresh) {
  const db = await fresh.data.openStoreDatabase(STORE);
  return db.select<{ pk: string }>('SELECT pk FROM records ORDER BY pk');
}

const backupsDir = () => nodePath.join(hostDouble().dirs.appData, 'backups');
const backupsFiles = () => (nodeFs.existsSync(backupsDir()) ? nodeFs.readdirSync(backupsDir()) : []);

async function rehash(fresh: Fresh, doc: Fresh['backup']) {
  doc.integrity = await fresh.format.computeBackupIntegrity(doc as never);
  return doc;
}

beforeEach(() => {
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('restoreBackup gates', () => {
  it.each<[string, { foreign: boolean; principal: boolean; withData: boolean; confirm: boolean }, string | null, boolean]>([
    ['same client, data, confirmed: restores behind a rescue copy', { foreign: false, principal: false, withData: true, confirm: true }, null, true],
    [
      'same client, data, not confirmed: asks for the overwrite',
      { foreign: false, principal: false, withData: true, confirm: false },
      'Dados existentes encontrados. Confirme a sobrescrita.',
      false,
    ],
    ['same client, empty store, confirmed: no rescue copy needed', { foreign: false, principal: false, withData: false, confirm: true }, null, false],
    ['same client, empty store, not confirmed: restores', { foreign: false, principal: false, withData: false, confirm: false }, null, false],
    [
      'foreign client, not principal: refused',
      { foreign: true, principal: false, withData: false, confirm: true },
      'Este backup pertence a outro CLIENT_ID. Apenas a conta principal pode restaurar backups de outro cliente.',
      false,
    ],
    [
      'foreign client, principal, data, confirmed: restores behind a rescue copy',
      { foreign: true, principal: true, withData: true, confirm: true },
      null,
      true,
    ],
  ])('%s', async (_name, c, error, rescued) => {
    const fresh = await setup({ principal: c.principal, withData: c.withData });
    const doc = c.foreign ? await rehash(fresh, { ...fresh.backup, clientId: 'outra-loja' }) : fresh.backup;
    const before = await records(fresh);
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), c.confirm);
    if (error) {
      expect(result).toEqual({ success: false, error });
      expect(await records(fresh)).toEqual(before);
      expect(backupsFiles()).toEqual([]);
      return;
    }
    expect(result).toMatchObject({ success: true, warnings: [] });
    expect((await fresh.data.clientesRepo.listAsync()).map((c) => c.id).sort()).toEqual(['b1', 'b2']);
    expect(await fresh.data.usadosRepo.listAsync()).toEqual([]);
    const files = backupsFiles();
    expect(files).toHaveLength(rescued ? 2 : 0);
    if (rescued) {
      // The store and the key-value file, copied whole and still sealed.
      expect(files[0]).toMatch(/^resgate-antes-restore-loja-centro-.*-kv\.db$/);
      expect(files[1]).toMatch(/^resgate-antes-restore-loja-centro-.*\d{3}Z\.db$/);
      const copy = new Database(nodePath.join(backupsDir(), files[1]), { readonly: true });
      const rows = copy.prepare("SELECT id, value FROM records WHERE tableKey = 'customers'").all() as Array<{ id: string; value: string }>;
      copy.close();
      expect(rows.map((r) => r.id)).toEqual(['a1']);
      expect(rows.every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
      const kv = new Database(nodePath.join(backupsDir(), files[0]), { readonly: true });
      expect(kv.prepare("SELECT name FROM sqlite_master WHERE name = 'kv'").get()).toEqual({ name: 'kv' });
      kv.close();
    }
  });

  it.each<[string, SetupOptions, (f: Fresh) => unknown, string]>([
    ['a user who is not an administrator is refused', { role: 'atendente' }, (f) => f.backup, 'Apenas administradores podem restaurar backups.'],
    ['an invalid document keeps its validation text', {}, () => ({ version: '1.2.0', clientId: 'x' }), 'Backup inválido: dados não encontrados'],
    [
      'another store is refused for a user who is not the principal account',
      {},
      (f) => rehash(f, { ...f.backup, storeId: OTHER }),
      'Por seguranca, apenas a conta principal pode restaurar backup de outra loja.',
    ],
    [
      'a changed value fails the hash and is refused unless the user chose to go on',
      {},
      (f) => ({ ...f.backup, data: { ...f.backup.data, clientes: [{ id: 'x' }] } }),
      'Falha na integridade: o arquivo pode estar corrompido ou foi modificado. Refaça o backup se possível.',
    ],
  ])('%s', async (_name, options, make, error) => {
    const fresh = await setup(options);
    const before = await records(fresh);
    const doc = await make(fresh);
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toEqual({ success: false, error });
    expect(await records(fresh)).toEqual(before);
    expect(backupsFiles()).toEqual([]);
  });

  it('a store holding only used devices counts as data, so it is never overwritten without a rescue copy', async () => {
    const fresh = await setup({ withData: false });
    await fresh.data.usadosRepo.restoreMany([{ id: 'u1' }]);
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), false)).toEqual({
      success: false,
      error: 'Dados existentes encontrados. Confirme a sobrescrita.',
    });
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true)).toMatchObject({ success: true });
    expect(backupsFiles()).toHaveLength(2);
  });

  it('an accepted hash mismatch still writes the rescue copy first', async () => {
    const fresh = await setup();
    const doc = { ...fresh.backup, data: { ...fresh.backup.data, clientes: [{ id: 'x', nome: 'Mudado' }] } };
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true, { allowIntegrityMismatch: true });
    expect(result).toMatchObject({ success: true });
    expect(backupsFiles()).toHaveLength(2);
    expect(await fresh.data.clientesRepo.listAsync()).toEqual([{ id: 'x', nome: 'Mudado', storeId: STORE }]);
  });
});

describe('restoreBackup writing', () => {
  it('stamps another store into the current one for the principal account and skips its local-storage keys', async () => {
    const fresh = await setup({ principal: true });
    const doc = await rehash(fresh, {
      ...fresh.backup,
      storeId: OTHER,
      data: {
        ...fresh.backup.data,
        settings: [{ id: OTHER, store_id: OTHER, termos: 'x' }],
        rawStorage: { [`kestrova:${OTHER}:kestrova-tamanho-papel`]: '"58mm"' },
      },
    });
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toMatchObject({ success: true });
    expect(await fresh.data.settingsRepo.listAsync()).toEqual([{ id: STORE, store_id: STORE, storeId: STORE, termos: 'x' }]);
    expect((await fresh.data.clientesRepo.listAsync()).every((c) => c.storeId === STORE)).toBe(true);
    expect(localStorage.getItem(`kestrova:${OTHER}:kestrova-tamanho-papel`)).toBeNull();
    const { getDiagLogs } = await import('../diagnostics');
    expect(getDiagLogs().map((e) => e.message)).toContain('[Backup] rawStorage: 1 chaves ignoradas por segurança.');
  });

  it('replaces the store keys of local storage and counts items without an id as missing', async () => {
    const fresh = await setup();
    const doc = await rehash(fresh, {
      ...fresh.backup,
      data: { ...fresh.backup.data, produtos: [...(fresh.backup.data.produtos as unknown[]), { nome: 'sem id' }] },
    });
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toMatchObject({ success: true, warnings: ['produtos: esperado 2, encontrado 1'] });
    if (!result.success) return;
    expect(result.stats).toMatchObject({ clientes: 2, produtos: 2, usados: 0 });
    expect(Object.keys(result.stats)).toHaveLength(18);
    expect(localStorage.getItem(`kestrova:${STORE}:kestrova-tamanho-papel`)).toBe('"58mm"');
    expect(localStorage.getItem(`kestrova:${STORE}:so-no-atual`)).toBeNull();
  });

  it('fires its four events in order after the data is in place', async () => {
    const fresh = await setup();
    const seen: string[] = [];
    const names = ['kestrova:sqlite-ready', 'kestrova:store-changed', 'kestrova-movimentacao-criada'];
    for (const name of names) window.addEventListener(name, (e) => seen.push(`${name}:${JSON.stringify((e as CustomEvent).detail ?? null)}`));
    window.addEventListener('storage', (e) => {
      if (e.key === 'kestrova-backup-restored') seen.push('kestrova-backup-restored');
    });
    await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true);
    expect(seen.filter((s) => !s.startsWith('kestrova:sqlite-ready:{'))).toEqual([
      'kestrova:sqlite-ready:null',
      `kestrova:store-changed:${JSON.stringify({ storeId: STORE })}`,
      'kestrova-movimentacao-criada:{"source":"backup-restore"}',
      'kestrova-backup-restored',
    ]);
    const manifest = JSON.parse(nodeFs.readFileSync(nodePath.join(hostDouble().dirs.appData, 'db', 'active-db-manifest.json'), 'utf8'));
    expect(manifest).toMatchObject({ schema: 'kestrova-pdv-active-db-manifest-p10k', reason: 'backup-restore:p10k', storeId: STORE });
  });
});

describe('restoreBackup records as the host writes them', () => {
  it('keeps the last of ids repeated across statements once, and skips items without an id', async () => {
    const fresh = await setup();
    const clientes: Array<Record<string, unknown>> = Array.from({ length: 1000 }, (_, i) => ({ id: `c${i}`, nome: `Cliente ${i}` }));
    clientes.push({ id: 'c5', nome: 'Última versão' }, { nome: 'sem id' });
    const doc = await rehash(fresh, { ...fresh.backup, data: { ...fresh.backup.data, clientes } });
    expect(await fresh.restore.restoreBackup(await openedBackup(doc), true)).toMatchObject({ success: true });
    const list = await fresh.data.clientesRepo.listAsync();
    expect(list).toHaveLength(1000);
    expect(list.find((c) => c.id === 'c5')).toMatchObject({ nome: 'Última versão', storeId: STORE });
  });

  it("leaves no plain snapshot of collections holding people's data in local storage, so device passwords and customers are never there in the clear", async () => {
    const fresh = await setup();
    const { data } = fresh;
    const ordersKey = data.scopedStorageKey(data.getFallbackSnapshotKey(data.ordensRepo.tableKey));
    localStorage.setItem(ordersKey, JSON.stringify([{ id: 'antiga' }]));
    const doc = await rehash(fresh, {
      ...fresh.backup,
      data: {
        ...fresh.backup.data,
        ordens: [{ id: 'o1', senhaCliente: 'segredo-1234', senhaPadrao: '0-4-8' }],
        clientes: [{ id: 'c1', nome: 'Ana', cpf: '529.982.247-25' }],
        produtos: [{ id: 'p1', nome: 'Capa' }],
      },
    });
    expect(await fresh.restore.restoreBackup(await openedBackup(doc), true)).toMatchObject({ success: true });
    expect(localStorage.getItem(ordersKey)).toBeNull();
    expect(JSON.stringify({ ...localStorage })).not.toMatch(/segredo-1234|Ana|529\.982/);
    expect(localStorage.getItem(data.scopedStorageKey(data.getFallbackSnapshotKey(data.produtosRepo.tableKey)))).toContain('Capa');
    expect(await data.ordensRepo.listAsync()).toMatchObject([{ id: 'o1', senhaCliente: 'segredo-1234' }]);
  });

  it('refuses a document the host did not open, writing nothing', async () => {
    const fresh = await setup();
    const before = await records(fresh);
    const result = await fresh.restore.restoreBackup(fresh.backup, true);
    expect(result).toEqual({ success: false, error: 'O arquivo de backup não está mais aberto. Escolha o arquivo novamente.' });
    expect(await records(fresh)).toEqual(before);
    expect(backupsFiles()).toEqual([]);
  });
});

describe('restoreBackup work after the records', () => {
  it('runs once the records are committed, before the pages are told, and never for a restore that rolled back', async () => {
    const fresh = await setup();
    let told = false;
    window.addEventListener('kestrova:store-changed', () => (told = true));
    const seen: Array<{ pks: string[]; told: boolean }> = [];
    const afterRecords = async () => {
      seen.push({ pks: (await records(fresh)).map((r) => r.pk), told });
    };
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true, { afterRecords })).toMatchObject({ success: true });
    expect(seen).toEqual([{ pks: ['customers::b1', 'customers::b2', 'products::bp'], told: false }]);
    expect(told).toBe(true);

    const db = await fresh.data.openStoreDatabase(STORE);
    await db.execute("CREATE TRIGGER recusa BEFORE INSERT ON records WHEN NEW.id = 'b2' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true, { afterRecords })).toMatchObject({ success: false });
    expect(seen).toHaveLength(1);
  });
});

describe('restoreBackup failures change nothing', () => {
  it('a failing insert rolls back: the store keeps its data and local storage, the rescue copy stays', async () => {
    const fresh = await setup();
    const before = await records(fresh);
    // The database refuses the backup's second customer, the first already written.
    const db = await fresh.data.openStoreDatabase(STORE);
    await db.execute("CREATE TRIGGER recusa BEFORE INSERT ON records WHEN NEW.id = 'b2' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    const result = await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true);
    expect(result).toMatchObject({ success: false, error: 'disk I/O error' });
    expect(await records(fresh)).toEqual(before);
    expect(localStorage.getItem(`kestrova:${STORE}:so-no-atual`)).toBe('"x"');
    expect(backupsFiles()).toHaveLength(2);
    expect(fresh.data.getPendingWriteDiagnostics()).toEqual([]);
  });

  it('a rescue copy that cannot be written (full disk) cancels the restore', async () => {
    const fresh = await setup();
    const before = await records(fresh);
    fresh.faults.fail((cmd) => cmd === 'backup|rescue_copy', 'No space left on device (os error 28)');
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true)).toEqual({
      success: false,
      error: 'Backup de resgate não pôde ser salvo em AppData/backups. Restore destrutivo cancelado.',
    });
    expect(await records(fresh)).toEqual(before);
    expect(backupsFiles()).toEqual([]);
  });

  it('writes nothing while encryption is off for the run', async () => {
    const fresh = await setup();
    const before = await records(fresh);
    fresh.data.disableCrypto('teste');
    expect(await fresh.restore.restoreBackup(await openedBackup(fresh.backup), true)).toEqual({
      success: false,
      error: 'Criptografia local indisponível: restauração cancelada.',
    });
    expect(await records(fresh)).toEqual(before);
    expect(backupsFiles()).toEqual([]);
  });
});

describe('restoreBackup at size', () => {
  // More rows than one statement carries, so sealing and writing overlap.
  async function bigBackup(fresh: Fresh, n: number) {
    const clientes = Array.from({ length: n }, (_, i) => ({ id: `c${String(i).padStart(4, '0')}`, nome: `Cliente ${i}` }));
    return rehash(fresh, { ...fresh.backup, data: { ...fresh.backup.data, clientes } });
  }

  it('writes every row of a backup larger than one statement, sealed, in the one transaction', async () => {
    const fresh = await setup();
    const doc = await bigBackup(fresh, 950);
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toMatchObject({ success: true, warnings: [] });
    const db = await fresh.data.openStoreDatabase(STORE);
    const rows = await db.select<{ value: string }>("SELECT value FROM records WHERE tableKey = 'customers'");
    expect(rows).toHaveLength(950);
    expect(rows.every((r) => r.value.startsWith('enc:v1:'))).toBe(true);
    expect(fresh.data.getPendingWriteDiagnostics()).toEqual([]);
  });

  it('a key the host cannot read writes nothing, in the clear or sealed', async () => {
    const fresh = await setup();
    const doc = await bigBackup(fresh, 950);
    const before = await records(fresh);
    fresh.faults.fail((cmd) => cmd === 'backup|restore_held', 'data key unavailable: Permission denied (os error 13)');
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toEqual({ success: false, error: 'data key unavailable: Permission denied (os error 13)' });
    expect(await records(fresh)).toEqual(before);
    expect(fresh.data.getPendingWriteDiagnostics()).toEqual([]);
  });
});

describe('restoreBackup attachments', () => {
  const filesDir = () => nodePath.join(hostDouble().dirs.appData, 'files', 'usados');
  const listing = (dir: string) => (nodeFs.existsSync(dir) ? nodeFs.readdirSync(dir).sort() : []);

  async function withFileStore(fresh: Fresh) {
    const shop = await import('../shop');
    const attachments = await import('./attachments');
    attachments.connectAttachmentStore({
      readUsadoFile: async (id, mime) => {
        const blob = await shop.readUsadoFile(id, mime);
        return blob ? shop.blobBytes(blob) : null;
      },
      writeUsadoFile: (clientId, id, bytes, mimeType) => shop.writeUsadoFile({ id, clientId, blob: bytes, mimeType }),
      clearUsadoFiles: shop.clearUsadoFiles,
      beginUsadoFilesReplacement: shop.beginUsadoFilesReplacement,
    });
    const dir = nodePath.join(filesDir(), 'loja-centro');
    nodeFs.mkdirSync(dir, { recursive: true });
    nodeFs.writeFileSync(nodePath.join(dir, 'atual.jpg'), 'atual');
    const doc = await rehash(fresh, {
      ...fresh.backup,
      data: {
        ...fresh.backup.data,
        usadosFiles: [
          { id: 'b1.jpg', dataUrl: 'data:image/jpeg;base64,QjE=', mimeType: 'image/jpeg' },
          { id: 'b2.jpg', dataUrl: 'data:image/jpeg;base64,QjI=', mimeType: 'image/jpeg' },
        ],
      } as typeof fresh.backup.data,
    });
    return { dir, doc };
  }

  it("swaps the backup's files in whole after the commit, the old folder removed", async () => {
    const fresh = await setup();
    const { dir, doc } = await withFileStore(fresh);
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toMatchObject({ success: true, stats: { usadosFiles: 2 } });
    expect(listing(dir)).toEqual(['b1.jpg', 'b2.jpg']);
    expect(nodeFs.readFileSync(nodePath.join(dir, 'b2.jpg'), 'utf8')).toBe('B2');
    expect(listing(filesDir())).toEqual(['loja-centro']);
  });

  it('a swap that fails keeps every current file and reports no file restored', async () => {
    const fresh = await setup();
    const { dir, doc } = await withFileStore(fresh);
    fresh.faults.fail((cmd, args) => cmd === 'fs|rename' && String(args.oldPath).includes('.novo-'), 'Permission denied (os error 13)');
    const result = await fresh.restore.restoreBackup(await openedBackup(doc), true);
    expect(result).toMatchObject({ success: true, stats: { usadosFiles: 0 } });
    expect(listing(dir)).toEqual(['atual.jpg']);
    expect(listing(filesDir())).toEqual(['loja-centro']);
  });
});
