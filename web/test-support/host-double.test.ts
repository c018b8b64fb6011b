// What the shared case tables cannot show: timing, run-wide state (picked
// paths, listeners, the window) and what the double lets a test look at.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { dialog, fs, invoke, sql, hostLog, getOrCreateDeviceId, events, appWindow } from '../platform';
import { resetHostDouble } from './host';
import { systemErrorText } from './os-error';
import type { HostDouble } from './host-double';

let host: HostDouble;
beforeEach(() => {
  host = resetHostDouble();
});
afterEach(() => {
  vi.useRealTimers();
});

async function openDb(name = 'x.db') {
  const db = await sql.loadDatabase(`sqlite::${host.dirs.appData}/${name}`);
  await db.execute('CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v)');
  return db;
}

describe('timing', () => {
  test('an answer never comes in the same turn as the call', async () => {
    let answered = false;
    const pending = invoke('app|name').then(() => (answered = true));
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(answered).toBe(false);
    await pending;
    expect(answered).toBe(true);
  });

  test('statements sent without waiting run in the order they were sent', async () => {
    const db = await openDb();
    const sent = Array.from({ length: 40 }, (_, i) => db.execute('INSERT INTO t(v) VALUES (?)', [i]));
    const results = await Promise.all(sent);
    expect(results.map((r) => r.lastInsertId)).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    expect((await db.select<{ v: number }>('SELECT v FROM t ORDER BY id')).map((r) => r.v)).toEqual(Array.from({ length: 40 }, (_, i) => i));
  });

  test('a failing statement does not stop the ones queued behind it', async () => {
    const db = await openDb();
    const bad = db.execute('INSERT INTO nowhere VALUES (1)');
    const good = db.execute('INSERT INTO t(v) VALUES (1)');
    await expect(bad).rejects.toBe('no such table: nowhere');
    await expect(good).resolves.toEqual({ rowsAffected: 1, lastInsertId: 1 });
  });

  test('two aliases run side by side, each in its own order', async () => {
    const a = await openDb('a.db');
    const b = await openDb('b.db');
    const order: string[] = [];
    await Promise.all([
      a.execute('INSERT INTO t(v) VALUES (1)').then(() => order.push('a1')),
      b.execute('INSERT INTO t(v) VALUES (1)').then(() => order.push('b1')),
      a.execute('INSERT INTO t(v) VALUES (2)').then(() => order.push('a2')),
    ]);
    expect(order.indexOf('a1')).toBeLessThan(order.indexOf('a2'));
    expect(host.openDatabases().sort()).toEqual([a.alias, b.alias].sort());
  });

  test('fake timers do not stall the double', async () => {
    vi.useFakeTimers();
    const db = await openDb();
    await expect(db.execute('INSERT INTO t(v) VALUES (1)')).resolves.toMatchObject({ rowsAffected: 1 });
  });

  test('settle waits for every queued statement', async () => {
    const db = await openDb();
    void db.execute('INSERT INTO t(v) VALUES (1)');
    void db.execute('INSERT INTO t(v) VALUES (2)');
    await host.settle();
    const file = `${host.dirs.appData}/x.db`;
    const Database = (await import('better-sqlite3')).default;
    const check = new Database(file, { readonly: true });
    expect(check.prepare('SELECT count(*) AS n FROM t').get()).toEqual({ n: 2 });
    check.close();
  });
});

describe('arguments cross as JSON', () => {
  test('a typed array arrives as an object, as through WebKit', async () => {
    const db = await openDb();
    const [row] = await db.select<{ v: string }>('SELECT ? AS v', [new Uint8Array([1, 2])]);
    expect(row.v).toBe('{"0":1,"1":2}');
  });

  test('an undefined value binds NULL', async () => {
    const db = await openDb();
    expect(await db.select('SELECT ? AS v', [undefined])).toEqual([{ v: null }]);
  });

  test('an integer too large for 64 bits binds as a real', async () => {
    const db = await openDb();
    expect(await db.select('SELECT typeof(?) AS t', [1e20])).toEqual([{ t: 'real' }]);
  });
});

describe('the file scope of a run', () => {
  test('a file picked in an open dialog becomes readable for the rest of the run', async () => {
    const file = nodePath.join(host.dirs.outside, 'backup.json');
    nodeFs.writeFileSync(file, '{}');
    await expect(invoke<string>('fs|read_text_file', { path: file })).rejects.toBe(`forbidden path: ${file}`);
    host.dialogs.answerNext('open', file);
    await expect(dialog.open({ title: 'Backup' })).resolves.toBe(file);
    await expect(invoke<string>('fs|read_text_file', { path: file })).resolves.toBe('{}');
    // A new run forgets it.
    const next = resetHostDouble();
    const again = nodePath.join(next.dirs.outside, 'backup.json');
    nodeFs.writeFileSync(again, '{}');
    await expect(invoke<string>('fs|read_text_file', { path: again })).rejects.toBe(`forbidden path: ${again}`);
  });

  test('a folder picked in a dialog opens what lies below it, and nothing beside it', async () => {
    const folder = nodePath.join(host.dirs.outside, 'pendrive');
    nodeFs.mkdirSync(folder);
    host.dialogs.answerNext('open', folder);
    await dialog.open({ directory: true });
    await expect(fs.writeTextFile(`${folder}/b.json`, 'x')).resolves.toBeNull();
    await expect(fs.writeTextFile(`${folder}-2/b.json`, 'x')).rejects.toBe(`forbidden path: ${folder}-2/b.json`);
  });

  test('a save dialog path can be written though it does not exist yet', async () => {
    const target = nodePath.join(host.dirs.download, 'recibo.pdf');
    host.dialogs.answerNext('save', target);
    await expect(dialog.save({ defaultPath: 'recibo.pdf' })).resolves.toBe(target);
    await expect(fs.writeFile(target, new Uint8Array([37, 80]))).resolves.toBeNull();
    expect(nodeFs.readFileSync(target, 'latin1')).toBe('%P');
  });

  test('a cancelled dialog widens nothing', async () => {
    await expect(dialog.open()).resolves.toBeNull();
    expect(host.picked.size).toBe(0);
  });

  test('removing a link to a folder out of the scope leaves that folder alone', async () => {
    nodeFs.writeFileSync(nodePath.join(host.dirs.outside, 'keep.txt'), 'k');
    nodeFs.symlinkSync(host.dirs.outside, nodePath.join(host.dirs.appData, 'link'));
    await fs.remove(`${host.dirs.appData}/link`, { recursive: true });
    expect(nodeFs.readFileSync(nodePath.join(host.dirs.outside, 'keep.txt'), 'utf8')).toBe('k');
  });

  test('a link through .. cannot carry a write out of the scope', async () => {
    // "link/.." is the data folder on paper but the outside folder's parent
    // for the kernel; the write must land where the check looked.
    nodeFs.mkdirSync(nodePath.join(host.dirs.outside, 'deep'));
    nodeFs.symlinkSync(nodePath.join(host.dirs.outside, 'deep'), nodePath.join(host.dirs.appData, 'link'));
    await fs.writeTextFile(`${host.dirs.appData}/link/../x.txt`, 'x');
    expect(nodeFs.existsSync(nodePath.join(host.dirs.appData, 'x.txt'))).toBe(true);
    expect(nodeFs.existsSync(nodePath.join(host.dirs.outside, 'x.txt'))).toBe(false);
  });
});

describe('dialogs, shell, log, window and events', () => {
  test('confirm answers what the test queued, and false without an answer', async () => {
    host.dialogs.answerNext('confirm', true);
    await expect(dialog.confirm('Fechar?')).resolves.toBe(true);
    await expect(dialog.confirm('Fechar?')).resolves.toBe(false);
    expect(host.dialogs.shown.map((d) => d.kind)).toEqual(['confirm', 'confirm']);
  });

  test('only allowed addresses are recorded as opened', async () => {
    await invoke('shell|open', { path: 'https://wa.me/5511999990000' });
    await invoke('shell|open', { path: 'javascript:alert(1)' }).catch(() => undefined);
    expect(host.opened).toEqual(['https://wa.me/5511999990000']);
  });

  test('debug and trace lines never reach the host log', async () => {
    await hostLog('debug', 'detalhe');
    await hostLog('trace', 'detalhe');
    await hostLog('warn', '[SQLite] lento', 'db.ts');
    await hostLog('error', 'falhou');
    expect(host.logs).toEqual([
      { level: 'warn', message: '[SQLite] lento', target: 'webview:db.ts' },
      { level: 'error', message: 'falhou', target: 'webview' },
    ]);
  });

  test('a close goes to the page while it listens, and closes the window once it stops', async () => {
    const handler = vi.fn();
    const stop = await appWindow.onCloseRequested(handler);
    expect(host.window.requestClose()).toBe(false);
    await vi.waitFor(() => expect(handler).toHaveBeenCalledTimes(1));
    expect(host.window.closed).toBe(false);
    await stop();
    expect(host.window.requestClose()).toBe(true);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  test('the page closes for good with destroy', async () => {
    await appWindow.onCloseRequested(() => void appWindow.destroyWindow());
    await invoke('window|close', {});
    await vi.waitFor(() => expect(host.window.closed).toBe(true));
  });

  test("an event the page emits reaches the page's listeners and the record", async () => {
    const seen: unknown[] = [];
    await events.listen('kestrova:ping', (p) => seen.push(p));
    await invoke('event|emit', { event: 'kestrova:ping', payload: { n: 1 } });
    await vi.waitFor(() => expect(seen).toEqual([{ n: 1 }]));
    expect(host.events.emitted).toEqual([{ event: 'kestrova:ping', payload: { n: 1 } }]);
  });

  test('a listen the host refuses leaves no handler behind', async () => {
    const handler = vi.fn();
    const real = host.transport;
    const { setTransport } = await import('./transport');
    setTransport((cmd, args, session) => (cmd === 'event|listen' ? Promise.reject('event|listen not allowed') : real(cmd, args, session)));
    await expect(events.listen('x', handler)).rejects.toBe('event|listen not allowed');
    host.events.deliver('x', 1);
    expect(handler).not.toHaveBeenCalled();
    setTransport(real);
  });
});

describe('own commands', () => {
  test('the device identifier is made once and then only read', async () => {
    const file = nodePath.join(host.dirs.appData, 'secure', 'device_id.txt');
    const first = await getOrCreateDeviceId();
    expect(first).toHaveLength(43);
    const stamp = new Date('2020-01-01T00:00:00Z');
    nodeFs.utimesSync(file, stamp, stamp);
    await expect(getOrCreateDeviceId()).resolves.toBe(first);
    expect(nodeFs.statSync(file).mtimeMs).toBe(stamp.getTime());
    expect(nodeFs.readdirSync(nodePath.dirname(file))).toEqual(['device_id.txt']);
  });

  test('a leftover temporary file from a failed write is replaced', async () => {
    const secure = nodePath.join(host.dirs.appData, 'secure');
    nodeFs.mkdirSync(secure, { recursive: true });
    nodeFs.writeFileSync(nodePath.join(secure, 'device_id.tmp'), 'device-half-writ');
    const id = await getOrCreateDeviceId();
    expect(nodeFs.readFileSync(nodePath.join(secure, 'device_id.txt'), 'utf8')).toBe(id);
    expect(nodeFs.existsSync(nodePath.join(secure, 'device_id.tmp'))).toBe(false);
  });

  test('a printer command runs the body a test installs, after the argument check', async () => {
    const body = vi.fn(() => [{ name: 'EPSON', is_default: true }]);
    host.commands.set('list_printers', body);
    await expect(invoke('list_printers')).resolves.toEqual([{ name: 'EPSON', is_default: true }]);
    host.commands.set('set_default_printer', body);
    await expect(invoke('set_default_printer', {})).rejects.toBe('command set_default_printer missing required key printerName');
    expect(body).toHaveBeenCalledTimes(1);
  });

  test('a printer command without a body fails with a text that says so', async () => {
    await expect(invoke('get_default_printer')).rejects.toBe('command get_default_printer has no body in the host double');
  });
});

test.each([
  ['ENOENT', 'No such file or directory (os error 2)'],
  ['EACCES', 'Permission denied (os error 13)'],
  ['EEXIST', 'File exists (os error 17)'],
  ['ENOTDIR', 'Not a directory (os error 20)'],
  ['EISDIR', 'Is a directory (os error 21)'],
  ['ENOTEMPTY', 'Directory not empty (os error 39)'],
  ['EPERM', 'Operation not permitted (os error 1)'],
  ['ENOSPC', 'No space left on device (os error 28)'],
  ['EROFS', 'Read-only file system (os error 30)'],
])('Node error %s is worded as the host words it', (code, text) => {
  expect(systemErrorText(Object.assign(new Error(`${code}: libuv wording`), { code }))).toBe(text);
});
