// The page's door to the host, called exactly as the page calls it, in the
// real window: SQL, files inside and outside the granted folders, and the
// device identifier. This file runs the program under the plain C locale,
// the one real-window file that does: the others run under the shops'.
// The checks of a running window share one started program; the device
// identifier, kept across a restart, starts its own.
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { describe, expect, testWith } from '../harness/fixtures';
import type { BridgeAnswer, KestrovaApp } from '../harness/app';
import { PLAIN_LOCALE, type Profile } from '../harness/profile';
import { firstSignIn } from '../pages/login-page';
import { StartPage } from '../pages/start-page';

const test = testWith(() => ({ locale: PLAIN_LOCALE }));
// The host answers the store's files only to a signed-in page.
const BRIDGE_PASSWORD = 'ponte-e2e-2026';

// The shared program signs in once, at the first check that needs it.
const signIns = new WeakMap<KestrovaApp, Promise<unknown>>();
function signedIn(app: KestrovaApp): Promise<unknown> {
  let done = signIns.get(app);
  if (!done) {
    done = firstSignIn(app, BRIDGE_PASSWORD);
    signIns.set(app, done);
  }
  return done;
}

async function call(app: KestrovaApp, cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const answer = await app.invoke(cmd, args);
  if (!answer.ok) throw new Error(`${cmd} failed: ${answer.failure}`);
  return answer.value;
}

function refused(answer: BridgeAnswer, what: string): void {
  expect(answer.ok, `the host refused ${what}`).toBe(false);
  expect(answer.ok ? '' : answer.failure, `the refusal of ${what} says why`).not.toBe('');
}

describe('the SQL bridge', () => {
  test('keeps what the page writes in a database file of the data folder', async ({ shared: app }) => {
    await signedIn(app);
    const file = join(app.profile.appData, 'e2e.db');
    const db = await call(app, 'sql|load', { db: `sqlite::${file}` });
    expect(typeof db).toBe('string');

    await call(app, 'sql|execute', {
      db,
      query: 'CREATE TABLE IF NOT EXISTS vendas (id TEXT PRIMARY KEY, cliente TEXT, total REAL)',
      values: [],
    });
    // Both parameter styles the page uses: "?" and "$n".
    for (const [query, values] of [
      ['INSERT INTO vendas (id, cliente, total) VALUES (?, ?, ?)', ['v1', 'José Conceição', 1299.9]],
      ['INSERT INTO vendas (id, cliente, total) VALUES ($1, $2, $3)', ['v2', 'Ana', 0.1]],
    ] as const) {
      const done = (await call(app, 'sql|execute', { db, query, values })) as { rowsAffected: number };
      expect(done.rowsAffected).toBe(1);
    }

    const rows = await call(app, 'sql|select', { db, query: 'SELECT * FROM vendas ORDER BY id', values: [] });
    expect(rows).toEqual([
      { id: 'v1', cliente: 'José Conceição', total: 1299.9 },
      { id: 'v2', cliente: 'Ana', total: 0.1 },
    ]);
    expect(await call(app, 'sql|close', { db })).toBe(true);

    // The rows are in that very file, not somewhere the page cannot see.
    const onDisk = new Database(file, { readonly: true });
    try {
      expect(onDisk.prepare('SELECT count(*) AS n FROM vendas').get()).toEqual({ n: 2 });
    } finally {
      onDisk.close();
    }
  });
});

describe('the file bridge', () => {
  test('reads and writes text in the data folder', async ({ shared: app }) => {
    await signedIn(app);
    const folder = join(app.profile.appData, 'e2e', 'notas');
    const file = join(folder, 'recibo.txt');
    const text = 'Recibo nº 42 — R$ 1.299,90 ✓\nSegunda linha';

    await call(app, 'fs|mkdir', { path: folder, options: { recursive: true } });
    await call(app, 'fs|write_text_file', { path: file, data: text, options: {} });
    expect(readFileSync(file, 'utf8')).toBe(text);
    expect(await call(app, 'fs|read_text_file', { path: file })).toBe(text);
    // Under this file's C locale the system speaks English, as the contract tables do.
    expect(await app.invoke('fs|read_text_file', { path: join(folder, 'nenhum.txt') })).toEqual({
      ok: false,
      failure: 'No such file or directory (os error 2)',
    });
  });

  // Each case names a file to read and, where writing cannot harm this
  // machine if the scope failed, one to write; both must be refused.
  const outsideCases: [string, (p: Profile) => [string, string | null]][] = [
    ['a system file', () => ['/etc/passwd', null]],
    ['a file of the profile outside the granted folders', (p) => [`${p.outside}/segredo.txt`, `${p.outside}/novo.txt`]],
    // Written out by hand: path.join would fold the climb away before the host sees it.
    ['a path that climbs out of the data folder', (p) => [
      `${p.appData}/../../../outside/segredo.txt`,
      `${p.appData}/../../../outside/novo.txt`,
    ]],
    ['a symlink out of the data folder', (p) => [`${p.appData}/atalho/segredo.txt`, `${p.appData}/atalho/novo.txt`]],
  ];

  test('refuses to read or write outside the granted folders', async ({ shared: app, sharedProfile: profile }) => {
    await signedIn(app);
    writeFileSync(join(profile.outside, 'segredo.txt'), 'não leia');
    mkdirSync(profile.appData, { recursive: true });
    symlinkSync(profile.outside, join(profile.appData, 'atalho'));
    // The same calls inside the data folder work, so a refusal below is the scope's doing.
    const inside = join(profile.appData, 'dentro.txt');
    await call(app, 'fs|write_text_file', { path: inside, data: 'ok', options: {} });
    expect(await call(app, 'fs|read_text_file', { path: inside })).toBe('ok');

    for (const [name, paths] of outsideCases) {
      const [readPath, writePath] = paths(profile);
      refused(await app.invoke('fs|read_text_file', { path: readPath }), `reading ${name}`);
      if (writePath) {
        refused(await app.invoke('fs|write_text_file', { path: writePath, data: 'x', options: {} }), `writing ${name}`);
      }
    }
    expect(existsSync(join(profile.outside, 'novo.txt'))).toBe(false);
    expect(readFileSync(join(profile.outside, 'segredo.txt'), 'utf8')).toBe('não leia');
  });
});

describe('the device identifier', () => {
  test('is a "device-" id kept in the data folder and the same after a restart', async ({ launch, profile }) => {
    const first = await launch();
    await new StartPage(first).waitUntilShown();
    const id = await call(first, 'get_or_create_device_id');
    expect(id).toMatch(/^device-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await call(first, 'get_or_create_device_id')).toBe(id);
    expect(readFileSync(join(profile.appData, 'secure', 'device_id.txt'), 'utf8')).toBe(id);
    expect(await first.quit()).toBe(true);

    const second = await launch();
    await new StartPage(second).waitUntilShown();
    expect(await call(second, 'get_or_create_device_id')).toBe(id);
  });
});
