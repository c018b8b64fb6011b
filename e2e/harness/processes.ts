// Child processes of the suite. Every process we start leads its own process
// group, so ending the group also ends what it started (WebKitWebDriver starts
// the program, the program starts WebKit's web and network processes).
import { execFileSync, spawn, type ChildProcess, type SpawnOptions } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';

const liveGroups = new Set<number>();

// A worker that dies between a start and its stop must not leave a program or
// an X server behind: the exit hook is synchronous, so it can only signal.
function endAll(): void {
  for (const group of liveGroups) signalGroup(group, 'SIGKILL');
}
process.on('exit', endAll);
// A runner stopped from outside (a CTest time-out, a closed terminal) ends
// without 'exit' handlers unless it handles the signal.
for (const signal of ['SIGTERM', 'SIGHUP'] as const) {
  process.once(signal, () => {
    endAll();
    process.exit(128 + (signal === 'SIGTERM' ? 15 : 1));
  });
}

function signalGroup(group: number, signal: NodeJS.Signals): boolean {
  try {
    process.kill(-group, signal);
    return true;
  } catch {
    return false;
  }
}

export function isAlive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // A zombie has ended; it only waits for its parent to collect it.
    return statFields(stat).state !== 'Z';
  } catch {
    return false;
  }
}

function statFields(stat: string): { state: string; ppid: number; pgrp: number; comm: string } {
  // The command name may hold spaces and parentheses: split after the last ')'.
  const close = stat.lastIndexOf(')');
  const comm = stat.slice(stat.indexOf('(') + 1, close);
  const rest = stat.slice(close + 2).split(' ');
  return { state: rest[0], ppid: Number(rest[1]), pgrp: Number(rest[2]), comm };
}

// Processes whose parent is `pid`, read from /proc (the driver does not tell
// us the pid of the program it started).
export function childrenOf(pid: number): { pid: number; comm: string }[] {
  const found: { pid: number; comm: string }[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const f = statFields(readFileSync(`/proc/${entry}/stat`, 'utf8'));
      if (f.ppid === pid && f.state !== 'Z') found.push({ pid: Number(entry), comm: f.comm });
    } catch {
      // the process ended while we looked
    }
  }
  return found;
}

/** `root` and every process below it, whatever the depth, with their names. */
export function processTree(root: number): { pid: number; comm: string }[] {
  const parents = new Map<number, { ppid: number; comm: string }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const f = statFields(readFileSync(`/proc/${entry}/stat`, 'utf8'));
      if (f.state !== 'Z') parents.set(Number(entry), { ppid: f.ppid, comm: f.comm });
    } catch {
      // the process ended while we looked
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, p] of parents) if (p.ppid === tree[i]) tree.push(pid);
  return tree.map((pid) => ({ pid, comm: parents.get(pid)?.comm ?? '?' }));
}

/** The names of a process's threads (the kernel keeps 15 characters of each). */
export function threadNames(pid: number): string[] {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((tid) => {
      try {
        return [readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim()];
      } catch {
        return [];
      }
    });
  } catch {
    return [];
  }
}

export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function waitForExit(pid: number, timeoutMs: number): Promise<boolean> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (!isAlive(pid)) return true;
    await delay(50);
  }
  return !isAlive(pid);
}

export interface Started {
  child: ChildProcess;
  pid: number;
  output(): string;
  stop(): Promise<void>;
}

// Starts `command` as the leader of a new process group and keeps the last
// lines of its output for failure messages.
export function start(command: string, args: string[], options: SpawnOptions & { keepOutput?: boolean } = {}): Started {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options, detached: true });
  if (child.pid === undefined) throw new Error(`could not start ${command}`);
  const pid = child.pid;
  liveGroups.add(pid);
  let log = '';
  const keep = (chunk: Buffer) => {
    log = (log + chunk.toString()).slice(-8000);
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  let exited = false;
  child.once('exit', () => {
    exited = true;
  });
  return {
    child,
    pid,
    output: () => log,
    async stop() {
      if (!exited) signalGroup(pid, 'SIGTERM');
      const end = Date.now() + 5000;
      while (!exited && Date.now() < end) await delay(25);
      // The leader may be gone while members of its group live on.
      signalGroup(pid, 'SIGKILL');
      liveGroups.delete(pid);
    },
  };
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

let clockTicks = 0;

// When the process started, in epoch milliseconds (to the kernel's tick, 10 ms).
export function processStartMs(pid: number): number {
  if (!clockTicks) clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptimeSeconds = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptimeSeconds - startTicks / clockTicks) * 1000;
}
