// Standard folders and path helpers answered by the host.
import { invoke } from './invoke';

export type BaseDirectory = 'appData' | 'appLocalData' | 'appLog' | 'temp' | 'download' | 'home';

export const resolveDirectory = (directory: BaseDirectory) => invoke<string>('path|resolve_directory', { directory });
export const appDataDir = () => resolveDirectory('appData');
export const appLocalDataDir = () => resolveDirectory('appLocalData');
export const appLogDir = () => resolveDirectory('appLog');
export const tempDir = () => resolveDirectory('temp');
export const downloadDir = () => resolveDirectory('download');
export const join = (...paths: string[]) => invoke<string>('path|join', { paths });
export const resolve = (...paths: string[]) => invoke<string>('path|resolve', { paths });
export const normalize = (path: string) => invoke<string>('path|normalize', { path });
export const dirname = (path: string) => invoke<string>('path|dirname', { path });
export const extname = (path: string) => invoke<string>('path|extname', { path });
export const basename = (path: string, ext?: string) => invoke<string>('path|basename', ext === undefined ? { path } : { path, ext });
export const isAbsolute = (path: string) => invoke<boolean>('path|is_absolute', { path });
