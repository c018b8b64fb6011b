// The window outlives its web process: a killed web process (what a GPU
// driver fault does) brings the login page back, a second within a minute
// asks first instead of reloading in a loop, and a page that is dead or does
// not answer never keeps the window from closing.
import { execFile } from 'node:child_process';
import { inject } from 'vitest';
import { describe, expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { childrenOf, delay, waitForExit } from '../harness/processes';
import { focus, press, waitForNewWindowOf, waitForWindowGone, windowsOf } from '../harness/xdotool';
import { LOGIN_PAGE, LoginPage, firstSignIn } from '../pages/login-page';

const PASSWORD = 'caixa-123';

// The kernel keeps 15 characters of a process name.
const WEB_PROCESS = 'WebKitWebProcess'.slice(0, 15);

// What the program writes to its log, and the keys of its own boxes.
const CRASH_LOG = {
  reloaded: "the page's web process crashed; loading the page again",
  asked: "the page's web process crashed, again within a minute; asking before loading the page again",
  notAnswering: 'the page has not taken the close request; asking whether to close anyway',
} as const;
const CRASH_BOX = { reload: 'alt+r' } as const;
const NOT_ANSWERING_BOX = { closeNow: 'alt+f' } as const;

function webProcessOf(app: KestrovaApp): number {
  const found = childrenOf(app.pid).filter((c) => c.comm === WEB_PROCESS);
  expect(found, 'the program runs one web process').toHaveLength(1);
  return found[0].pid;
}

async function killWebProcess(app: KestrovaApp): Promise<void> {
  const pid = webProcessOf(app);
  process.kill(pid, 'SIGKILL');
  expect(await waitForExit(pid, 5000), 'the web process ended').toBe(true);
}

// The window manager's close, as the title bar's button sends it.
async function requestClose(app: KestrovaApp, windowId: string): Promise<void> {
  await new Promise<void>((resolve, reject) =>
    execFile('wmctrl', ['-i', '-c', windowId], { env: { PATH: process.env.PATH, DISPLAY: inject('display') } }, (err) =>
      err ? reject(err) : resolve(),
    ),
  );
}

function logged(app: KestrovaApp, line: string): Promise<true> {
  return app.waitFor(async () => app.output().includes(line) || null, { timeoutMs: 15000, message: `the log line "${line}"` });
}

describe('a web process that ends under the window', () => {
  test('brings the login page back to sign in again; a second end within a minute asks first; a dead page lets the window close', async ({ app }) => {
    await firstSignIn(app, PASSWORD);
    const [main] = await windowsOf(app.pid);
    const login = new LoginPage(app);

    // The first crash: the start page again, and the user signs in as at every start.
    await killWebProcess(app);
    await logged(app, CRASH_LOG.reloaded);
    await app.reattach();
    expect((await login.waitUntilShown(30000)).form).toBe('login');
    await login.submit({ password: PASSWORD });
    await login.waitForPath(LOGIN_PAGE.landing);

    // Again within the minute: a message, and the page only after the answer.
    await killWebProcess(app);
    await logged(app, CRASH_LOG.asked);
    const box = await waitForNewWindowOf(app.pid, [main]);
    expect(childrenOf(app.pid).some((c) => c.comm === WEB_PROCESS), 'no page loaded before the answer').toBe(false);
    await focus(box);
    await press(CRASH_BOX.reload);
    await waitForWindowGone(app.pid, box);
    await app.reattach();
    expect((await login.waitUntilShown(30000)).form).toBe('login');

    // Dead again, the message up: the window manager's close ends the program,
    // since a dead page cannot hold the window.
    await killWebProcess(app);
    await waitForNewWindowOf(app.pid, [main]);
    await requestClose(app, main);
    expect(await waitForExit(app.pid, 20000), 'the program ended on the close request').toBe(true);
  });
});

describe('a page that does not answer', () => {
  test('lets the user close the window once a close request goes unanswered', async ({ app }) => {
    await firstSignIn(app, PASSWORD);
    const [main] = await windowsOf(app.pid);
    // A stopped web process is alive but answers nothing, as a page stuck in a loop.
    const web = webProcessOf(app);
    process.kill(web, 'SIGSTOP');
    try {
      await requestClose(app, main);
      await delay(1000);
      expect(await windowsOf(app.pid), 'a moment of silence is waited for').toEqual([main]);
      await delay(5000);
      await requestClose(app, main);
      await logged(app, CRASH_LOG.notAnswering);
      const question = await waitForNewWindowOf(app.pid, [main]);
      await focus(question);
      await press(NOT_ANSWERING_BOX.closeNow);
      expect(await waitForExit(app.pid, 20000), 'the program ended at the user\'s word').toBe(true);
    } finally {
      try {
        process.kill(web, 'SIGCONT');
      } catch {
        // ended with the program
      }
    }
  });
});
