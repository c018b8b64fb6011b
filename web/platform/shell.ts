// Opens a web, mail or telephone address (or a preview copy of a used-device
// attachment) with the system's default handler. Nothing else is run.
import { invoke } from './invoke';

export const openWithDefault = (path: string) => invoke<null>('shell|open', { path });
