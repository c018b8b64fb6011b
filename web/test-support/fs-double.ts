// The file bridge over real folders, with the host's scope rule: a path is
// made absolute, normalised and resolved through symlinks (the deepest
// existing part when the rest does not exist), then must lie, by whole path
// components, in one of the scope folders or a path picked in a dialog.
//
// Calls that act on the entry itself (lstat, remove, rename) resolve only its
// folder, so a link is seen, removed or moved as a link. Every other call
// works on the resolved path, never on the text given, so "link/.." cannot
// walk out of the scope behind the check's back.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { type Args, HostFailure, invalidArgsText, optionFlag, optionalUnsigned, requireKey, stringArg, typeReason } from './args';
import { OsError } from './os-error';

export const FORBIDDEN_PATH_PREFIX = 'forbidden path: ';
export const SAME_FILE_TEXT = 'source and destination are the same file';

const MAX_LINKS = 40;

export function resolveReal(input: string): string {
  let done = '/';
  const rest = nodePath.resolve(input).split('/').filter(Boolean);
  let links = 0;
  while (rest.length > 0) {
    const comp = rest.shift()!;
    if (comp === '.') continue;
    if (comp === '..') {
      done = nodePath.dirname(done);
      continue;
    }
    const next = nodePath.join(done, comp);
    let st: nodeFs.Stats;
    try {
      st = nodeFs.lstatSync(next);
    } catch {
      return nodePath.resolve(next, ...rest);
    }
    if (st.isSymbolicLink()) {
      if (++links > MAX_LINKS) throw new OsError('ELOOP');
      const target = nodeFs.readlinkSync(next);
      if (target.startsWith('/')) done = '/';
      rest.unshift(...target.split('/').filter(Boolean));
      continue;
    }
    done = next;
  }
  return done;
}

// The entry itself, its folder resolved.
function resolveNoFollow(input: string): string {
  const abs = nodePath.resolve(input);
  if (abs === '/') return abs;
  return nodePath.join(resolveReal(nodePath.dirname(abs)), nodePath.basename(abs));
}

function within(path: string, root: string): boolean {
  return path === root || path.startsWith(root.endsWith('/') ? root : root + '/');
}

function isDirectory(path: string): boolean {
  try {
    return nodeFs.statSync(path).isDirectory();
  } catch {
    return false;
  }
}

export interface FileScope {
  roots: string[];
  // Exact files or folders (a trailing "/**": all below) refused before the roots are asked.
  denied?: string[];
  // A picked file opens itself, a picked folder also what lies below it.
  picked: Set<string>;
}

export function isInScope(real: string, scope: FileScope): boolean {
  for (const d of scope.denied ?? []) {
    const below = d.endsWith('/**');
    const base = below ? d.slice(0, -3) : d;
    let resolved: string;
    try {
      resolved = resolveReal(base);
    } catch {
      continue; // nothing there to protect yet
    }
    if (real === resolved || (below && within(real, resolved))) return false;
  }
  if (scope.roots.some((r) => within(real, r))) return true;
  for (const p of scope.picked) {
    const base = resolveReal(p);
    if (real === base || (within(real, base) && isDirectory(base))) return true;
  }
  return false;
}

export function checked(scope: FileScope, given: string, follow = true): string {
  const forbidden = () => new HostFailure(FORBIDDEN_PATH_PREFIX + given);
  if (given === '' || given.includes('\0')) throw forbidden();
  let real: string;
  try {
    real = follow ? resolveReal(given) : resolveNoFollow(given);
  } catch {
    throw forbidden();
  }
  if (!isInScope(real, scope)) throw forbidden();
  return real;
}

function timeMs(ms: number): number | null {
  return ms > 0 ? Math.floor(ms) : null;
}

function fileInfo(st: nodeFs.Stats) {
  return {
    isFile: st.isFile(),
    isDirectory: st.isDirectory(),
    isSymlink: st.isSymbolicLink(),
    size: st.size,
    mtime: timeMs(st.mtimeMs),
    atime: timeMs(st.atimeMs),
    birthtime: timeMs(st.birthtimeMs),
    readonly: (st.mode & 0o222) === 0,
  };
}

// Links are not followed: a folder's size is what it holds itself.
function treeSize(path: string): number {
  const st = nodeFs.lstatSync(path);
  if (st.isFile()) return st.size;
  if (!st.isDirectory()) return 0;
  let total = 0;
  for (const name of nodeFs.readdirSync(path)) total += treeSize(nodePath.join(path, name));
  return total;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function decodeBase64(cmd: string, args: Args): Buffer {
  const data = requireKey(cmd, args, 'data');
  if (typeof data !== 'string') throw new HostFailure(invalidArgsText(cmd, 'data', typeReason(data, 'a base64 string')));
  if (!BASE64.test(data)) throw new HostFailure(invalidArgsText(cmd, 'data', 'invalid base64'));
  return Buffer.from(data, 'base64');
}

// append, create (default on) and createNew, as the host opens the file.
function writeBytes(cmd: string, args: Args, path: string, bytes: Buffer): null {
  const append = optionFlag(cmd, args, 'append') ?? false;
  const create = optionFlag(cmd, args, 'create') ?? true;
  const createNew = optionFlag(cmd, args, 'createNew') ?? false;
  let flags = nodeFs.constants.O_WRONLY | (append ? nodeFs.constants.O_APPEND : nodeFs.constants.O_TRUNC);
  if (create) flags |= nodeFs.constants.O_CREAT;
  if (createNew) flags |= nodeFs.constants.O_CREAT | nodeFs.constants.O_EXCL;
  const fd = nodeFs.openSync(path, flags, 0o666);
  try {
    nodeFs.writeSync(fd, bytes);
  } finally {
    nodeFs.closeSync(fd);
  }
  return null;
}

function copyFile(from: string, to: string): null {
  const src = nodeFs.statSync(from);
  if (src.isDirectory()) throw new OsError('EISDIR');
  try {
    const dst = nodeFs.statSync(to);
    // Truncating the destination first would empty a file copied onto itself.
    if (dst.dev === src.dev && dst.ino === src.ino) throw new HostFailure(SAME_FILE_TEXT);
  } catch (err) {
    if (err instanceof HostFailure) throw err;
  }
  nodeFs.copyFileSync(from, to);
  return null;
}

export function fsCall(scope: FileScope, cmd: string, args: Args): unknown {
  const path = () => stringArg(cmd, args, 'path');
  switch (cmd) {
    case 'fs|mkdir': {
      const p = checked(scope, path());
      nodeFs.mkdirSync(p, { recursive: optionFlag(cmd, args, 'recursive') ?? false });
      return null;
    }
    case 'fs|stat':
      return fileInfo(nodeFs.statSync(checked(scope, path())));
    case 'fs|lstat':
      return fileInfo(nodeFs.lstatSync(checked(scope, path(), false)));
    case 'fs|exists':
      return nodeFs.existsSync(checked(scope, path()));
    case 'fs|size': {
      const p = checked(scope, path());
      return nodeFs.statSync(p).isDirectory() ? treeSize(p) : nodeFs.statSync(p).size;
    }
    case 'fs|read_dir': {
      const p = checked(scope, path());
      return nodeFs
        .readdirSync(p, { withFileTypes: true })
        .map((e) => ({ name: e.name, isFile: e.isFile(), isDirectory: e.isDirectory(), isSymlink: e.isSymbolicLink() }))
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    }
    case 'fs|read_file':
      return nodeFs.readFileSync(checked(scope, path())).toString('base64');
    case 'fs|read_text_file':
      // Bytes that are not UTF-8 read as U+FFFD, as the host decodes them.
      return new TextDecoder('utf-8').decode(nodeFs.readFileSync(checked(scope, path())));
    case 'fs|write_file': {
      const p = checked(scope, path());
      return writeBytes(cmd, args, p, decodeBase64(cmd, args));
    }
    case 'fs|write_text_file': {
      const p = checked(scope, path());
      return writeBytes(cmd, args, p, Buffer.from(stringArg(cmd, args, 'data'), 'utf8'));
    }
    case 'fs|remove': {
      const p = checked(scope, path(), false);
      const st = nodeFs.lstatSync(p);
      if (!st.isDirectory()) nodeFs.unlinkSync(p);
      else if (optionFlag(cmd, args, 'recursive')) nodeFs.rmSync(p, { recursive: true });
      else nodeFs.rmdirSync(p);
      return null;
    }
    case 'fs|copy_file': {
      const from = checked(scope, stringArg(cmd, args, 'fromPath'));
      const to = checked(scope, stringArg(cmd, args, 'toPath'));
      return copyFile(from, to);
    }
    case 'fs|rename': {
      const from = checked(scope, stringArg(cmd, args, 'oldPath'), false);
      const to = checked(scope, stringArg(cmd, args, 'newPath'), false);
      nodeFs.renameSync(from, to);
      return null;
    }
    case 'fs|truncate': {
      const p = checked(scope, path());
      nodeFs.truncateSync(p, optionalUnsigned(cmd, args, 'len') ?? 0);
      return null;
    }
    default:
      return undefined;
  }
}

export const FS_COMMANDS = [
  'fs|mkdir',
  'fs|stat',
  'fs|lstat',
  'fs|exists',
  'fs|size',
  'fs|read_dir',
  'fs|read_file',
  'fs|read_text_file',
  'fs|write_file',
  'fs|write_text_file',
  'fs|remove',
  'fs|copy_file',
  'fs|rename',
  'fs|truncate',
];
