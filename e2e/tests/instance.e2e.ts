// One program per data folder: a second start on the same profile (a
// double click on the icon while the program runs) brings the running
// window to the front and ends by itself, without opening the store or a
// window of its own.
import { execFile, spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { inject } from 'vitest';
import { describe, expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { programPath } from '../harness/paths';
import { windowsOf } from '../harness/xdotool';
import { DATA_STORE } from '../pages/data-store';
import { LOGIN_PAGE, firstSignIn } from '../pages/login-page';

const PASSWORD = 'caixa-123';
const SECOND_START = {
  line: 'is already running on',
  rang: 'its window was asked to come to the front',
  heard: 'another start on this data folder asked for this window',
} as const;

// The running program's own environment (display, bus, the profile's
// folders), as a start from the desktop on the same session would have it;
// without the driver's mark, so the second start is a plain one.
function environmentOf(pid: number): Record<string, string> {
  const env: Record<string, string> = {};
  for (const entry of readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const eq = entry.indexOf('=');
    if (eq > 0) env[entry.slice(0, eq)] = entry.slice(eq + 1);
  }
  delete env.WEBKIT_INSPECTOR_SERVER;
  return env;
}

function startAgain(app: KestrovaApp): Promise<{ code: number | null; output: string; pid: number }> {
  return new Promise((resolve, reject) => {
    const child = spawn(programPath(), [], { env: environmentOf(app.pid), stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (c: Buffer) => (output += c.toString()));
    child.stderr.on('data', (c: Buffer) => (output += c.toString()));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the second start did not end by itself within 20 s:\n${output}`));
    }, 20000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, output, pid: child.pid ?? -1 });
    });
  });
}

// The store's files: a second program on the store would add its own
// (a journal, a store of a second identity). Sizes and times are the first
// program's to change, and it goes on writing its key-value entries.
function storeFiles(appData: string): string[] {
  return readdirSync(join(appData, DATA_STORE.dbFolder)).sort();
}

// The first program's log file, which a second start must not start anew.
function logFile(appData: string): string {
  return readFileSync(join(appData, 'logs', 'Kestrova PDV.log'), 'utf8');
}

// The first window out of sight, as a cashier minimizes it to use another program.
async function minimize(app: KestrovaApp): Promise<void> {
  for (const id of await windowsOf(app.pid))
    await new Promise<void>((resolve, reject) =>
      execFile('xdotool', ['windowminimize', '--sync', id], { env: { PATH: process.env.PATH, DISPLAY: inject('display') } }, (err) =>
        err ? reject(err) : resolve(),
      ),
    );
}

async function minimized(app: KestrovaApp): Promise<boolean> {
  const answer = await app.invoke('window|is_minimized');
  if (!answer.ok) throw new Error(answer.failure);
  return answer.value === true;
}

describe('a second start on the same data folder', () => {
  test('brings the first window to the front and ends with exit 0, leaving the first store and window as they were', async ({ app, profile }) => {
    await firstSignIn(app, PASSWORD);
    const filesBefore = storeFiles(profile.appData);
    const logBefore = logFile(profile.appData);
    await minimize(app);
    await app.waitFor(() => minimized(app), { message: 'the first window to be minimized' });

    const second = await startAgain(app);
    expect(second.code, second.output).toBe(0);
    expect(second.output).toContain(SECOND_START.line);
    expect(second.output).toContain(SECOND_START.rang);

    await app.waitFor(async () => !(await minimized(app)), { message: 'the first window back in front' });
    expect(app.output()).toContain(SECOND_START.heard);
    const logAfter = logFile(profile.appData);
    expect(logAfter.startsWith(logBefore), 'the log file was started anew').toBe(true);
    expect(logAfter).toContain(SECOND_START.heard);
    expect(logAfter).not.toContain(SECOND_START.line);
    // The first window still answers, signed in where it was, over the same files.
    expect(await app.location()).toMatch(new RegExp(`${LOGIN_PAGE.landing}$`));
    expect(storeFiles(profile.appData)).toEqual(filesBefore);
  });
});
