// Native windows the web view cannot reach over WebDriver (GTK's file and
// print dialogs), found and answered through the X server with xdotool, as
// a user's keyboard would.
import { execFile } from 'node:child_process';
import { inject } from 'vitest';
import { delay } from './processes';

function xdotool(args: string[]): Promise<{ code: number; out: string }> {
  return new Promise((resolve, reject) => {
    execFile(
      'xdotool',
      args,
      { env: { PATH: process.env.PATH, DISPLAY: inject('display') } },
      (err, stdout, stderr) => {
        // `search` exits 1 when nothing matches: an answer, not a failure.
        const code = err ? (typeof err.code === 'number' ? err.code : -1) : 0;
        if (code !== 0 && code !== 1) reject(new Error(`xdotool ${args.join(' ')}: ${err?.message}\n${stderr}`));
        else resolve({ code, out: stdout });
      },
    );
  });
}

/** The visible windows whose title matches `title` (a regular expression, as xdotool reads it). */
export async function windowsNamed(title: string): Promise<string[]> {
  const { out } = await xdotool(['search', '--onlyvisible', '--name', title]);
  return out.split('\n').map((l) => l.trim()).filter(Boolean);
}

export async function windowName(id: string): Promise<string> {
  return (await xdotool(['getwindowname', id])).out.trim();
}

/** Waits for one visible window titled like `title`; answers its id. */
export async function waitForWindow(title: string, timeoutMs = 20000): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = await windowsNamed(title);
    if (found.length > 0) return found[0];
    if (Date.now() > end) {
      const shown = await Promise.all((await windowsNamed('.')).map(windowName));
      throw new Error(`no window titled /${title}/ within ${timeoutMs} ms (shown: ${shown.map((n) => JSON.stringify(n)).join(', ')})`);
    }
    await delay(100);
  }
}

/** Waits until no visible window is titled like `title`. */
export async function waitForNoWindow(title: string, timeoutMs = 10000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while ((await windowsNamed(title)).length > 0) {
    if (Date.now() > end) throw new Error(`a window titled /${title}/ is still open after ${timeoutMs} ms`);
    await delay(100);
  }
}

/** Gives the window the keyboard, as a click on it would. */
export async function focus(id: string): Promise<void> {
  await xdotool(['windowactivate', '--sync', id]);
  await xdotool(['windowfocus', '--sync', id]);
}

/** Presses keys (xdotool names: "ctrl+a", "Return", "Escape") in the focused window. */
export async function press(...keys: string[]): Promise<void> {
  await xdotool(['key', '--clearmodifiers', '--delay', '40', ...keys]);
}

/** Types text in the focused window, character by character. */
export async function typeText(text: string): Promise<void> {
  await xdotool(['type', '--clearmodifiers', '--delay', '15', text]);
}

/** The visible windows of the process `pid` (a window carries its process id when its toolkit sets it, as GTK does). */
export async function windowsOf(pid: number): Promise<string[]> {
  const { out } = await xdotool(['search', '--onlyvisible', '--pid', String(pid)]);
  return out.split('\n').map((l) => l.trim()).filter(Boolean);
}

/**
 * Waits for a visible window of `pid` that is not among `known`; answers its
 * id. For a dialog without a title of its own (GTK's save dialog when the
 * page asks without one).
 */
export async function waitForNewWindowOf(pid: number, known: string[], timeoutMs = 20000): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const fresh = (await windowsOf(pid)).filter((id) => !known.includes(id));
    if (fresh.length > 0) return fresh[0];
    if (Date.now() > end) throw new Error(`no new window of process ${pid} within ${timeoutMs} ms`);
    await delay(100);
  }
}

/** Waits until the window `id` is no longer shown. */
export async function waitForWindowGone(pid: number, id: string, timeoutMs = 10000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while ((await windowsOf(pid)).includes(id)) {
    if (Date.now() > end) throw new Error(`the window ${id} is still shown after ${timeoutMs} ms`);
    await delay(100);
  }
}
