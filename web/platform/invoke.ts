// The only door to the host. Everything native goes through `invoke`; the
// transport behind it is `__kestrovaIpc`, which the program's web-process
// extension gives the top frame, and a Node double in tests, chosen in one
// place (`setTransport`). Frames inside the page are refused by the host.
//
// Errors always reach callers as plain strings: WebKit rejects with an Error
// carrying the host's text, which page code shows (`errorText`) and decides
// on by its code (`errorCode`, errors.ts), never by its words.
import { errorText } from './errors';

export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

interface WebKitIpc {
  postMessage(message: string): Promise<unknown>;
}

function webkitHandler(): WebKitIpc | null {
  const w = globalThis as unknown as { __kestrovaIpc?: WebKitIpc };
  return w.__kestrovaIpc ?? null;
}

const webkitTransport: Transport = (cmd, args) => {
  const ipc = webkitHandler();
  if (!ipc) return Promise.reject('host bridge unavailable');
  return ipc.postMessage(JSON.stringify({ cmd, args }));
};

// Kept on the global object rather than in this module, so a test that
// reloads its modules (vi.resetModules) still reaches the double it chose.
const TRANSPORT = Symbol.for('kestrova.transport');
type TransportSlot = { [TRANSPORT]?: Transport | null };

function chosenTransport(): Transport | null {
  return (globalThis as TransportSlot)[TRANSPORT] ?? null;
}

export function setTransport(next: Transport | null): void {
  (globalThis as TransportSlot)[TRANSPORT] = next;
}

export function hasHostBridge(): boolean {
  return chosenTransport() !== null || webkitHandler() !== null;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await (chosenTransport() ?? webkitTransport)(cmd, args)) as T;
  } catch (err) {
    throw errorText(err);
  }
}
