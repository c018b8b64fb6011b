// Thin file and path operations over the host's bridges, shared by the data
// store, the used-device attachments, backup and diagnostics. Errors are the
// bridge's plain texts ("No such file or directory (os error 2)").
import { fs, path } from '../platform';

export interface AppDirs {
  appDataDir?: string;
  appLocalDataDir?: string;
  appLogDir?: string;
}

interface FileStat {
  size: number;
  mtime: Date | null;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

interface DirEntryInfo {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

async function orUndefined(lookup: () => Promise<string>): Promise<string | undefined> {
  try {
    const dir = await lookup();
    return typeof dir === 'string' && dir ? dir : undefined;
  } catch {
    return undefined;
  }
}

export async function getAppDirs(): Promise<AppDirs> {
  const [appDataDir, appLocalDataDir, appLogDir] = await Promise.all([
    orUndefined(path.appDataDir),
    orUndefined(path.appLocalDataDir),
    orUndefined(path.appLogDir),
  ]);
  const dirs: AppDirs = {};
  if (appDataDir) dirs.appDataDir = appDataDir;
  if (appLocalDataDir) dirs.appLocalDataDir = appLocalDataDir;
  if (appLogDir) dirs.appLogDir = appLogDir;
  return dirs;
}

export function joinPath(...parts: string[]): Promise<string> {
  return path.join(...parts);
}

export async function makeDirs(dir: string): Promise<void> {
  await fs.mkdir(dir, { recursive: true });
}

export async function statOrNull(target: string): Promise<FileStat | null> {
  try {
    const info = await fs.stat(target);
    return {
      size: typeof info.size === 'number' ? info.size : 0,
      mtime: typeof info.mtime === 'number' ? new Date(info.mtime) : null,
      isFile: Boolean(info.isFile),
      isDirectory: Boolean(info.isDirectory),
      isSymlink: Boolean(info.isSymlink),
    };
  } catch {
    return null;
  }
}

export async function pathExists(target: string): Promise<boolean> {
  return (await statOrNull(target)) !== null;
}

export async function readDirEntries(dir: string, _options?: unknown): Promise<DirEntryInfo[]> {
  const entries = await fs.readDir(dir);
  return entries.map((entry) => ({
    name: entry.name,
    isFile: Boolean(entry.isFile),
    isDirectory: Boolean(entry.isDirectory),
    isSymlink: Boolean(entry.isSymlink),
  }));
}

export function readFileBytes(target: string): Promise<Uint8Array> {
  return fs.readFile(target);
}

export async function writeFileBytes(target: string, bytes: Uint8Array): Promise<void> {
  await fs.writeFile(target, bytes);
}

export async function removePath(target: string): Promise<void> {
  try {
    await fs.remove(target, { recursive: true });
  } catch {
    await fs.remove(target);
  }
}

export async function renamePath(from: string, to: string): Promise<void> {
  await fs.rename(from, to);
}
