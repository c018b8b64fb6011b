// A profile is one installation's worth of user folders: fresh XDG folders,
// a home and a temporary folder, all under one temporary root. Starting the
// program twice on one profile is a restart of the same installation.
//
// The profile also installs a stand-in default browser (and mail and phone
// handler, and opener of JPEG and PDF files) that writes every address it is
// given to a file, so a test can see what the program handed to the desktop.
// On request it puts a stand-in `xdg-open` first on the program's PATH, which
// records its arguments (the folder a saved file is shown in, when no file
// manager answers on the bus), and it passes the environment of a private
// cupsd.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { APP_IDENTIFIER } from './paths';

const HANDLED_SCHEMES = ['http', 'https', 'mailto', 'tel'];
// Files the program may hand to the desktop (attachment previews).
const HANDLED_FILE_TYPES = ['image/jpeg', 'application/pdf'];

export interface ProfileOptions {
  /** Variables the program must see besides the profile's own (a private cupsd's). */
  env?: Record<string, string>;
  /** Put a recording `xdg-open` first on the program's PATH. */
  standInXdgOpen?: boolean;
  /** More programs put first on the program's PATH: name to shell script. */
  standIns?: Record<string, string>;
}

export interface Profile {
  readonly root: string;
  readonly home: string;
  readonly dataHome: string;
  readonly configHome: string;
  readonly cacheHome: string;
  readonly tmp: string;
  /** The program's application data folder. */
  readonly appData: string;
  /** A folder of the profile that no grant of the program covers. */
  readonly outside: string;
  env(): Record<string, string>;
  openedAddresses(): string[];
  /** Each call of the stand-in `xdg-open`, as its arguments joined by blanks. */
  xdgOpenCalls(): string[];
  onDispose(cleanup: () => Promise<void>): void;
  dispose(): Promise<void>;
}

function recordedLines(file: string): string[] {
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

export function createProfile(options: ProfileOptions = {}): Profile {
  const root = mkdtempSync(join(tmpdir(), 'kestrova-e2e-'));
  const dir = (...parts: string[]) => {
    const p = join(root, ...parts);
    mkdirSync(p, { recursive: true, mode: 0o700 });
    return p;
  };
  const home = dir('home');
  const dataHome = dir('xdg', 'data');
  const configHome = dir('xdg', 'config');
  const cacheHome = dir('xdg', 'cache');
  const stateHome = dir('xdg', 'state');
  const runtimeDir = dir('xdg', 'runtime');
  const tmp = dir('tmp');
  const outside = dir('outside');
  const opened = join(root, 'opened-addresses.txt');

  const browser = join(dir('bin'), 'fake-browser');
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(browser, 0o755);
  const mimeTypes = [...HANDLED_SCHEMES.map((s) => `x-scheme-handler/${s}`), ...HANDLED_FILE_TYPES];
  writeFileSync(
    join(dir('xdg', 'data', 'applications'), 'kestrova-e2e-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Kestrova E2E Browser',
      `Exec=${browser} %u`,
      `MimeType=${mimeTypes.join(';')};`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(configHome, 'mimeapps.list'),
    ['[Default Applications]', ...mimeTypes.map((m) => `${m}=kestrova-e2e-browser.desktop`), ''].join('\n'),
  );

  const standIns = dir('stand-ins');
  const xdgOpenLog = join(root, 'xdg-open-calls.txt');
  if (options.standInXdgOpen) {
    const xdgOpen = join(standIns, 'xdg-open');
    writeFileSync(xdgOpen, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${xdgOpenLog}'\n`);
    chmodSync(xdgOpen, 0o755);
  }
  for (const [name, script] of Object.entries(options.standIns ?? {})) {
    writeFileSync(join(standIns, name), script);
    chmodSync(join(standIns, name), 0o755);
  }
  const standInPath = options.standInXdgOpen || options.standIns ? `${standIns}:${process.env.PATH ?? '/usr/bin:/bin'}` : null;

  const cleanups: (() => Promise<void>)[] = [];
  return {
    root,
    home,
    dataHome,
    configHome,
    cacheHome,
    tmp,
    appData: join(dataHome, APP_IDENTIFIER),
    outside,
    env() {
      return {
        HOME: home,
        XDG_DATA_HOME: dataHome,
        XDG_CONFIG_HOME: configHome,
        XDG_CACHE_HOME: cacheHome,
        XDG_STATE_HOME: stateHome,
        XDG_RUNTIME_DIR: runtimeDir,
        TMPDIR: tmp,
        // xdg-open falls back to $BROWSER when no desktop is detected.
        BROWSER: browser,
        ...(standInPath ? { PATH: standInPath } : {}),
        ...options.env,
      };
    },
    openedAddresses() {
      return recordedLines(opened);
    },
    xdgOpenCalls() {
      return recordedLines(xdgOpenLog);
    },
    onDispose(cleanup) {
      cleanups.push(cleanup);
    },
    async dispose() {
      for (const c of cleanups.reverse()) await c().catch(() => undefined);
      if (!process.env.KESTROVA_E2E_KEEP) rmSync(root, { recursive: true, force: true });
    },
  };
}
