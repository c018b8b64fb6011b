// One running program under WebKitWebDriver. The driver starts the program
// itself (it sets WEBKIT_INSPECTOR_SERVER for it, which is how the program
// knows to accept automation), so everything the program must see — display,
// session bus, the profile's folders — is set on the driver's environment.
import WebDriver, { type Client } from 'webdriver';
import { inject } from 'vitest';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { childrenOf, delay, freePort, isAlive, start, waitForExit, type Started } from './processes';
import { ORIGIN, programPath } from './paths';
import type { Profile } from './profile';
import { CloseDialogPage, type CloseAnswer } from '../pages/close-dialog';
import { PAGE_STATE } from '../pages/shared-scripts';

const SESSION_TIMEOUT_MS = 45000;
const SCRIPT_TIMEOUT_MS = 30000;

// Not `error`: the WebDriver client takes any answer with an `error` key for
// a failed command.
export type BridgeAnswer = { ok: true; value: unknown } | { ok: false; failure: string };

type ScriptArg = string | number | boolean | object | null | undefined;

export interface WaitOptions {
  timeoutMs?: number;
  intervalMs?: number;
  message?: string;
}

// Variables of the runner that must not leak into the program: its own
// folders and locale come from the profile, its display and bus from the suite.
const PASSED_THROUGH = ['PATH', 'USER', 'LOGNAME', 'SHELL'];

function driverEnv(profile: Profile): Record<string, string> {
  const env: Record<string, string> = {};
  for (const key of PASSED_THROUGH) {
    const v = process.env[key];
    if (v !== undefined) env[key] = v;
  }
  return {
    ...env,
    ...profile.env(),
    DISPLAY: inject('display'),
    DBUS_SESSION_BUS_ADDRESS: inject('busAddress'),
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    // The page's sounds open an audio output in the web process. With no
    // sound server, GStreamer tries JACK, whose shared lock under /dev/shm
    // survives a client killed mid-open (as a test's kill does) and then
    // blocks every later web process: the window never answers again.
    GST_PLUGIN_FEATURE_RANK: 'jackaudiosink:NONE,jackaudiosrc:NONE',
    // No painting switches: the test display has no GPU, and the program
    // chooses CPU painting there by itself (src/shell/painting.h), so the
    // tests see the mode a shop PC without a GPU gets.
    TZ: 'America/Sao_Paulo',
  };
}

async function driverReady(port: number, driver: Started): Promise<boolean> {
  const end = Date.now() + 15000;
  while (Date.now() < end) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return true;
    } catch {
      // not listening yet
    }
    if (driver.child.exitCode !== null) return false;
    await delay(50);
  }
  return false;
}

// The free port we pick may be taken before the driver binds it; try again
// on another rather than fail the test.
async function startDriver(profile: Profile): Promise<{ driver: Started; port: number }> {
  let output = '';
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    const driver = start('WebKitWebDriver', [`--port=${port}`], { env: driverEnv(profile) });
    profile.onDispose(() => driver.stop());
    if (await driverReady(port, driver)) return { driver, port };
    output = driver.output();
    await driver.stop();
  }
  throw new Error(`WebKitWebDriver did not come up:\n${output}`);
}

export class KestrovaApp {
  private constructor(
    readonly profile: Profile,
    private session: Client,
    private readonly driver: Started,
    /** The program's process id, as started by the driver. */
    readonly pid: number,
  ) {}

  get client(): Client {
    return this.session;
  }

  /**
   * A new automation session on the program that runs: WebKit ends the
   * driver's session with the web process it drove, so after a crash of
   * that process the window is reached again this way.
   */
  async reattach(): Promise<void> {
    const address = readFileSync(`/proc/${this.pid}/environ`, 'utf8')
      .split('\0')
      .find((e) => e.startsWith('WEBKIT_INSPECTOR_SERVER='))
      ?.slice('WEBKIT_INSPECTOR_SERVER='.length);
    if (!address) throw new Error('the program carries no inspector address to reattach to');
    // The first driver keeps counting its broken session; a driver of its
    // own reaches the program through its inspector address.
    const { port } = await startDriver(this.profile);
    this.session = await WebDriver.newSession({
      hostname: '127.0.0.1',
      port,
      logLevel: 'silent',
      connectionRetryCount: 0,
      connectionRetryTimeout: SESSION_TIMEOUT_MS,
      capabilities: {
        alwaysMatch: {
          'wdio:enforceWebDriverClassic': true,
          'webkitgtk:browserOptions': { targetAddress: address },
        },
        firstMatch: [{}],
      },
    } as Parameters<typeof WebDriver.newSession>[0]);
    await this.session.setTimeouts(undefined, undefined, SCRIPT_TIMEOUT_MS);
  }

  /** Starts the program (or another web-view program) on the profile, and kills it when the profile is disposed. */
  static async launchForProfile(profile: Profile, binary?: string): Promise<KestrovaApp> {
    const app = await KestrovaApp.launch(profile, binary);
    profile.onDispose(() => app.kill());
    return app;
  }

  /** Starts the program (or, for the start-up benchmark, another web-view program) on the profile. */
  static async launch(profile: Profile, binary: string = programPath()): Promise<KestrovaApp> {
    const { driver, port } = await startDriver(profile);
    let client: Client;
    try {
      client = await WebDriver.newSession({
        hostname: '127.0.0.1',
        port,
        logLevel: 'silent',
        connectionRetryCount: 0,
        connectionRetryTimeout: SESSION_TIMEOUT_MS,
        capabilities: {
          alwaysMatch: {
            // Plain WebDriver: the client would otherwise ask for a BiDi socket.
            'wdio:enforceWebDriverClassic': true,
            'webkitgtk:browserOptions': { binary, args: [] },
          },
          firstMatch: [{}],
        },
      } as Parameters<typeof WebDriver.newSession>[0]);
    } catch (err) {
      const program = childrenOf(driver.pid).map((c) => `${c.comm} (${c.pid})`);
      await driver.stop();
      throw new Error(
        `no automation session with ${binary}: ${String(err)}\n` +
          `processes the driver started: ${program.join(', ') || 'none'}\n` +
          'The program accepts automation only when WEBKIT_INSPECTOR_SERVER is set; ' +
          `check that it enables it.\n${driver.output()}`,
      );
    }
    const name = basename(binary).slice(0, 15); // the kernel keeps 15 characters of a name
    const children = childrenOf(driver.pid);
    const program = children.find((c) => c.comm === name) ?? children[0];
    const app = new KestrovaApp(profile, client, driver, program?.pid ?? -1);
    await client.setTimeouts(undefined, undefined, SCRIPT_TIMEOUT_MS);
    return app;
  }

  /** Runs `body` (the text of a function body) in the page and answers what it returns. */
  run<T = unknown>(body: string, ...args: ScriptArg[]): Promise<T> {
    return this.client.executeScript(body, args) as Promise<T>;
  }

  /**
   * Runs an asynchronous expression in the page: `body` is the text of an
   * async function body whose arguments are `args`; its result comes back.
   */
  async runAsync<T = unknown>(body: string, ...args: ScriptArg[]): Promise<T> {
    const script =
      'const done = arguments[arguments.length - 1];' +
      'const args = Array.prototype.slice.call(arguments, 0, -1);' +
      `(async function () { ${body} }).apply(null, args)` +
      '.then((v) => done({ ok: true, value: v === undefined ? null : v }),' +
      ' (e) => done({ ok: false, failure: String(e && e.message !== undefined ? e.message : e) }));';
    const answer = (await this.client.executeAsyncScript(script, args)) as BridgeAnswer;
    if (!answer.ok) throw new Error(`page script failed: ${answer.failure}`);
    return answer.value as T;
  }

  /** Calls the host the way the page does, answering the value or the host's error text. */
  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<BridgeAnswer> {
    const script =
      'const [cmd, args, done] = arguments;' +
      'const ipc = window.__kestrovaIpc;' +
      "if (!ipc) { done({ ok: false, failure: 'the page has no door to the host' }); return; }" +
      // The page's own session token, when it signed in: a script sends
      // what the page would send.
      "const session = window[Symbol.for('kestrova.session')] || sessionStorage.getItem('kestrova:host-session');" +
      'ipc.postMessage(JSON.stringify(session ? { cmd, args, session } : { cmd, args })).then(' +
      '(v) => done({ ok: true, value: v === undefined ? null : v }),' +
      '(e) => done({ ok: false, failure: e && e.message !== undefined ? String(e.message) : String(e) }));';
    return this.client.executeAsyncScript(script, [cmd, args]) as Promise<BridgeAnswer>;
  }

  /** Navigates the window to a path of the program's own origin, as a reload there would. */
  async open(path: string): Promise<void> {
    await this.client.navigateTo(ORIGIN + path);
  }

  location(): Promise<string> {
    return this.client.getUrl();
  }

  async waitFor<T>(probe: () => Promise<T | null | undefined | false>, options: WaitOptions = {}): Promise<T> {
    const { timeoutMs = 15000, intervalMs = 100, message = 'condition' } = options;
    const end = Date.now() + timeoutMs;
    let last: unknown;
    for (;;) {
      try {
        const value = await probe();
        if (value) return value;
        last = value;
      } catch (err) {
        last = err;
      }
      if (Date.now() > end) {
        throw new Error(`timed out after ${timeoutMs} ms waiting for ${message} (last: ${String(last)}); ${await this.pageState()}`);
      }
      await delay(intervalMs);
    }
  }

  /**
   * What the page says now, for a wait's failure: the toasts on screen and
   * those collected since a `watchToasts`, alerts and form errors, the fields
   * the form holds invalid. A wait that timed out then explains itself
   * (a refusal toast, a field left empty) instead of only "last: false".
   */
  async pageState(): Promise<string> {
    try {
      const state = await Promise.race([this.run<Record<string, string[]>>(PAGE_STATE), delay(3000).then(() => null)]);
      return state ? `the page showed ${JSON.stringify(state)}` : 'the page did not answer';
    } catch (err) {
      return `the page could not be read (${String((err as Error).message ?? err).split('\n')[0]})`;
    }
  }

  /** The last lines the driver and the program printed. */
  output(): string {
    return this.driver.output();
  }

  /** A PNG of the page as it is now, or null when the view does not answer in time. */
  async screenshot(): Promise<Buffer | null> {
    try {
      const shot = await Promise.race([this.client.takeScreenshot(), delay(10000).then(() => null)]);
      return shot ? Buffer.from(shot, 'base64') : null;
    } catch {
      return null;
    }
  }

  programRunning(): boolean {
    return this.pid > 0 && isAlive(this.pid);
  }

  /**
   * Closes the window as its user would, through the window manager (the
   * title bar's close button), answers the page's close question ("Sair sem
   * backup" unless told) and waits for the program to end by itself;
   * answers whether it did. The driver and anything left are ended either
   * way, so a restart on the same profile starts clean.
   */
  async quit(answer: Exclude<CloseAnswer, 'keepUsing'> = 'skip', timeoutMs = 60000): Promise<boolean> {
    let exited = false;
    if (this.pid > 0) {
      const windows = await this.windowIds();
      for (const id of windows) await wmctrl(['-i', '-c', id]);
      if (windows.length > 0) exited = await this.answerCloseQuestion(answer, timeoutMs);
    }
    await this.kill();
    return exited;
  }

  /**
   * Answers the close question once it is up and waits for the exit. A page
   * that does not guard its close (another program, a page that never
   * booted) simply ends.
   */
  private async answerCloseQuestion(answer: Exclude<CloseAnswer, 'keepUsing'>, timeoutMs: number): Promise<boolean> {
    const dialog = new CloseDialogPage(this);
    const end = Date.now() + timeoutMs;
    let answered = false;
    while (Date.now() < end) {
      if (await waitForExit(this.pid, 250)) return true;
      if (answered) continue;
      try {
        answered = (await Promise.race([dialog.isAsking(), delay(5000).then(() => false)])) && (await dialog.answer(answer));
      } catch {
        // the page is going away or not ours: keep waiting for the exit
      }
    }
    return false;
  }

  /** The X windows of the program, as the window manager lists them. */
  private async windowIds(): Promise<string[]> {
    const listing = await wmctrl(['-l', '-p']);
    return listing
      .split('\n')
      .map((line) => line.trim().split(/\s+/))
      .filter((cols) => Number(cols[2]) === this.pid)
      .map((cols) => cols[0]);
  }

  /** Ends the session, the driver and the program without waiting for a clean close. */
  async kill(): Promise<void> {
    try {
      await Promise.race([this.client.deleteSession(), delay(5000)]);
    } catch {
      // already gone
    }
    await this.driver.stop();
    if (this.pid > 0 && isAlive(this.pid)) {
      try {
        process.kill(this.pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
      await waitForExit(this.pid, 5000);
    }
  }
}

function wmctrl(args: string[]): Promise<string> {
  return new Promise((resolve, reject) => {
    execFile('wmctrl', args, { env: { PATH: process.env.PATH, DISPLAY: inject('display') } }, (err, stdout) =>
      err ? reject(new Error(`wmctrl ${args.join(' ')}: ${err.message}`)) : resolve(stdout),
    );
  });
}
