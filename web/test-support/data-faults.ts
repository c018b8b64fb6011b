// Fault and timing injection for the data store's tests, layered over the
// current host double's transport: make chosen bridge calls fail with a given
// text, or hold them until the test releases them.
import type { Transport } from '../platform/invoke';
import { setTransport as setDoorTransport } from './transport';
import { hostDouble } from './host';

type Args = Record<string, unknown>;
type Match = (cmd: string, args: Args) => boolean;

export interface FaultControl {
  transport: Transport;
  calls: Array<{ cmd: string; args: Args }>;
  // The next `times` matching calls (all when absent) fail with `error`.
  fail(match: Match, error: string, times?: number): void;
  // Matching calls wait until `release()`; answers a promise that resolves
  // when the first of them arrived.
  hold(match: Match): { arrived: Promise<void>; release(): void };
  clear(): void;
}

export const sqlCall =
  (cmd: 'sql|load' | 'sql|execute' | 'sql|select' | 'sql|close', query?: string | RegExp): Match =>
  (c, args) =>
    c === cmd &&
    (query === undefined || (typeof query === 'string' ? args.query === query : typeof args.query === 'string' && query.test(args.query)));

export const fsCall =
  (cmd: string, pathPart?: string): Match =>
  (c, args) =>
    c === cmd && (pathPart === undefined || String(args.path ?? '').includes(pathPart));

export function faultyTransport(base: () => Transport): FaultControl {
  const faults: Array<{ match: Match; error: string; left: number }> = [];
  const holds: Array<{ match: Match; gate: Promise<void>; arrive: () => void }> = [];
  const calls: FaultControl['calls'] = [];
  const transport: Transport = async (cmd, args, session) => {
    calls.push({ cmd, args });
    const hold = holds.find((h) => h.match(cmd, args));
    if (hold) {
      hold.arrive();
      await hold.gate;
    }
    const fault = faults.find((f) => f.left > 0 && f.match(cmd, args));
    if (fault) {
      fault.left -= 1;
      throw fault.error;
    }
    return base()(cmd, args, session);
  };
  return {
    transport,
    calls,
    fail(match, error, times = Number.POSITIVE_INFINITY) {
      faults.push({ match, error, left: times });
    },
    hold(match) {
      let release!: () => void;
      let arrive!: () => void;
      const gate = new Promise<void>((resolve) => (release = resolve));
      const arrived = new Promise<void>((resolve) => (arrive = resolve));
      const entry = { match, gate, arrive };
      holds.push(entry);
      return {
        arrived,
        release() {
          const at = holds.indexOf(entry);
          if (at >= 0) holds.splice(at, 1);
          release();
        },
      };
    },
    clear() {
      faults.length = 0;
      calls.length = 0;
    },
  };
}

// Wraps the running double for the rest of the test file (or until
// resetHostDouble installs a new one).
export function installFaults(setTransport: (t: Transport | null) => void = setDoorTransport): FaultControl {
  const control = faultyTransport(() => hostDouble().transport);
  setTransport(control.transport);
  return control;
}
