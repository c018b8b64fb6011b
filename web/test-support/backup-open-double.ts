// The host's reading and restore of a picked backup file (src/backup/
// document.cpp `open_document`, `stamped_rows`, `held_zip_member`,
// `held_data_url`; src/backup/archive.cpp's readers) over the SQL double:
// `backup|open` checks the file without trusting it (caps, sizes, CRC-32),
// parses it as JSON.parse does, hashes it as the page hashes it, keeps the
// collections' items and answers a view; `backup|restore_held` stamps and
// writes the held items in one transaction; `backup|put_attachment` hands
// out one attachment; `backup|drop` forgets the file. The canonical text is
// JSON.stringify(JSON.parse(text)) by definition here, which is what the
// host's reader is held to.
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import * as zlib from 'node:zlib';
import { type Args, HostFailure, invalidArgsText, stringArg, typeReason, unsignedArg } from './args';
import { checked, type FileScope } from './fs-double';
import { readDataKey, type SqlDouble } from './sql-double';

export const NO_HELD_DOCUMENT_TEXT = 'no opened backup document with this token';
export const NO_PICKED_FILE_TEXT = 'no picked backup file with this token';
const MAX_DEPTH = 512;
const BYTE_ORDER_MARK = Buffer.from([0xef, 0xbb, 0xbf]);
const LOCAL_BUCKET = '__local__';

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

interface Refusal {
  kind: string;
  member: string;
}
class Refused extends Error {
  constructor(
    readonly kind: string,
    readonly member = '',
  ) {
    super(kind);
  }
}

interface ZipEntry {
  name: string;
  method: number;
  crc: number;
  compressed: number;
  size: number;
  localOffset: number;
}

interface Held {
  items: Map<string, string[]>;
  files: unknown[];
  zip: Buffer | null;
  entries: Map<string, ZipEntry>;
}

// ---- containers, read as the host reads them ----

/** Raw deflate into at most `cap` bytes; answers the output and the input it used. */
function inflateBounded(input: Buffer, cap: number, tooLarge: string): { out: Buffer; used: number } {
  try {
    const { buffer, engine } = zlib.inflateRawSync(input, { maxOutputLength: Math.max(1, cap), info: true }) as unknown as {
      buffer: Buffer;
      engine: { bytesWritten: number };
    };
    if (buffer.length > cap) throw new Refused(tooLarge);
    return { out: buffer, used: engine.bytesWritten };
  } catch (err) {
    if (err instanceof Refused) throw err;
    const code = (err as { code?: string }).code;
    if (code === 'ERR_BUFFER_TOO_LARGE') throw new Refused(tooLarge);
    if (code === 'Z_BUF_ERROR') throw new Refused('truncated');
    throw new Refused('damaged');
  }
}

function gunzip(file: Buffer, cap: number): Buffer {
  if (file.length >= 2 && (file[0] !== 0x1f || file[1] !== 0x8b)) throw new Refused('not-gzip');
  if (file.length < 18) throw new Refused('truncated');
  if (file[2] !== 8) throw new Refused('not-gzip');
  const flags = file[3];
  let at = 10;
  const pastZero = () => {
    const nul = file.indexOf(0, at);
    if (nul < 0) throw new Refused('truncated');
    at = nul + 1;
  };
  if (flags & 0x04) {
    if (at + 2 > file.length) throw new Refused('truncated');
    at += 2 + file.readUInt16LE(at);
  }
  if (flags & 0x08) pastZero();
  if (flags & 0x10) pastZero();
  if (flags & 0x02) at += 2;
  if (at > file.length) throw new Refused('truncated');
  const { out, used } = inflateBounded(file.subarray(at), cap, 'too-large');
  const rest = file.length - at - used;
  if (rest < 8) throw new Refused('truncated');
  if (rest > 8) throw new Refused('damaged');
  if (file.readUInt32LE(file.length - 8) !== zlib.crc32(out)) throw new Refused('crc');
  if (file.readUInt32LE(file.length - 4) !== out.length % 0x100000000) throw new Refused('size');
  return out;
}

function zipIndex(file: Buffer): Map<string, ZipEntry> {
  let eocd = -1;
  if (file.length >= 22) {
    const lowest = Math.max(0, file.length - 22 - 65535);
    for (let i = file.length - 22; i >= lowest; i -= 1) {
      if (file.readUInt32LE(i) === 0x06054b50) {
        eocd = i;
        break;
      }
    }
  }
  if (eocd < 0) throw new Refused('not-zip');
  const count = file.readUInt16LE(eocd + 10);
  let at = file.readUInt32LE(eocd + 16);
  const entries = new Map<string, ZipEntry>();
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > file.length || file.readUInt32LE(at) !== 0x02014b50) throw new Refused('bad-zip');
    const nameLength = file.readUInt16LE(at + 28);
    const extra = file.readUInt16LE(at + 30);
    const comment = file.readUInt16LE(at + 32);
    const name = new TextDecoder().decode(file.subarray(at + 46, Math.min(at + 46 + nameLength, file.length)));
    if (entries.has(name)) throw new Refused('duplicate-member', name);
    entries.set(name, {
      name,
      method: file.readUInt16LE(at + 10),
      crc: file.readUInt32LE(at + 16),
      compressed: file.readUInt32LE(at + 20),
      size: file.readUInt32LE(at + 24),
      localOffset: file.readUInt32LE(at + 42),
    });
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

function zipMember(file: Buffer, entry: ZipEntry, limit: number): Buffer {
  const at = entry.localOffset;
  const refuse = (kind: string) => new Refused(kind, entry.name);
  if (at + 30 > file.length || file.readUInt32LE(at) !== 0x04034b50) throw refuse('bad-zip');
  const start = at + 30 + file.readUInt16LE(at + 26) + file.readUInt16LE(at + 28);
  const end = start + entry.compressed;
  if (end > file.length) throw refuse('zip-truncated');
  if (entry.size > limit) throw refuse('too-large');
  const raw = file.subarray(start, end);
  let out: Buffer;
  if (entry.method === 0) {
    if (raw.length !== entry.size) throw refuse('size');
    out = Buffer.from(raw);
  } else if (entry.method === 8) {
    try {
      out = inflateBounded(raw, entry.size, 'size').out;
    } catch (err) {
      throw err instanceof Refused ? refuse(err.kind) : err;
    }
  } else {
    throw refuse('unsupported');
  }
  if (out.length !== entry.size) throw refuse('size');
  if (zlib.crc32(out) >>> 0 !== entry.crc) throw refuse('crc');
  return out;
}

// ---- the document ----

/** Deeper than the host reads: the host answers "unsure". */
function tooDeep(text: string): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '{' || c === '[') {
      depth += 1;
      if (depth > MAX_DEPTH) return true;
    } else if (c === '}' || c === ']') depth -= 1;
  }
  return false;
}

function withoutBom(bytes: Buffer): Buffer {
  return bytes.subarray(0, 3).equals(BYTE_ORDER_MARK) ? bytes.subarray(3) : bytes;
}

type Parsed = { ok: true; value: unknown } | { ok: false; tooDeep: boolean };

function parse(bytes: Buffer, fatal: boolean): Parsed {
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal, ignoreBOM: true }).decode(withoutBom(bytes));
  } catch {
    return { ok: false, tooDeep: false };
  }
  if (tooDeep(text)) return { ok: false, tooDeep: true };
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false, tooDeep: false };
  }
}

interface OpenRequest {
  kind: string;
  maxDocument: number;
  maxManifest: number;
  collections: string[];
  attachmentRows: string;
}

type OpenAnswer = { refused: Refusal } | { held: Held; opened: Json };

function openDocument(bytes: Buffer, request: OpenRequest): OpenAnswer {
  const held: Held = { items: new Map(), files: [], zip: null, entries: new Map() };
  let body: Buffer;
  let fatal = false;
  let manifest: unknown = null;
  let entries: Array<{ name: string; size: number }> | null = null;
  try {
    if (request.kind === 'zip') {
      const entries_ = zipIndex(bytes);
      const entry = entries_.get('backup.json');
      if (!entry) throw new Refused('no-backup', 'backup.json');
      body = zipMember(bytes, entry, request.maxDocument);
      fatal = true;
      const m = entries_.get('usados_files_manifest.json');
      if (m) {
        let read: Buffer | null = null;
        try {
          read = zipMember(bytes, m, request.maxManifest);
        } catch {
          read = null;
        }
        if (read) {
          const parsed = parse(read, true);
          if (!parsed.ok && parsed.tooDeep) return { refused: { kind: 'too-deep', member: m.name } };
          if (parsed.ok) manifest = parsed.value;
        }
      }
      // In the host's order: by name, byte for byte.
      entries = [...entries_.values()]
        .map((e) => ({ name: e.name, size: e.size }))
        .sort((a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)));
      held.zip = bytes;
      held.entries = entries_;
    } else if (request.kind === 'gzip') {
      body = gunzip(bytes, request.maxDocument);
    } else {
      if (bytes.length > request.maxDocument) throw new Refused('too-large');
      body = bytes;
    }
  } catch (err) {
    if (err instanceof Refused) return { refused: { kind: err.kind, member: err.member } };
    throw err;
  }
  const parsed = parse(body, fatal);
  if (!parsed.ok && parsed.tooDeep) return { refused: { kind: 'too-deep', member: request.kind === 'zip' ? 'backup.json' : '' } };
  if (!parsed.ok || typeof parsed.value !== 'object' || parsed.value === null) return { refused: { kind: 'not-backup', member: '' } };
  const doc = parsed.value;
  if (Array.isArray(doc)) return { held, opened: { shell: [], lengths: {}, hash: '', localPaths: [], manifest, entries } };

  const hashed: Json = {};
  for (const [k, v] of Object.entries(doc as Json)) if (k !== 'integrity') hashed[k] = v;
  const hash = nodeCrypto.createHash('sha256').update(JSON.stringify(hashed), 'utf8').digest('hex');
  const shell: Json = {};
  const lengths: Record<string, number> = {};
  for (const [k, v] of Object.entries(doc as Json)) {
    if (k !== 'data' || !isObject(v)) {
      shell[k] = v;
      continue;
    }
    const data: Json = {};
    for (const [d, value] of Object.entries(v)) {
      if (Array.isArray(value) && request.collections.includes(d)) {
        held.items.set(
          d,
          value.map((item) => JSON.stringify(item)),
        );
        data[d] = [];
        lengths[d] = value.length;
      } else if (Array.isArray(value) && d === 'usadosFiles') {
        held.files = value;
        data[d] = value.map((e) => (isObject(e) && typeof e.dataUrl === 'string' ? { ...e, dataUrl: '' } : e));
      } else {
        data[d] = value;
      }
    }
    shell[k] = data;
  }
  const localPaths: string[] = [];
  for (const row of held.items.get(request.attachmentRows) ?? []) {
    const value = JSON.parse(row) as unknown;
    if (isObject(value) && value.bucket === LOCAL_BUCKET && typeof value.path === 'string') localPaths.push(value.path);
  }
  return { held, opened: { shell, lengths, hash, localPaths, manifest, entries } };
}

// ---- the restore of a held document ----

interface Collection {
  key: string;
  tableKey: string;
}

function stampedRows(held: Held, collections: Collection[], storeId: string, settingsKey: string, snapshotTables: string[], snapshotLimit: number) {
  const clear: string[] = [];
  const tables: Array<{ tableKey: string; rows: number }> = [];
  const texts: string[] = [];
  const ids: string[] = [];
  const lengths: Record<string, number> = {};
  const snapshots: Record<string, string> = {};
  for (const c of collections) {
    clear.push(c.tableKey);
    const items = held.items.get(c.key) ?? [];
    lengths[c.key] = items.length;
    const settings = c.key === settingsKey;
    const stamped: string[] = [];
    let rows = 0;
    for (const item of items) {
      const value = JSON.parse(item) as unknown;
      if (!isObject(value)) {
        stamped.push(item);
        continue;
      }
      const out: Json = { ...value, storeId };
      if ('store_id' in value || settings) out.store_id = storeId;
      if (settings) out.id = storeId;
      const text = JSON.stringify(out);
      stamped.push(text);
      if (typeof out.id === 'string' && out.id !== '') {
        texts.push(text);
        ids.push(out.id);
        rows += 1;
      }
    }
    tables.push({ tableKey: c.tableKey, rows });
    if (snapshotTables.includes(c.tableKey)) {
      const list = `[${stamped.join(',')}]`;
      if (list.length <= snapshotLimit) snapshots[c.tableKey] = list;
    }
  }
  return { clear, tables, texts, ids, lengths, snapshots };
}

/** decodeURIComponent, failing as the host does. */
function dataUrlBytes(entry: unknown): Buffer {
  const invalid = 'data URL inválida';
  if (!isObject(entry) || typeof entry.dataUrl !== 'string') throw new HostFailure(invalid);
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(entry.dataUrl);
  if (!match) throw new HostFailure(invalid);
  if (match[2]) {
    try {
      return Buffer.from(atob(match[3]), 'latin1');
    } catch {
      throw new HostFailure('The string contains invalid characters.');
    }
  }
  try {
    return Buffer.from(decodeURIComponent(match[3]), 'utf8');
  } catch {
    throw new HostFailure('URI error');
  }
}

function stringList(cmd: string, args: Args, key: string): string[] {
  const value = args[key];
  if (!Array.isArray(value)) throw new HostFailure(invalidArgsText(cmd, key, typeReason(value, 'a sequence')));
  for (const v of value) if (typeof v !== 'string') throw new HostFailure(invalidArgsText(cmd, key, `unexpected ${JSON.stringify(v)}`));
  return value as string[];
}

function collectionList(cmd: string, args: Args): Collection[] {
  const value = args.collections;
  if (!Array.isArray(value) || !value.every((c) => isObject(c) && typeof c.key === 'string' && typeof c.tableKey === 'string'))
    throw new HostFailure(invalidArgsText(cmd, 'collections', typeReason(value, 'a sequence')));
  return value as Collection[];
}

/** The one opened document the page may restore, until it opens another; and the file last picked for it. */
export class HeldSlot {
  private token = '';
  private held: Held | null = null;
  private pickedToken = '';
  private pickedPath = '';

  /** The file the user chose in the restore's chooser, under a fresh token (never its path). */
  pick(path: string): { file: string; name: string; size: number } {
    const stat = nodeFs.statSync(path);
    if (!stat.isFile()) throw new HostFailure('Is a directory (os error 21)');
    this.pickedToken = nodeCrypto.randomBytes(12).toString('hex').slice(0, 16);
    this.pickedPath = path;
    return { file: this.pickedToken, name: nodePath.basename(path), size: stat.size };
  }

  get(token: string): Held {
    if (!token || token !== this.token || !this.held) throw new HostFailure(NO_HELD_DOCUMENT_TEXT);
    return this.held;
  }

  open(cmd: string, args: Args): unknown {
    const file = stringArg(cmd, args, 'file');
    if (!file || file !== this.pickedToken) throw new HostFailure(NO_PICKED_FILE_TEXT);
    const kind = stringArg(cmd, args, 'kind');
    if (!['zip', 'gzip', 'plain'].includes(kind)) throw new HostFailure(invalidArgsText(cmd, 'kind', `unexpected "${kind}"`));
    const request: OpenRequest = {
      kind,
      maxDocument: unsignedArg(cmd, args, 'maxDocument'),
      maxManifest: unsignedArg(cmd, args, 'maxManifest'),
      collections: stringList(cmd, args, 'collections'),
      attachmentRows: stringArg(cmd, args, 'attachmentRows'),
    };
    const opened = openDocument(nodeFs.readFileSync(this.pickedPath), request);
    if ('refused' in opened) return { refused: opened.refused };
    this.token = nodeCrypto.randomBytes(12).toString('hex').slice(0, 16);
    this.held = opened.held;
    return { token: this.token, opened: opened.opened };
  }

  drop(token: string): true {
    if (token === this.token) {
      this.token = '';
      this.held = null;
    }
    return true;
  }

  /** One attachment, written to a scoped path or answered as base64. */
  attachment(scope: FileScope, cmd: string, args: Args): unknown {
    const held = this.get(stringArg(cmd, args, 'token'));
    const from = stringArg(cmd, args, 'from');
    let bytes: Buffer;
    if (from === 'zip') {
      const member = stringArg(cmd, args, 'member');
      const limit = unsignedArg(cmd, args, 'limit');
      const budget = unsignedArg(cmd, args, 'budget');
      const entry = held.entries.get(member);
      if (!entry || !held.zip) throw new HostFailure(`ZIP member not found: ${member}`);
      try {
        bytes = zipMember(held.zip, entry, limit);
      } catch (err) {
        if (err instanceof Refused) return { refused: err.kind, declared: entry.size };
        throw err;
      }
      if (bytes.length > budget) return { refused: 'over-budget', declared: bytes.length };
    } else if (from === 'json') {
      const index = unsignedArg(cmd, args, 'index');
      bytes = dataUrlBytes(held.files[index]);
    } else {
      throw new HostFailure(invalidArgsText(cmd, 'from', `unexpected "${from}"`));
    }
    const path = args.path;
    if (path === undefined || path === null) return { size: bytes.length, data: bytes.toString('base64') };
    if (typeof path !== 'string') throw new HostFailure(invalidArgsText(cmd, 'path', typeReason(path, 'a string')));
    const target = checked(scope, path);
    const temp = nodePath.join(nodePath.dirname(target), `.${nodePath.basename(target)}.${process.pid}.tmp`);
    nodeFs.writeFileSync(temp, bytes, { mode: 0o600 });
    nodeFs.renameSync(temp, target);
    return { size: bytes.length };
  }

  /** Stamps the held items for the store and writes them in one transaction on the alias. */
  restore(
    sql: SqlDouble,
    scope: FileScope,
    cmd: string,
    args: Args,
    write: (db: Parameters<Parameters<SqlDouble['onAlias']>[1]>[0], key: Buffer, request: Args) => { counts: Record<string, number> },
  ): Promise<unknown> {
    const alias = stringArg(cmd, args, 'db');
    return sql.onAlias(alias, (db) => {
      const held = this.get(stringArg(cmd, args, 'token'));
      const key = readDataKey(checked(scope, stringArg(cmd, args, 'keyFile')));
      const rows = stampedRows(
        held,
        collectionList(cmd, args),
        stringArg(cmd, args, 'storeId'),
        stringArg(cmd, args, 'settingsKey'),
        stringList(cmd, args, 'snapshotTables'),
        unsignedArg(cmd, args, 'snapshotLimit'),
      );
      const { counts } = write(db, key, {
        clear: rows.clear,
        tables: rows.tables,
        ids: rows.ids,
        texts: rows.texts.join('\n'),
        updatedAt: args.updatedAt,
      });
      return { counts, lengths: rows.lengths, snapshots: rows.snapshots };
    });
  }
}
