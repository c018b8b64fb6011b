// @vitest-environment jsdom
// Persistence information over the real data store and host double: the
// database status, the proof, the backup and security scans, and the
// start-up snapshot line; a fake source for the failures a real file cannot
// easily show.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import type { PersistenceSources, SourceSql } from './persistence';

const STORE = '34343434-3434-4343-8343-343434343434';
const HOUR = 3_600_000;

async function setup(storeId?: string) {
  localStorage.clear();
  const fresh = await freshData();
  if (storeId) fresh.data.persistStoreId(storeId, { force: true });
  const persistence = await import('./persistence');
  const diag = await import('./logger');
  return { ...fresh, persistence, diag };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

function touch(file: string, bytes: number, mtimeMs: number) {
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  nodeFs.writeFileSync(file, Buffer.alloc(bytes, 1));
  nodeFs.utimesSync(file, mtimeMs / 1000, mtimeMs / 1000);
}

describe('getPersistenceInfo', () => {
  it('proves a fresh store with no records as ok, and the shared database beside it', async () => {
    const { persistence } = await setup(STORE);
    const info = await persistence.getPersistenceInfo();
    expect(info.dbStatus).toBe('ok');
    expect(info.currentStoreDb?.tableCounts).toEqual({});
    expect(info.globalDb?.integrityCheck).toEqual({ ok: true, result: 'ok' });
    expect(info.globalDb?.databaseList[0]).toMatchObject({ seq: 0, name: 'main' });
  });

  it('proves the active store: status ok, its records counted, its file listed from the db folder', async () => {
    const { data, persistence, dirs } = await setup(STORE);
    const db = await data.openStoreDatabase(STORE);
    await db.execute("INSERT INTO records(pk, tableKey, id, value, updatedAt) VALUES('clientes:1','clientes','1','{}',1)");
    await data.kvSet('store_id', STORE);
    await data.loadDataKey();
    const info = await persistence.getPersistenceInfo();
    expect(info.dbStatus).toBe('ok');
    expect(info.activeStoreId).toBe(STORE);
    expect(info.storeIdKv).toBe(STORE);
    expect(info.singleStoreIdKv).toBeNull();
    expect(info.currentStoreDb?.tableCounts).toEqual({ clientes: 1 });
    expect(info.dbDir).toBe(nodePath.join(dirs.appData, 'db'));
    const own = info.dbFiles?.find((f) => f.name === info.currentStoreDb?.fileName);
    expect(own).toMatchObject({ source: 'dir', path: info.currentStoreDb?.resolvedPath });
    expect(own!.size).toBeGreaterThan(0);
    expect(info.cryptoKey?.path).toBe(nodePath.join(dirs.appData, 'secure', 'crypto.key'));
  });
});

describe('scanBackupsFolder', () => {
  const now = Date.UTC(2026, 5, 10, 12);
  it.each([
    ['a 0-byte newest backup, an hour old', 0, now - HOUR, 'critical', 1],
    ['a backup 72.04 h old (rounds to 72.0)', 10, now - 72.04 * HOUR, 'ok', 72],
    ['a backup 72.06 h old (rounds to 72.1)', 10, now - 72.06 * HOUR, 'warning', 72.1],
    ['a backup dated in the future', 10, now + HOUR, 'warning', undefined],
  ])('judges %s', async (_name, size, mtime, status, ageHours) => {
    const { persistence, dirs } = await setup();
    touch(nodePath.join(dirs.appData, 'backups', 'backup-kestrova-x-2026-06-07.json'), size, mtime);
    touch(nodePath.join(dirs.appData, 'backups', 'notas.txt'), 10, now);
    const scan = await persistence.scanBackupsFolder(dirs.appData, now);
    expect(scan.status).toBe(status);
    expect(scan.files).toHaveLength(1);
    expect(scan.latest?.ageHours).toBe(ageHours);
  });

  it('reports a missing folder, an empty one and no data folder', async () => {
    const { persistence, dirs } = await setup();
    expect((await persistence.scanBackupsFolder(dirs.appData, now)).message).toBe(
      'Nao foi possivel listar AppData/backups. Gere um backup manual para confirmar permissao.',
    );
    nodeFs.mkdirSync(nodePath.join(dirs.appData, 'backups'));
    expect(await persistence.scanBackupsFolder(dirs.appData, now)).toMatchObject({
      status: 'warning',
      message: 'Nenhum backup encontrado em AppData/backups.',
    });
    expect(await persistence.scanBackupsFolder('', now)).toEqual({
      status: 'unknown',
      files: [],
      message: 'Pasta AppData indisponivel para verificar backups.',
    });
  });
});

describe('scanSensitiveFiles', () => {
  it('finds a top-level .env and an update-site folder, but neither a nested .pem nor the key file', async () => {
    const { persistence, dirs } = await setup();
    touch(nodePath.join(dirs.appLocalData, '.env'), 5, Date.now());
    touch(nodePath.join(dirs.appData, 'sub', 'cert.pem'), 5, Date.now());
    touch(nodePath.join(dirs.appData, 'secure', 'crypto.key'), 5, Date.now());
    nodeFs.mkdirSync(nodePath.join(dirs.appData, 'update-site'));
    const scan = await persistence.scanSensitiveFiles(dirs.appData, dirs.appLocalData, '');
    expect(scan.findings.map((f) => [f.severity, nodePath.basename(f.path)]).sort()).toEqual([
      ['P1', '.env'],
      ['P2', 'update-site'],
    ]);
    expect(scan.status).toBe('critical');
    expect(scan.message).toBe('2 achado(s) de seguranca em pastas locais.');
    expect(scan.checkedRoots).toEqual([dirs.appData, dirs.appLocalData]);
  });

  it('reads warning with release artifacts alone, ok with nothing', async () => {
    const { persistence, dirs } = await setup();
    expect((await persistence.scanSensitiveFiles(dirs.appData)).status).toBe('ok');
    touch(nodePath.join(dirs.appData, 'setup.msi'), 5, Date.now());
    expect((await persistence.scanSensitiveFiles(dirs.appData)).status).toBe('warning');
  });
});

describe('logPersistenceSnapshot', () => {
  it('writes nothing with diagnostics off (nor spends the reason), and one line per reason with them on', async () => {
    const { persistence, diag } = await setup(STORE);
    await persistence.logPersistenceSnapshot('post-hydrate');
    expect(diag.getDiagLogs().filter((e) => e.message.includes('[PersistenceStartup]'))).toEqual([]);
    diag.setDiagnosticsEnabled(true);
    await persistence.logPersistenceSnapshot('post-hydrate');
    expect(diag.getDiagLogs().some((e) => e.message.startsWith('[PersistenceStartup] reason=post-hydrate'))).toBe(true);
    await persistence.logPersistenceSnapshot('pagehide');
    await persistence.logPersistenceSnapshot('pagehide');
    const lines = diag.getDiagLogs().filter((e) => e.message.includes('[PersistenceStartup] reason=pagehide'));
    expect(lines).toHaveLength(1);
    expect(lines[0].message.startsWith('[PersistenceStartup] reason=pagehide {"platform":"desktop","dbStatus":"ok"')).toBe(true);
    diag.setDiagnosticsEnabled(false);
  });
});

describe('with a failing source', () => {
  function fakeSources(overrides: Partial<PersistenceSources>): PersistenceSources {
    const storeDb = {
      select: async (query: string) => {
        if (query.startsWith('PRAGMA database_list')) return [];
        if (query.startsWith('PRAGMA integrity_check')) throw new Error('disk I/O error');
        if (query.includes('FROM records')) return [{ tableKey: 'vendas', c: 3 }];
        return [{ c: 2 }];
      },
    };
    return {
      getAppDirs: async () => ({ appDataDir: '/dados', appLocalDataDir: '/local' }),
      joinPath: async (...parts) => parts.join('/'),
      readDirEntries: async () => [],
      statOrNull: async (target) => (target.startsWith('/local/') ? { size: 9, mtime: new Date(5) } : null),
      pathExists: async () => false,
      kvGet: async () => {
        throw new Error('kv fora');
      },
      getActiveStoreId: () => 'loja',
      openStoreDatabase: async () => storeDb as unknown as SourceSql,
      describeStoreDb: async () => ({ fileName: 'kestrova-loja.db', resolvedPath: '/local/kestrova-loja.db', pickedFrom: 'appLocal_root' }),
      listOpenDatabases: () => [],
      ...overrides,
    };
  }

  it('keeps the counts after a failed integrity check and lists the proof-only file as sqlite-proof', async () => {
    const persistence = await import('./persistence');
    persistence.connectPersistenceSources(fakeSources({}));
    const info = await persistence.getPersistenceInfo();
    expect(info.currentStoreDb?.integrityCheck).toEqual({ ok: false, error: 'disk I/O error' });
    expect(info.currentStoreDb?.tableCounts).toEqual({ vendas: 3 });
    expect(info.dbStatus).toBe('ok');
    expect(info.storeIdKv).toBeNull();
    expect(info.dbFiles).toEqual([{ name: 'kestrova-loja.db', path: '/local/kestrova-loja.db', size: 9, modifiedAt: 5, source: 'sqlite-proof' }]);
  });

  it('answers the reduced record after a general failure, never rejecting', async () => {
    const persistence = await import('./persistence');
    persistence.connectPersistenceSources(
      fakeSources({
        getAppDirs: async () => {
          throw new Error('sem caminho');
        },
      }),
    );
    expect(await persistence.getPersistenceInfo()).toEqual({ platform: 'desktop', dbStatus: 'critical' });
    await expect(persistence.logPersistenceSnapshot('x')).resolves.toBeUndefined();
  });

  it('without an active store leaves the store proof out and reads critical, while the shared database is proven', async () => {
    const persistence = await import('./persistence');
    persistence.connectPersistenceSources(fakeSources({ getActiveStoreId: () => null }));
    const info = await persistence.getPersistenceInfo();
    expect(info.currentStoreDb).toBeUndefined();
    expect(info.dbStatus).toBe('critical');
    expect(info.globalDb?.tableCounts).toEqual({ vendas: 3 });
  });

  it('reads warning when the proof has only a path', async () => {
    const persistence = await import('./persistence');
    persistence.connectPersistenceSources(
      fakeSources({
        openStoreDatabase: async () => ({ select: async (q: string) => (q.includes('kv') ? [{ c: 0 }] : []) }) as unknown as SourceSql,
      }),
    );
    expect((await persistence.getPersistenceInfo()).dbStatus).toBe('warning');
  });
});
