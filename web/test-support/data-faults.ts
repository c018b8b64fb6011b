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

// A whole read of one collection: the host's bulk read of its rows, or the
// page's own select of every value of the table.
const SELECT_ALL_VALUES = 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC';
const isWholeRead: Match = (cmd, args) => cmd === 'sql|load_records' || sqlCall('sql|select', SELECT_ALL_VALUES)(cmd, args);
const tableOf = (args: Args) => String(args.tableKey ?? (Array.isArray(args.values) ? (args.values as unknown[])[0] : ''));

/** How many times each collection was read whole among the calls seen. */
export function wholeReads(faults: Pick<FaultControl, 'calls'>): Record<string, number> {
  const byTable: Record<string, number> = {};
  for (const c of faults.calls) if (isWholeRead(c.cmd, c.args)) byTable[tableOf(c.args)] = (byTable[tableOf(c.args)] ?? 0) + 1;
  return byTable;
}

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
