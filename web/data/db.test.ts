// @vitest-environment jsdom
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall } from '../test-support/data-faults';

// The logger's ring reads the shared key-value file at start, so counts look
// at one store's file only.
const loadsOf = (calls: Array<{ cmd: string; args: Record<string, unknown> }>, fileName: string) =>
  calls.filter((c) => c.cmd === 'sql|load' && String(c.args.db).endsWith(fileName));

function writeFileOfSize(file: string, size: number, mtimeSec?: number): void {
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  nodeFs.writeFileSync(file, Buffer.alloc(size));
  if (mtimeSec !== undefined) nodeFs.utimesSync(file, mtimeSec, mtimeSec);
}

describe('store database file token', () => {
  it.each([
    ['ABC-def', 'abc-def'],
    ['a b/c', 'a-b-c'],
    ['a--b', 'a-b'],
    ['', 'default'],
    ['__global__', '__global__'],
    ['Açaí Loja', 'a-a-loja'],
    ['0F8FAD5B-D9CB-469F-A165-70867728950E', '0f8fad5b-d9cb-469f-a165-70867728950e'],
    ['x'.repeat(50) + '  ' + 'y'.repeat(18), 'x'.repeat(50) + '-' + 'y'.repeat(9)],
  ])('%j gives the token %j', async (storeId, token) => {
    const { data } = await freshData();
    expect(data.storeDbToken(storeId)).toBe(token);
  });
});

describe('picking a database file among the candidate places', () => {
  it('opens the largest copy, then the newest, then the data folder db copy', async () => {
    const { data, dirs } = await freshData();
    const name = (id: string) => `kestrova-${id}.db`;
    writeFileOfSize(nodePath.join(dirs.appData, 'db', name('bigger')), 10_000);
    writeFileOfSize(nodePath.join(dirs.appLocalData, 'db', name('bigger')), 20_000);
    writeFileOfSize(nodePath.join(dirs.appData, 'db', name('newer')), 10_000, 1_000_000);
    writeFileOfSize(nodePath.join(dirs.appLocalData, 'db', name('newer')), 10_000, 2_000_000);
    writeFileOfSize(nodePath.join(dirs.appData, 'db', name('tie')), 10_000, 1_000_000);
    writeFileOfSize(nodePath.join(dirs.appLocalData, 'db', name('tie')), 10_000, 1_000_000);
    writeFileOfSize(nodePath.join(dirs.appLocalData, name('root')), 5_000);

    const picked = async (id: string) => {
      const info = await data.describeStoreDb(id);
      return [info.pickedFrom, info.resolvedPath];
    };
    expect(await picked('bigger')).toEqual(['appLocal_db', nodePath.join(dirs.appLocalData, 'db', name('bigger'))]);
    expect(await picked('newer')).toEqual(['appLocal_db', nodePath.join(dirs.appLocalData, 'db', name('newer'))]);
    expect(await picked('tie')).toEqual(['appData_db', nodePath.join(dirs.appData, 'db', name('tie'))]);
    expect(await picked('root')).toEqual(['appLocal_root', nodePath.join(dirs.appLocalData, name('root'))]);
  });

  it('creates the data folder db folder when no copy exists, also when both folders are one', async () => {
    const { data, dirs } = await freshData({ localDataSameAsData: true });
    const info = await data.describeStoreDb('Loja Nova');
    expect(info).toMatchObject({
      requestedStoreId: 'Loja Nova',
      storeIdToken: 'loja-nova',
      fileName: 'kestrova-loja-nova.db',
      pickedFrom: 'appData_db',
      resolvedPath: nodePath.join(dirs.appData, 'db', 'kestrova-loja-nova.db'),
      dbPath: `sqlite::${nodePath.join(dirs.appData, 'db', 'kestrova-loja-nova.db')}`,
    });
    expect(nodeFs.statSync(nodePath.join(dirs.appData, 'db')).isDirectory()).toBe(true);
    await data.openStoreDatabase('Loja Nova');
    expect(nodeFs.existsSync(info.resolvedPath)).toBe(true);
  });

  it('a larger copy that turns up during the run is opened on the next open', async () => {
    const { data, dirs, faults } = await freshData();
    const first = await data.openStoreDatabase('moved');
    await first.execute("INSERT INTO records VALUES ('a::1', 'a', '1', 'x', 1)");
    const larger = nodePath.join(dirs.appLocalData, 'db', 'kestrova-moved.db');
    nodeFs.mkdirSync(nodePath.dirname(larger), { recursive: true });
    const other = new Database(larger);
    other.exec('CREATE TABLE filler (b BLOB)');
    other.prepare('INSERT INTO filler VALUES (?)').run(Buffer.alloc(4 * 1024 * 1024));
    other.close();
    const second = await data.openStoreDatabase('moved');
    expect(second.dbPath).toBe(`sqlite::${larger}`);
    expect(loadsOf(faults.calls, 'kestrova-moved.db')).toHaveLength(2);
  });
});

describe('opening a store database', () => {
  it('two collections opening the same store at once cause one load and one schema pass', async () => {
    const { data, faults } = await freshData();
    const [a, b] = await Promise.all([data.openStoreDatabase('s1'), data.openStoreDatabase('s1')]);
    expect(a).toBe(b);
    expect(loadsOf(faults.calls, 'kestrova-s1.db')).toHaveLength(1);
    const schemaPasses = faults.calls.filter(
      (c) => String(c.args.query).startsWith('CREATE TABLE IF NOT EXISTS records') && String(c.args.db).endsWith('kestrova-s1.db'),
    );
    expect(schemaPasses).toHaveLength(1);
    expect(data.listOpenDatabases().map((i) => i.fileName)).toContain('kestrova-s1.db');
  });

  it('applies the schema and the PRAGMAs on the open', async () => {
    const { data } = await freshData();
    const conn = await data.openStoreDatabase('pragmas');
    expect(await conn.select('PRAGMA journal_mode')).toEqual([{ journal_mode: 'wal' }]);
    expect(await conn.select('PRAGMA busy_timeout')).toEqual([{ timeout: 5000 }]);
    // A confirmed sale must survive a power cut: FULL syncs the log at every commit.
    expect(await conn.select('PRAGMA synchronous')).toEqual([{ synchronous: 2 }]);
    const indexes = await conn.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name");
    // the store's records, the key-value table and the record index beside the records
    expect(indexes.map((r) => r.name)).toEqual([
      'idx_kv_key',
      'idx_record_index_at',
      'idx_record_index_kind_at',
      'idx_record_index_num',
      'idx_record_index_ref',
      'idx_record_index_status_at',
      'idx_record_tokens_rid',
      'idx_records_tableKey',
      'idx_records_tableKey_id',
    ]);
  });

  it('a required PRAGMA refused for returning rows is repeated through select and the open succeeds', async () => {
    const { data, faults } = await freshData();
    faults.fail(sqlCall('sql|execute', 'PRAGMA journal_mode = WAL;'), 'Query returned results, did you mean to call query?');
    const conn = await data.openStoreDatabase('refused');
    expect(faults.calls.some((c) => c.cmd === 'sql|select' && c.args.query === 'PRAGMA journal_mode = WAL;')).toBe(true);
    expect(await conn.select('PRAGMA journal_mode')).toEqual([{ journal_mode: 'wal' }]);
  });

  it('a failed open keeps failing until the store changes, then opens anew', async () => {
    const { data, faults } = await freshData();
    faults.fail(
      (cmd, args) => sqlCall('sql|execute', 'PRAGMA synchronous = FULL;')(cmd, args) && String(args.db).includes('broken'),
      'disk I/O error',
      1,
    );
    await expect(data.openStoreDatabase('broken')).rejects.toBe('disk I/O error');
    await expect(data.openStoreDatabase('broken')).rejects.toBe('disk I/O error');
    expect(loadsOf(faults.calls, 'kestrova-broken.db')).toHaveLength(1);
    expect(await data.closeStoreDatabases('broken')).toBe(1);
    await expect(data.openStoreDatabase('broken')).resolves.toBeTruthy();
  });

  it('a store change naming the old store closes its connections; opening it again loads anew', async () => {
    const { data, faults } = await freshData();
    const oldId = '11111111-1111-4111-8111-111111111111';
    const newId = '22222222-2222-4222-8222-222222222222';
    data.persistStoreId(oldId, { force: true });
    await data.openStoreDatabase(oldId);
    data.persistStoreId(newId, { force: true });
    await vi_waitFor(() => faults.calls.some((c) => c.cmd === 'sql|close'));
    expect(data.listOpenDatabases().map((i) => i.requestedStoreId)).not.toContain(oldId);
    await data.openStoreDatabase(oldId);
    expect(loadsOf(faults.calls, `kestrova-${oldId}.db`)).toHaveLength(2);
  });
});

describe('transactions on the shared connection', () => {
  it('a statement sent while a transaction is open waits and survives its rollback', async () => {
    const { data, faults } = await freshData();
    const conn = await data.openStoreDatabase('tx');
    const inside = faults.hold(sqlCall('sql|execute', /'batch::2'/));
    let single: Promise<unknown> | null = null;
    const batch = conn.transaction(async (tx) => {
      await tx.execute("INSERT INTO records VALUES ('batch::1', 'batch', '1', 'x', 1)");
      await tx.execute("INSERT INTO records VALUES ('batch::2', 'batch', '2', 'x', 1)");
      await tx.execute('INSERT INTO nowhere VALUES (1)');
    });
    await inside.arrived;
    single = conn.execute("INSERT INTO records VALUES ('single::1', 'single', '1', 'x', 1)");
    inside.release();
    await expect(batch).rejects.toMatch(/no such table: nowhere/);
    await expect(single).resolves.toMatchObject({ rowsAffected: 1 });
    const rows = await conn.select<{ pk: string }>('SELECT pk FROM records ORDER BY pk');
    expect(rows.map((r) => r.pk)).toEqual(['single::1']);
    const order = faults.calls.filter((c) => c.cmd === 'sql|execute').map((c) => String(c.args.query));
    expect(order.indexOf('ROLLBACK')).toBeLessThan(order.findIndex((q) => q.includes('single::1')));
  });
});

async function vi_waitFor(check: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
}
