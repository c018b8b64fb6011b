// The only door to the host. Everything native goes through `invoke`; the
// transport behind it is `__kestrovaIpc`, which the program's web-process
// extension gives the top frame, and a Node double in tests, chosen in one
// place (`setTransport`). Frames inside the page are refused by the host.
//
// The host's session token rides beside every call ("session" next to
// "cmd"), so the host, not the page, decides what a signed-out page reaches.
// It lives only in this page's memory: a reload starts signed out, as the
// host does.
//
// Errors always reach callers as plain strings: WebKit rejects with an Error
// carrying the host's text, which page code shows (`errorText`) and decides
// on by its code (`errorCode`, errors.ts), never by its words.
import { errorText } from './errors';

export type Transport = (cmd: string, args: Record<string, unknown>, session?: string) => Promise<unknown>;

interface WebKitIpc {
  postMessage(message: string): Promise<unknown>;
}

function webkitHandler(): WebKitIpc | null {
  const w = globalThis as unknown as { __kestrovaIpc?: WebKitIpc };
  return w.__kestrovaIpc ?? null;
}

const webkitTransport: Transport = (cmd, args, session) => {
  const ipc = webkitHandler();
  if (!ipc) return Promise.reject('host bridge unavailable');
  return ipc.postMessage(JSON.stringify(session ? { cmd, args, session } : { cmd, args }));
};

// Kept on the global object for the same reason as the transport.
const SESSION = Symbol.for('kestrova.session');
type SessionSlot = { [SESSION]?: string | null };

/** The host's token of the signed-in session, or null to send none. */
export function setSessionToken(token: string | null): void {
  (globalThis as SessionSlot)[SESSION] = token;
}

export function hasSessionToken(): boolean {
  return !!(globalThis as SessionSlot)[SESSION];
}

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
    const session = (globalThis as SessionSlot)[SESSION] ?? undefined;
    return (await (chosenTransport() ?? webkitTransport)(cmd, args, session)) as T;
  } catch (err) {
    throw errorText(err);
  }
}
