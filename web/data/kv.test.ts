import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { describe, expect, it } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall } from '../test-support/data-faults';

const KV_INSERT = sqlCall('sql|execute', /^INSERT INTO kv/);

async function storedRaw(data: Awaited<ReturnType<typeof freshData>>['data'], key: string): Promise<unknown> {
  const db = await data.openGlobalDatabase();
  const rows = await db.select<{ value: unknown }>('SELECT value FROM kv WHERE key = ?', [key]);
  return rows[0]?.value ?? null;
}

describe('key-value store', () => {
  it('stores the encrypted keys encrypted and the others plain, and reads both back', async () => {
    const { data } = await freshData();
    await data.kvSet('local_users_v1', '[{"u":"admin"}]');
    await data.kvSet('company_row:abc', '{"nome":"Loja"}');
    await data.kvSet('kestrova:captured-errors', '[]');
    await data.kvSet('auto_backup_last_ms', 123);
    for (const key of ['local_users_v1', 'company_row:abc', 'kestrova:captured-errors']) {
      expect(String(await storedRaw(data, key))).toMatch(/^enc:v1:/);
    }
    expect(await storedRaw(data, 'auto_backup_last_ms')).toBe('123');
    expect(await data.kvGet('local_users_v1')).toBe('[{"u":"admin"}]');
    expect(await data.kvGet('company_row:abc')).toBe('{"nome":"Loja"}');
    expect(await data.kvGet('absent')).toBeNull();
  });

  it('an unchanged value writes nothing and leaves no pending write behind', async () => {
    const { data, faults } = await freshData();
    await data.kvSet('local_users_v1', '[1]');
    const before = await storedRaw(data, 'local_users_v1');
    faults.clear();
    // every registration publishes the pending list through this mirror
    const labels: string[] = [];
    Object.defineProperty(globalThis, '__kestrovaPendingWriteDiagnostics', {
      configurable: true,
      set: (list: Array<{ label: string }>) => labels.push(...list.map((w) => w.label)),
      get: () => [],
    });
    await data.kvSet('local_users_v1', '[1]');
    delete (globalThis as Record<string, unknown>).__kestrovaPendingWriteDiagnostics;
    expect(faults.calls.filter((c) => KV_INSERT(c.cmd, c.args) && (c.args.values as unknown[])[0] === 'local_users_v1')).toHaveLength(0);
    // Pending from the call on, so a flush waits for the comparison too; it
    // must be released once the comparison found nothing to write.
    expect(labels).toContain('desktop-kv:set:local_users_v1');
    expect(data.getPendingWriteDiagnostics().map((w) => w.label)).not.toContain('desktop-kv:set:local_users_v1');
    expect(await storedRaw(data, 'local_users_v1')).toBe(before);
  });

  it('null is stored as the empty text, which reads back as text', async () => {
    const { data } = await freshData();
    await data.kvSet('wizard_done', null);
    expect(await storedRaw(data, 'wizard_done')).toBe('');
    expect(await data.kvGet('wizard_done')).toBe('');
  });

  it('two identical sets at once cause one INSERT', async () => {
    const { data, faults } = await freshData();
    await data.openGlobalDatabase();
    faults.clear();
    const a = data.kvSet('ui_pref:x', 'v');
    const b = data.kvSet('ui_pref:x', 'v');
    expect(b).toBe(a);
    await Promise.all([a, b]);
    expect(faults.calls.filter((c) => KV_INSERT(c.cmd, c.args) && (c.args.values as unknown[])[0] === 'ui_pref:x')).toHaveLength(1);
  });

  it('the value set last is the one stored when sets of one key overlap', async () => {
    const { data } = await freshData();
    await Promise.all(['1', '2', '3', '2', '4'].map((v) => data.kvSet('ui_pref:y', v)));
    expect(await data.kvGet('ui_pref:y')).toBe('4');
    await Promise.all([data.kvSet('local_users_v1', 'A'), data.kvSet('local_users_v1', 'B')]);
    expect(await data.kvGet('local_users_v1')).toBe('B');
  });

  it('a plain value of an encrypted key is read unchanged', async () => {
    const { data } = await freshData();
    const db = await data.openGlobalDatabase();
    await db.execute('INSERT INTO kv(key, value, updatedAt) VALUES (?, ?, 1)', ['company_row:s', '{"nome":"Plain"}']);
    expect(await data.kvGet('company_row:s')).toBe('{"nome":"Plain"}');
  });

  it('an undecryptable value reads as null', async () => {
    const { data } = await freshData();
    // the run's key exists first: an encrypted value alone in a fresh folder
    // would rightly stop a new key from being made
    await data.kvSet('company_row:x', '{}');
    const db = await data.openGlobalDatabase();
    await db.execute('INSERT INTO kv(key, value, updatedAt) VALUES (?, ?, 1)', [
      'local_users_v1',
      'enc:v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA==',
    ]);
    expect(await data.kvGet('local_users_v1')).toBeNull();
    expect(data.isCryptoDisabled()).toBe(false);
  });

  it('while encryption is off an encrypted value is never replaced by plain text', async () => {
    const { data, dirs } = await freshData();
    await data.kvSet('local_users_v1', '[old]');
    const sealed = await storedRaw(data, 'local_users_v1');
    data.disableCrypto('teste');
    await expect(data.kvSet('local_users_v1', '[new]')).rejects.toThrow(
      '[DesktopKv] criptografia desativada nesta sessão; o valor cifrado de local_users_v1 foi preservado.',
    );
    expect(await storedRaw(data, 'local_users_v1')).toBe(sealed);
    await data.kvSet('company_row:new', '{"a":1}');
    expect(await storedRaw(data, 'company_row:new')).toBe('{"a":1}');
    expect(nodeFs.existsSync(nodePath.join(dirs.appData, 'secure', 'crypto.key'))).toBe(true);
  });

  it('a failing write rejects with the bridge text and releases its pending write', async () => {
    const { data, faults } = await freshData();
    await data.openGlobalDatabase();
    faults.fail(KV_INSERT, 'database is locked');
    await expect(data.kvSet('store_id', 'x')).rejects.toBe('database is locked');
    expect(data.getPendingWriteDiagnostics().filter((w) => w.label.startsWith('desktop-kv:set:store_id'))).toEqual([]);
    faults.fail(sqlCall('sql|execute', 'DELETE FROM kv WHERE key = ?'), 'disk I/O error');
    await expect(data.kvRemove('store_id')).rejects.toBe('disk I/O error');
    expect(data.getPendingWriteDiagnostics().filter((w) => w.label.startsWith('desktop-kv:remove:store_id'))).toEqual([]);
  });

  it('many-key reads and writes drop empty keys, duplicates, nulls and failures', async () => {
    const { data, faults } = await freshData();
    await data.kvSetMany({ a: 'A', b: 2, c: null, '': 'empty', d: undefined });
    expect(await data.kvGetMany(['a', 'a', '', 'b', 'c', 'missing'])).toEqual({ a: 'A', b: '2' });
    faults.clear();
    await data.kvGetMany(['a', 'a', '']);
    const reads = faults.calls.filter((c) => c.cmd === 'sql|select' && c.args.query === 'SELECT value FROM kv WHERE key = ? LIMIT 1');
    expect(reads.filter((c) => (c.args.values as unknown[])[0] === 'a')).toHaveLength(1);
    expect(reads.filter((c) => (c.args.values as unknown[])[0] === '')).toHaveLength(0);
    faults.fail((cmd, args) => KV_INSERT(cmd, args) && (args.values as unknown[])[0] === 'e', 'disk full');
    await expect(data.kvSetMany({ e: 'E', f: 'F' })).resolves.toBeUndefined();
    faults.fail((cmd, args) => cmd === 'sql|select' && (args.values as unknown[])[0] === 'f', 'disk I/O error');
    expect(await data.kvGetMany(['a', 'f'])).toEqual({ a: 'A' });
  });

  it('removing a key deletes it', async () => {
    const { data } = await freshData();
    await data.kvSet('print_profile_v1', '{}');
    await data.kvRemove('print_profile_v1');
    expect(await data.kvGet('print_profile_v1')).toBeNull();
  });
});
