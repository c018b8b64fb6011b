// A cupsd of the suite's own and the thermal printer behind it. The cupsd
// listens on a socket file in a fresh folder and holds one raw queue, the
// server's default, whose device is a loopback listener of the test: the
// bytes a network thermal printer on port 9100 would receive, the listener
// receives, one connection per job. A profile started with `cupsEnv()` sees
// only this cupsd, never the machine's own (nor /etc/cups).
//
// Needs root (cupsd drops to lp itself) and the cups package.
import { execFile } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { delay, start, type Started } from './processes';

export const CUPS_QUEUE = 'kestrova-e2e-termica';

/** The loopback thermal printer: each connection's bytes are one job. */
export class LoopbackPrinter {
  private readonly jobs: Buffer[] = [];
  private readonly arrivals: number[] = [];
  private readonly waiters: (() => void)[] = [];

  private constructor(
    private readonly server: net.Server,
    readonly port: number,
  ) {}

  static listen(): Promise<LoopbackPrinter> {
    return new Promise((resolve, reject) => {
      const server = net.createServer();
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const address = server.address();
        const printer = new LoopbackPrinter(server, typeof address === 'object' && address ? address.port : 0);
        server.on('connection', (socket) => printer.take(socket));
        resolve(printer);
      });
    });
  }

  private take(socket: net.Socket): void {
    const chunks: Buffer[] = [];
    socket.on('data', (chunk: Buffer) => chunks.push(chunk));
    socket.on('error', () => socket.destroy());
    socket.on('close', () => {
      this.jobs.push(Buffer.concat(chunks));
      this.arrivals.push(Date.now());
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  /** Every job received so far, in arrival order. */
  received(): Buffer[] {
    return [...this.jobs];
  }

  /** When each job's connection closed (its last byte), epoch ms. */
  arrivalTimes(): number[] {
    return [...this.arrivals];
  }

  /** Waits until at least `count` jobs have arrived; answers them all. */
  async waitForJobs(count: number, timeoutMs = 30000): Promise<Buffer[]> {
    const end = Date.now() + timeoutMs;
    while (this.jobs.length < count) {
      const left = end - Date.now();
      if (left <= 0) throw new Error(`the thermal printer received ${this.jobs.length} of ${count} job(s) in ${timeoutMs} ms`);
      await Promise.race([new Promise<void>((wake) => this.waiters.push(wake)), delay(left)]);
    }
    return this.received();
  }

  close(): Promise<void> {
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

export interface PrivateCups {
  /** The socket file clients reach the cupsd at (CUPS_SERVER). */
  readonly server: string;
  readonly queue: string;
  readonly printer: LoopbackPrinter;
  /** What a program that must use this cupsd needs in its environment. */
  env(): Record<string, string>;
  errorLog(): string;
  stop(): Promise<void>;
}

function run(command: string, args: string[], env: Record<string, string>): Promise<void> {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env: { PATH: process.env.PATH ?? '/usr/bin:/bin', ...env } }, (err, stdout, stderr) =>
      err ? reject(new Error(`${command} ${args.join(' ')}: ${err.message}\n${stdout}${stderr}`)) : resolve(),
    );
  });
}

function connects(socketPath: string): Promise<boolean> {
  return new Promise((resolve) => {
    const s = net.connect(socketPath);
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

export async function startPrivateCups(): Promise<PrivateCups> {
  const dir = mkdtempSync(join(tmpdir(), 'kestrova-e2e-cups-'));
  // cupsd's filters and backends run as lp and must reach the spool.
  chmodSync(dir, 0o755);
  for (const sub of ['spool/tmp', 'cache', 'state', 'home']) mkdirSync(join(dir, sub), { recursive: true });
  const server = join(dir, 'cups.sock');
  writeFileSync(
    join(dir, 'cupsd.conf'),
    [
      `Listen ${server}`,
      'LogLevel warn',
      'Browsing Off',
      'WebInterface No',
      'DefaultAuthType None',
      '<Location />',
      '  Order allow,deny',
      '  Allow all',
      '</Location>',
      '<Policy default>',
      '  <Limit All>',
      '    Order deny,allow',
      '  </Limit>',
      '</Policy>',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(dir, 'cups-files.conf'),
    [
      'User lp',
      'Group lp',
      'SystemGroup root',
      `ServerRoot ${dir}`,
      `RequestRoot ${dir}/spool`,
      `TempDir ${dir}/spool/tmp`,
      `CacheDir ${dir}/cache`,
      `StateDir ${dir}/state`,
      `ErrorLog ${dir}/error_log`,
      `AccessLog ${dir}/access_log`,
      `PageLog ${dir}/page_log`,
      `Printcap ${dir}/printcap`,
      '',
    ].join('\n'),
  );
  const env = { CUPS_SERVER: server, CUPS_SERVERROOT: dir };
  const errorLog = () => {
    try {
      return readFileSync(join(dir, 'error_log'), 'utf8');
    } catch {
      return '';
    }
  };

  const printer = await LoopbackPrinter.listen();
  let cupsd: Started | null = null;
  const stop = async () => {
    await cupsd?.stop();
    await printer.close();
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    cupsd = start('cupsd', ['-f', '-c', join(dir, 'cupsd.conf'), '-s', join(dir, 'cups-files.conf')], {
      env: { PATH: process.env.PATH, ...env, HOME: join(dir, 'home') },
    });
    const end = Date.now() + 15000;
    while (!(await connects(server))) {
      if (cupsd.child.exitCode !== null || Date.now() > end) {
        throw new Error(`the private cupsd did not start:\n${cupsd.output()}\n${errorLog()}`);
      }
      await delay(50);
    }
    const client = { ...env, HOME: join(dir, 'home') };
    await run('lpadmin', ['-p', CUPS_QUEUE, '-E', '-v', `socket://127.0.0.1:${printer.port}`, '-m', 'raw'], client);
    // The server's default: what a shop's one thermal printer usually is.
    await run('lpadmin', ['-d', CUPS_QUEUE], client);
  } catch (err) {
    await stop();
    throw err;
  }
  return { server, queue: CUPS_QUEUE, printer, env: () => ({ ...env }), errorLog, stop };
}

/**
 * A private cupsd for the tests of one file: started before the first of
 * them, stopped after the last. Call it at the top of the file; what it
 * answers reads the running cupsd.
 */
export function privateCupsForFile(): PrivateCups {
  let started: PrivateCups | null = null;
  beforeAll(async () => {
    started = await startPrivateCups();
  });
  afterAll(async () => {
    await started?.stop();
  });
  const running = (): PrivateCups => {
    if (!started) throw new Error('the private cupsd is not running (used outside the tests of its file?)');
    return started;
  };
  return {
    get server() {
      return running().server;
    },
    get queue() {
      return running().queue;
    },
    get printer() {
      return running().printer;
    },
    env: () => running().env(),
    errorLog: () => running().errorLog(),
    stop: () => running().stop(),
  };
}
