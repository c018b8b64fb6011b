// The host double of the running test file. Vitest's setup file installs one
// per test file; a test that needs clean folders or a clean dialog queue
// calls resetHostDouble(). Kept in a global slot so that every import of
// this module, however the runner loads it, sees the same double.
import { setSessionToken } from '../platform/invoke';
import { setTransport } from './transport';
import { createHostDouble, type HostDouble, type HostDoubleOptions } from './host-double';

const SLOT = Symbol.for('kestrova.hostDouble');
type Slot = { [SLOT]?: HostDouble };

export function hostDouble(): HostDouble {
  const current = (globalThis as Slot)[SLOT];
  if (!current) return resetHostDouble();
  return current;
}

// Throws the current double away (its connections and folders) and installs
// a fresh one as the door's transport, signed in: the page's code past the
// login runs with a session, as in the window.
export function resetHostDouble(options?: HostDoubleOptions): HostDouble {
  disposeHostDouble();
  const next = createHostDouble(options);
  (globalThis as Slot)[SLOT] = next;
  setTransport(next.transport);
  setSessionToken(next.session.open());
  return next;
}

// A session on the current double again (after a test signed out).
export function signInHostDouble(): HostDouble {
  const current = hostDouble();
  setSessionToken(current.session.open());
  return current;
}

// The page as the login shows it: no session on either side.
export function signOutHostDouble(): HostDouble {
  const current = hostDouble();
  current.session.close();
  setSessionToken(null);
  return current;
}

export function disposeHostDouble(): void {
  const current = (globalThis as Slot)[SLOT];
  if (!current) return;
  (globalThis as Slot)[SLOT] = undefined;
  setTransport(null);
  setSessionToken(null);
  current.dispose();
}
