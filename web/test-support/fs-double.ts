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
import { type Args, HostFailure, optionFlag, requireKey, stringArg, invalidArgsText } from './args';
import { OsError } from './os-error';

export const FORBIDDEN_PATH_PREFIX = 'forbidden path: ';
export const INVALID_BASE64_TEXT = 'invalid base64 data';
export const INVALID_UTF8_TEXT = 'stream did not contain valid UTF-8';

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

export interface FileScope {
  roots: string[];
  picked: Set<string>;
}

export function isInScope(real: string, scope: FileScope): boolean {
  if (scope.roots.some((r) => within(real, r))) return true;
  for (const p of scope.picked) {
    if (within(real, resolveReal(p))) return true;
  }
  return false;
}

function checked(scope: FileScope, given: string, follow = true): string {
  const real = follow ? resolveReal(given) : resolveNoFollow(given);
  if (!isInScope(real, scope)) throw new HostFailure(FORBIDDEN_PATH_PREFIX + given);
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
  if (typeof data !== 'string') throw new HostFailure(invalidArgsText(cmd, 'data', 'string', data));
  if (!BASE64.test(data)) throw new HostFailure(INVALID_BASE64_TEXT);
  return Buffer.from(data, 'base64');
}

function writeBytes(path: string, bytes: Buffer, append: boolean): null {
  if (append) nodeFs.appendFileSync(path, bytes);
  else nodeFs.writeFileSync(path, bytes);
  return null;
}

export function fsCall(scope: FileScope, cmd: string, args: Args): unknown {
  const path = () => stringArg(cmd, args, 'path');
  switch (cmd) {
    case 'fs|mkdir': {
      const p = checked(scope, path());
      nodeFs.mkdirSync(p, { recursive: optionFlag(cmd, args, 'recursive') });
      return null;
    }
    case 'fs|stat':
      return fileInfo(nodeFs.statSync(checked(scope, path())));
    case 'fs|lstat':
      return fileInfo(nodeFs.lstatSync(checked(scope, path(), false)));
    case 'fs|exists': {
      const p = checked(scope, path());
      return nodeFs.existsSync(p);
    }
    case 'fs|size':
      return treeSize(checked(scope, path()));
    case 'fs|read_dir': {
      const p = checked(scope, path());
      return nodeFs
        .readdirSync(p, { withFileTypes: true })
        .map((e) => ({ name: e.name, isFile: e.isFile(), isDirectory: e.isDirectory(), isSymlink: e.isSymbolicLink() }))
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    }
    case 'fs|read_file':
      return nodeFs.readFileSync(checked(scope, path())).toString('base64');
    case 'fs|read_text_file': {
      const bytes = nodeFs.readFileSync(checked(scope, path()));
      try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch {
        throw new HostFailure(INVALID_UTF8_TEXT);
      }
    }
    case 'fs|write_file': {
      const p = checked(scope, path());
      return writeBytes(p, decodeBase64(cmd, args), optionFlag(cmd, args, 'append'));
    }
    case 'fs|write_text_file': {
      const p = checked(scope, path());
      const data = stringArg(cmd, args, 'data');
      return writeBytes(p, Buffer.from(data, 'utf8'), optionFlag(cmd, args, 'append'));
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
      nodeFs.copyFileSync(from, to);
      return null;
    }
    case 'fs|rename': {
      const from = checked(scope, stringArg(cmd, args, 'oldPath'), false);
      const to = checked(scope, stringArg(cmd, args, 'newPath'), false);
      nodeFs.renameSync(from, to);
      return null;
    }
    case 'fs|truncate': {
      const p = checked(scope, path());
      const len = args.len ?? 0;
      if (typeof len !== 'number' || !Number.isInteger(len) || len < 0)
        throw new HostFailure(invalidArgsText(cmd, 'len', 'number', len));
      nodeFs.truncateSync(p, len);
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
