// The only door to the host. Everything native goes through `invoke`; the
// transport behind it is `__kestrovaIpc`, which the program's web-process
// extension gives the top frame (tests put their Node double in the same
// place). Frames inside the page are refused by the host.
//
// The host's session token rides beside every call ("session" next to
// "cmd"), so the host, not the page, decides what a signed-out page reaches.
// It lives for the tab: the host ends the session at sign-out and when the
// web process dies, and a page loaded again asks it (`session_alive`).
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

// Kept on the global object, so a test that reloads its modules
// (vi.resetModules) still sends the session it signed in with, and in the
// tab's session storage so a reload inside the run keeps it (the host keeps
// the session until sign-out or the web process dies).
const SESSION = Symbol.for('kestrova.session');
const SESSION_STORAGE_KEY = 'kestrova:host-session';
type SessionSlot = { [SESSION]?: string | null };

function tabStorage(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

// Work that must run signed in (the record index and its move, the start's
// background sealing) waits here instead of being refused by the host.
let signInWaiters: Array<() => void> = [];

/** The host's token of the signed-in session, or null to send none. */
export function setSessionToken(token: string | null): void {
  (globalThis as SessionSlot)[SESSION] = token;
  if (token) {
    const waiting = signInWaiters;
    signInWaiters = [];
    for (const resolve of waiting) resolve();
  }
  try {
    if (token) tabStorage()?.setItem(SESSION_STORAGE_KEY, token);
    else tabStorage()?.removeItem(SESSION_STORAGE_KEY);
  } catch {
    // a full or refused storage only loses the token at the next reload
  }
}

// Only a token found is kept in the slot: a read that finds none (the tab's
// storage not answering yet while a document starts) is made again at the
// next call, or one early read would send every later call without the
// session for the rest of the document's life.
function sessionToken(): string | null {
  const slot = globalThis as SessionSlot;
  const held = slot[SESSION];
  if (held) return held;
  let kept: string | null = null;
  try {
    kept = tabStorage()?.getItem(SESSION_STORAGE_KEY) ?? null;
  } catch {
    kept = null;
  }
  if (kept) slot[SESSION] = kept;
  return kept;
}

export function hasSessionToken(): boolean {
  return !!sessionToken();
}

/**
 * Settles once the page holds a session (at once when it does, or when no
 * host is there to ask). A page that never signs in leaves it pending.
 */
export function whenSignedIn(): Promise<void> {
  if (hasSessionToken() || !hasHostBridge()) return Promise.resolve();
  return new Promise((resolve) => signInWaiters.push(resolve));
}

export function hasHostBridge(): boolean {
  return webkitHandler() !== null;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    const session = sessionToken() ?? undefined;
    return (await webkitTransport(cmd, args, session)) as T;
  } catch (err) {
    throw errorText(err);
  }
}
