// Every test file runs against a fresh Node double of the host door (fresh
// temporary folders, no open databases) unless it sets another transport.
import { afterAll } from 'vitest';
import { disposeHostDouble, hostDouble, resetHostDouble } from './host';

resetHostDouble();
afterAll(() => disposeHostDouble());

export { hostDouble, resetHostDouble };
