// Every test file runs against a fresh Node double of the host door (fresh
// temporary folders, no open databases) unless it sets another transport.
//
// Waits default to 10 s instead of 1 s: CTest runs the suites beside the
// real-window tests, and on a loaded machine a render or a SQLite round trip
// that takes a few milliseconds alone can take seconds. A wait still ends as
// soon as what it waits for is there.
import { afterAll, vi } from 'vitest';
import { disposeHostDouble, hostDouble, resetHostDouble, signInHostDouble, signOutHostDouble } from './host';

const WAIT_TIMEOUT_MS = 10_000;

// Testing Library serves the files that run in jsdom; a file in Node does
// not pay for loading it.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/dom');
  configure({ asyncUtilTimeout: WAIT_TIMEOUT_MS });
}
const viWaitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  viWaitFor(callback, typeof options === 'number' ? options : { timeout: WAIT_TIMEOUT_MS, ...options })) as typeof vi.waitFor;

resetHostDouble();
afterAll(() => disposeHostDouble());

export { hostDouble, resetHostDouble, signInHostDouble, signOutHostDouble };
