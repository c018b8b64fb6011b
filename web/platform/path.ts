// Standard folders and path helpers answered by the host.
import { invoke } from './invoke';

type BaseDirectory = 'appData' | 'appLocalData' | 'appLog' | 'temp' | 'download' | 'home';

const resolveDirectory = (directory: BaseDirectory) => invoke<string>('path|resolve_directory', { directory });
export const appDataDir = () => resolveDirectory('appData');
export const appLocalDataDir = () => resolveDirectory('appLocalData');
export const appLogDir = () => resolveDirectory('appLog');
export const tempDir = () => resolveDirectory('temp');
export const join = (...paths: string[]) => invoke<string>('path|join', { paths });
