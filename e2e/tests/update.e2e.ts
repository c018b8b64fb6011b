// The signed update in the real window, between two builds of the program
// made from the same objects (2.0.102 and 2.0.103, see update/variants.cmake),
// served by a loopback HTTPS server with the test CA. The page's own manifest
// read fails here (the web view does not trust the test CA), so the host's
// check decides, as it must for the overlay to come up at all.
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:https';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { KestrovaApp } from '../harness/app';
import { expect, test } from '../harness/fixtures';
import { delay, isAlive, waitForExit } from '../harness/processes';
import type { Profile } from '../harness/profile';
import { LOGIN_PAGE, LoginPage } from '../pages/login-page';
import {
  UPDATE_OVERLAY,
  UpdateOverlay,
  noPermissionReason,
  notInstallableLine,
  updateLogMessages,
} from '../pages/update-overlay';

const FIXTURES = process.env.KESTROVA_UPDATE_FIXTURES ?? '';
const PORT = Number(process.env.KESTROVA_UPDATE_PORT ?? 0);
const SIGN_UPDATE = process.env.KESTROVA_SIGN_UPDATE ?? '';
const program = (version: string) => join(FIXTURES, version, 'bin', 'kestrova-pdv');
const PASSWORD = 'Atualiza-2025!';
const NO_UPDATE_LINE = 'Auto-update desktop verificado sem nova versão.';
const FOUND_LINE = 'Atualização desktop encontrada (2.0.103).';

// What the loopback server answers: 204 (nothing to offer) or a manifest and its package.
let offer: { manifest: object; pkg: Buffer } | null = null;
let server: Server;

beforeAll(async () => {
  if (!FIXTURES || !PORT || !SIGN_UPDATE) throw new Error('run through CTest: the update fixtures are not set');
  server = createServer(
    { cert: readFileSync(join(FIXTURES, 'server.pem')), key: readFileSync(join(FIXTURES, 'server.key')) },
    (req, res) => {
      const path = (req.url ?? '').split('?')[0];
      if (path === '/pdv/latest.json') {
        if (!offer) return void res.writeHead(204).end();
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(offer.manifest));
      } else if (path === '/pdv/kestrova-pdv' && offer) {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': offer.pkg.length }).end(offer.pkg);
      } else res.writeHead(404).end();
    },
  );
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORT, '127.0.0.1', () => resolve());
  });
});
afterAll(async () => {
  await new Promise((resolve) => server?.close(resolve));
});

/** A copy of 2.0.102 in a folder of its own, as an installation would have it: the program file alone. */
function installCopy(profile: Profile): { dir: string; path: string } {
  const dir = join(profile.root, 'programa');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, 'kestrova-pdv');
  copyFileSync(program('2.0.102'), path);
  chmodSync(path, 0o755);
  return { dir, path };
}

/** Makes the program's folder refuse new files, as a folder the shop's user cannot write would. */
function lockFolder(profile: Profile, dir: string): void {
  if (process.getuid?.() === 0) {
    // Root writes through any mode; the immutable flag stops even root.
    execFileSync('chattr', ['+i', dir]);
    profile.onDispose(async () => void execFileSync('chattr', ['-i', dir]));
  } else {
    chmodSync(dir, 0o555);
    profile.onDispose(async () => chmodSync(dir, 0o755));
  }
}

/** 2.0.103 signed now with the test key, its size declared; `damage` changes the bytes served after signing. */
function offer103(profile: Profile, damage?: (pkg: Buffer) => void) {
  const dir = join(profile.root, 'servidor');
  mkdirSync(dir, { recursive: true });
  const pkgPath = join(dir, 'kestrova-pdv');
  copyFileSync(program('2.0.103'), pkgPath);
  const signature = execFileSync(SIGN_UPDATE, [join(FIXTURES, 'update.key'), pkgPath, '2.0.103'], { encoding: 'utf8' }).trim();
  const pkg = readFileSync(pkgPath);
  damage?.(pkg);
  offer = {
    manifest: {
      version: '2.0.103',
      notes: 'Correções no caixa\nNovo relatório',
      pub_date: new Date().toISOString(),
      platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${PORT}/pdv/kestrova-pdv`, signature, size: pkg.length } },
    },
    pkg,
  };
}

function processesRunning(path: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path && isAlive(Number(entry))) found.push(Number(entry));
    } catch {
      // another user's process, or one that ended
    }
  }
  return found;
}

async function endById(pid: number): Promise<void> {
  process.kill(pid, 'SIGTERM');
  if (!(await waitForExit(pid, 15000))) {
    process.kill(pid, 'SIGKILL');
    await waitForExit(pid, 5000);
  }
}

const stagedFiles = (dir: string) => readdirSync(dir).filter((n) => n.startsWith('.kestrova-pdv.update-'));


test('a newer signed version covers the login, installs over the copy and starts with the shop\'s data', { timeout: 600_000 }, async ({ profile }) => {
  const { dir, path } = installCopy(profile);
  offer = null;
  // What a download killed in an earlier run left beside the program.
  const leftover = join(dir, '.kestrova-pdv.update-Ant1go');
  writeFileSync(leftover, 'parcial');
  utimesSync(leftover, new Date(Date.now() - 3_600_000), new Date(Date.now() - 3_600_000));

  const first = await KestrovaApp.launchForProfile(profile, path);
  const login = new LoginPage(first);
  await login.waitUntilShown();
  expect(stagedFiles(dir), 'the interrupted download is gone at start').toEqual([]);
  await login.choosePrincipalPassword(PASSWORD);
  await first.waitFor(async () => (await updateLogMessages(first)).includes(NO_UPDATE_LINE), {
    timeoutMs: 30000,
    message: 'the start-up check against the server answering 204',
  });
  expect(await first.quit(), 'the program ends when its window is closed').toBe(true);

  offer103(profile);
  const second = await KestrovaApp.launchForProfile(profile, path);
  const overlay = new UpdateOverlay(second);
  const shown = await overlay.waitUntilShown();
  expect(shown).toMatchObject({ title: UPDATE_OVERLAY.title, current: '2.0.102', next: '2.0.103', button: UPDATE_OVERLAY.install });
  expect(shown.path).toBe(LOGIN_PAGE.path);

  const oldPid = second.pid;
  await overlay.pressInstall().catch(() => undefined);
  expect(await waitForExit(oldPid, 120000), 'the old program ends once the new one is in place').toBe(true);
  expect(readFileSync(path).equals(readFileSync(program('2.0.103')))).toBe(true);
  expect(stagedFiles(dir)).toEqual([]);
  let started: number[] = [];
  for (let i = 0; i < 100 && started.length === 0; i++) {
    started = processesRunning(path);
    if (started.length === 0) await delay(200);
  }
  expect(started, 'the installed program was started').toHaveLength(1);
  await endById(started[0]);
  await second.kill();

  const third = await KestrovaApp.launchForProfile(profile, path);
  const again = new LoginPage(third);
  await again.waitUntilShown();
  expect(await third.run<string>("return document.querySelector('.login-statusbar').textContent;")).toContain('Versão 2.0.103');
  await third.waitFor(async () => (await updateLogMessages(third)).at(-1) === NO_UPDATE_LINE, {
    timeoutMs: 30000,
    message: "the new version's first check",
  });
  expect((await new UpdateOverlay(third).view()).shown).toBe(false);
  expect(await third.run<string | null>("return localStorage.getItem('kestrova:desktop-update-pending');")).toBeNull();
  await again.submit({ password: PASSWORD });
  await again.waitForPath(LOGIN_PAGE.landing);
});

test('a package with one flipped byte is refused in the overlay, the running version stays and the shop may go on and close', { timeout: 300_000 }, async ({ profile }) => {
  const { dir, path } = installCopy(profile);
  offer103(profile, (pkg) => {
    pkg[pkg.length >> 1] ^= 0x01;
  });
  const app = await KestrovaApp.launchForProfile(profile, path);
  const overlay = new UpdateOverlay(app);
  await overlay.waitUntilShown();
  // Every check starts by clearing the last error; the start-up checks (at
  // mount, 5 s and 20 s) must be behind us, or one would wipe the refusal
  // before it is read. The next one is two hours away.
  await app.waitFor(async () => (await updateLogMessages(app)).filter((m) => m === FOUND_LINE).length >= 3, {
    timeoutMs: 90000,
    message: 'the three start-up checks',
  });
  await overlay.pressInstall();
  const refused = await overlay.waitForError(UPDATE_OVERLAY.badSignature);
  expect(refused.button).toBe(UPDATE_OVERLAY.retry);
  expect(app.programRunning()).toBe(true);
  expect(readFileSync(path).equals(readFileSync(program('2.0.102')))).toBe(true);
  expect(stagedFiles(dir)).toEqual([]);
  expect(refused.continueButton).toBe(UPDATE_OVERLAY.continueWithout);
  await overlay.continueWithoutUpdate();
  expect(await app.quit(), 'a failed update no longer holds the window').toBe(true);
});

test('over a folder the program may not write, a newer version raises no overlay and the window closes', { timeout: 300_000 }, async ({ profile }) => {
  const { dir, path } = installCopy(profile);
  lockFolder(profile, dir);
  offer103(profile);
  const app = await KestrovaApp.launchForProfile(profile, path);
  const login = new LoginPage(app);
  await login.waitUntilShown();
  await app.waitFor(
    async () => (await updateLogMessages(app)).includes(notInstallableLine('2.0.103', noPermissionReason(dir))),
    { timeoutMs: 45000, message: 'the start-up check saying the update cannot be installed here' },
  );
  expect((await new UpdateOverlay(app).view()).shown).toBe(false);
  expect(await app.runAsync<string | null>("return localStorage.getItem('kestrova:desktop-update-pending');")).toBeNull();
  expect(await app.quit(), 'nothing holds the window').toBe(true);
  expect(readFileSync(path).equals(readFileSync(program('2.0.102')))).toBe(true);
});
