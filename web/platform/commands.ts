// The program's own commands (no source prefix): answered by the host's
// dispatcher without a capability check.
import { invoke } from './invoke';

export const getOrCreateDeviceId = () => invoke<string>('get_or_create_device_id', {});
