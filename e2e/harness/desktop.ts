// The suite's desktop: one Xvfb screen with a window manager (without one a
// maximize request changes nothing, so the window test could not fail) and a
// private session bus (without one GLib would auto-launch a bus nobody ends).
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Readable } from 'node:stream';
import { delay, start, type Started } from './processes';

export const SCREEN = { width: 1600, height: 1000 } as const;

export interface Desktop {
  display: string;
  busAddress: string;
  stop(): Promise<void>;
}

function firstLine(stream: Readable, what: string, timeoutMs: number): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start within ${timeoutMs} ms`)), timeoutMs);
    stream.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      const nl = text.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, nl).trim());
      }
    });
  });
}

export async function startDesktop(): Promise<Desktop> {
  const root = mkdtempSync(join(tmpdir(), 'kestrova-e2e-desktop-'));
  const started: Started[] = [];
  const stop = async () => {
    for (const p of started.reverse()) await p.stop();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    // -displayfd lets the server pick a free display, so parallel runs never collide.
    const xvfb = start(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'pipe', 'pipe', 'pipe'] },
    );
    started.push(xvfb);
    const display = ':' + (await firstLine(xvfb.child.stdio[3] as Readable, 'Xvfb', 15000));

    const bus = start(
      'dbus-daemon',
      ['--session', '--nofork', '--print-address=3', `--address=unix:path=${join(root, 'bus')}`],
      { stdio: ['ignore', 'pipe', 'pipe', 'pipe'] },
    );
    started.push(bus);
    const busAddress = await firstLine(bus.child.stdio[3] as Readable, 'dbus-daemon', 15000);

    const home = join(root, 'home');
    mkdirSync(home);
    const ready = join(root, 'wm-ready');
    const wm = start('openbox', ['--sm-disable', '--startup', `touch ${ready}`], {
      env: { PATH: process.env.PATH, HOME: home, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress },
    });
    started.push(wm);
    const end = Date.now() + 15000;
    while (!existsSync(ready)) {
      if (Date.now() > end) throw new Error(`openbox did not start:\n${wm.output()}`);
      await delay(50);
    }
    return { display, busAddress, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
