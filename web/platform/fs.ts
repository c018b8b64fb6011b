// File bridge. Paths are absolute; the host allows only the data, local data
// and temporary folders (and below), plus files the user picked in a native
// dialog during this run. Errors carry the system's message, e.g.
// "No such file or directory (os error 2)".
import { invoke } from './invoke';
import { bytesToBase64, base64ToBytes } from './base64';

interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null; // milliseconds since the epoch
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
}

// How a whole-file write opens its file: append instead of replacing, create
// a missing file (on by default), or insist that it is new.
interface WriteOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
}

interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export const mkdir = (path: string, options: { recursive?: boolean } = {}) => invoke<null>('fs|mkdir', { path, options });
export const stat = (path: string) => invoke<FileInfo>('fs|stat', { path });
export const lstat = (path: string) => invoke<FileInfo>('fs|lstat', { path });
// Names and kinds only, sorted by name: join the folder and the name for a path.
export const readDir = (path: string) => invoke<DirEntry[]>('fs|read_dir', { path });
export const writeTextFile = (path: string, data: string, options: WriteOptions = {}) => invoke<null>('fs|write_text_file', { path, data, options });
export const remove = (path: string, options: { recursive?: boolean } = {}) => invoke<null>('fs|remove', { path, options });
export const copyFile = (fromPath: string, toPath: string) => invoke<null>('fs|copy_file', { fromPath, toPath });
export const rename = (oldPath: string, newPath: string) => invoke<null>('fs|rename', { oldPath, newPath });

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>('fs|read_file', { path }));
}

export function writeFile(path: string, data: Uint8Array, options: WriteOptions = {}): Promise<null> {
  return invoke<null>('fs|write_file', { path, data: bytesToBase64(data), options });
}
