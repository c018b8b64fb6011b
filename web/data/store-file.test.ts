// @vitest-environment jsdom
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { hostDouble } from '../test-support/host';
import { setTransport } from '../test-support/transport';

const STORE = 'eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee';

type Fresh = Awaited<ReturnType<typeof freshData>>;
type Dirs = Fresh['dirs'];

const dbDir = (d: Dirs) => nodePath.join(d.appData, 'db');
const storeFile = (d: Dirs) => nodePath.join(dbDir(d), `kestrova-${STORE}.db`);

function put(file: string, bytes: Buffer | string, mtime?: Date): void {
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  nodeFs.writeFileSync(file, bytes);
  if (mtime) nodeFs.utimesSync(file, mtime, mtime);
}

function keptFiles(d: Dirs): string[] {
  return nodeFs.existsSync(dbDir(d))
    ? nodeFs
        .readdirSync(dbDir(d))
        .filter((n) => /\.(vazio|ilegivel)-\d{8}-\d{6}/.test(n))
        .sort()
    : [];
}

interface Case {
  name: string;
  // the state of the data folder an earlier run left
  setup(d: Dirs, data: Fresh['data']): Promise<void> | void;
  alert: null | { problem: 'empty' | 'unreadable'; backup: string | null; count: number | null; kept: string[] };
}

const EMPTY = Buffer.alloc(0);
const GARBAGE = Buffer.from('PK\x03\x04 isto não é um banco de dados SQLite, é o começo de um ZIP qualquer '.repeat(20));

const cases: Case[] = [
  {
    name: 'an empty file where a backup of the store exists',
    setup: (d) => {
      put(storeFile(d), EMPTY);
      put(nodePath.join(d.appData, 'backups', 'backup-kestrova-cli-2026-06-18.json'), '{}', new Date('2026-06-18T10:00:00Z'));
      put(nodePath.join(d.appData, 'backups', 'backup-kestrova-cli-2026-06-19.zip'), 'zip', new Date('2026-06-19T10:00:00Z'));
      put(nodePath.join(d.appData, 'backups', 'resgate-antes-restore-cli-1.json'), '{}', new Date('2026-06-20T10:00:00Z'));
    },
    alert: { problem: 'empty', backup: 'backup-kestrova-cli-2026-06-19.zip', count: null, kept: ['vazio'] },
  },
  {
    name: 'an empty file where the store counted records before',
    setup: async (d, data) => {
      await data.kvSet(`store_record_count:${STORE}`, '42');
      put(storeFile(d), EMPTY);
    },
    alert: { problem: 'empty', backup: null, count: 42, kept: ['vazio'] },
  },
  {
    name: 'an empty file with a write-ahead log beside it',
    setup: (d) => {
      put(storeFile(d), EMPTY);
      put(`${storeFile(d)}-wal`, Buffer.alloc(4096, 7));
    },
    alert: { problem: 'empty', backup: null, count: null, kept: ['vazio', 'vazio-wal'] },
  },
  {
    name: 'a file that is not a database',
    setup: (d) => put(storeFile(d), GARBAGE),
    alert: { problem: 'unreadable', backup: null, count: null, kept: ['ilegivel'] },
  },
  {
    name: 'an empty file of a store that never held data (its first open was cut short)',
    setup: (d) => put(storeFile(d), EMPTY),
    alert: null,
  },
  {
    name: 'no file at all: a new store',
    setup: () => undefined,
    alert: null,
  },
];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('a store file found empty or unreadable', () => {
  it.each(cases)('$name', async ({ setup, alert }) => {
    localStorage.clear();
    const { data, dirs } = await freshData();
    data.persistStoreId(STORE, { force: true });
    await setup(dirs, data);
    const before = nodeFs.existsSync(storeFile(dirs)) ? nodeFs.readFileSync(storeFile(dirs)) : null;

    const repo = data.clientesRepo;
    expect(await repo.listAsync()).toEqual([]);
    expect(await repo.upsert({ id: 'c1', nome: 'Novo' }), 'the store works on a file of its own').not.toBeNull();

    const incident = data.getStoreFileIncident();
    if (!alert) {
      expect(incident).toBeNull();
      expect(keptFiles(dirs)).toEqual([]);
      return;
    }
    expect(incident).toMatchObject({
      storeId: STORE,
      problem: alert.problem,
      fileName: `kestrova-${STORE}.db`,
      lastKnownCount: alert.count,
      newestBackup: alert.backup ? { name: alert.backup } : null,
    });
    const kept = keptFiles(dirs);
    expect(kept.map((n) => n.replace(/^.*\.(vazio|ilegivel)-\d{8}-\d{6}/, '$1'))).toEqual(alert.kept);
    expect(incident!.keptAs).toBe(nodePath.join(dbDir(dirs), kept[0]));
    expect(nodeFs.readFileSync(incident!.keptAs!).equals(before!), 'the file is kept as it was found').toBe(true);
    if (alert.kept.includes('vazio-wal')) expect(nodeFs.readFileSync(`${incident!.keptAs}-wal`).equals(Buffer.alloc(4096, 7))).toBe(true);
    // the store's own file is a new one now, holding what was written since
    const db = new Database(storeFile(dirs), { readonly: true });
    expect(db.prepare('SELECT id FROM records').all()).toEqual([{ id: 'c1' }]);
    db.close();
    expect(JSON.parse((await data.kvGet(`store_file_incident:${STORE}`))!)).toEqual(incident);
  });

  it('is shown again by the next start until a backup is restored', async () => {
    localStorage.clear();
    const first = await freshData();
    first.data.persistStoreId(STORE, { force: true });
    await first.data.kvSet(`store_record_count:${STORE}`, '7');
    put(storeFile(first.dirs), EMPTY);
    await first.data.clientesRepo.listAsync();
    const recorded = first.data.getStoreFileIncident();
    expect(recorded).not.toBeNull();

    // the next start: new modules over the same folders
    vi.resetModules();
    setTransport(hostDouble().transport);
    const data = await import('./index');
    expect(data.getStoreFileIncident(STORE)).toBeNull();
    const shown = new Promise((resolve) => window.addEventListener(data.STORE_FILE_EVENT, resolve, { once: true }));
    await data.afterStartLoad(STORE);
    await shown;
    expect(data.getStoreFileIncident(STORE)).toEqual(recorded);
    expect(keptFiles(first.dirs), 'the new file is not set aside in its turn').toHaveLength(1);

    window.dispatchEvent(new StorageEvent('storage', { key: 'kestrova-backup-restored', newValue: String(Date.now()) }));
    await vi.waitFor(async () => expect(await data.kvGet(`store_file_incident:${STORE}`)).toBeNull());
    expect(data.getStoreFileIncident(STORE)).toBeNull();
  });

  it('a store is counted at its first write, so that an empty file at the next start is known for a loss', async () => {
    localStorage.clear();
    const { data } = await freshData();
    data.persistStoreId(STORE, { force: true });
    expect(await data.readStoreRecordCount(STORE)).toBeNull();
    await data.clientesRepo.listAsync();
    await data.clientesRepo.upsert({ id: 'c1', nome: 'Primeiro' });
    await vi.waitFor(async () => expect(await data.readStoreRecordCount(STORE)).toBe(1));
  });
});
