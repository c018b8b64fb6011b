// The host double of the running test file. Vitest's setup file installs one
// per test file; a test that needs clean folders or a clean dialog queue
// calls resetHostDouble(). Kept in a global slot so that every import of
// this module, however the runner loads it, sees the same double.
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
// a fresh one as the door's transport.
export function resetHostDouble(options?: HostDoubleOptions): HostDouble {
  disposeHostDouble();
  const next = createHostDouble(options);
  (globalThis as Slot)[SLOT] = next;
  setTransport(next.transport);
  return next;
}

export function disposeHostDouble(): void {
  const current = (globalThis as Slot)[SLOT];
  if (!current) return;
  (globalThis as Slot)[SLOT] = undefined;
  setTransport(null);
  current.dispose();
}
