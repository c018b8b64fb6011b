// Fresh module state for data-store tests whose cases each need a first
// start: new folders, new modules (key, registry, switches), and the new
// door instance pointed at the double.
import { vi } from 'vitest';
import { resetHostDouble } from './host';
import { installFaults, type FaultControl } from './data-faults';
import type { HostDoubleOptions } from './host-double';

export async function freshData(options?: HostDoubleOptions): Promise<{
  data: typeof import('../data');
  faults: FaultControl;
  dirs: ReturnType<typeof resetHostDouble>['dirs'];
}> {
  const double = resetHostDouble(options);
  vi.resetModules();
  const faults = installFaults();
  const data = await import('../data');
  return { data, faults, dirs: double.dirs };
}
