// The host's `backup|export` (src/backup/document.cpp `write_export`)
// over the SQL double: the store's collections read in one transaction and
// opened with the data key, spliced into the document the page describes,
// hashed, indented two spaces and packed as .json, .json.gz or the backup
// ZIP with the attachment files, written as a new file. Held byte for byte
// to the same committed file as the host (backup/fixtures/host-golden.*).
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import * as zlib from 'node:zlib';
import { type Args, HostFailure, invalidArgsText, stringArg, typeReason, unsignedArg } from './args';
import { checked, type FileScope } from './fs-double';
import { loadRecords, readDataKey, type SqlDouble } from './sql-double';

export const BAD_DOCUMENT_TEXT = 'invalid backup document description';
export const COLLECTION_NOT_LOADED_TEXT = 'backup collection did not load: ';
export const TOO_LARGE_TEXT = 'backup too large for its format';
export const TOO_DEEP_TEXT = 'backup record nested deeper than a backup carries';
// The reader follows a document 512 levels deep, and a record stands three
// levels into it.
const MAX_RECORD_DEPTH = 512 - 3;

/** How deep a value nests (an object or array counts one level). */
function nestingOf(value: unknown): number {
  if (typeof value !== 'object' || value === null) return 0;
  let deepest = 0;
  for (const v of Object.values(value)) deepest = Math.max(deepest, nestingOf(v));
  return deepest + 1;
}
const MAX_DOCUMENT_BYTES = 0xffffffff;
const LOCAL_BUCKET = '__local__';
const FILES_PREFIX = 'files/usados/';

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));

interface Collection {
  key: string;
  tableKey: string;
}

function collectionsArg(cmd: string, args: Args): Collection[] {
  const value = args.collections;
  if (!Array.isArray(value) || !value.every((c) => isObject(c) && typeof c.key === 'string' && typeof c.tableKey === 'string'))
    throw new HostFailure(invalidArgsText(cmd, 'collections', typeReason(value, 'a sequence')));
  return value as Collection[];
}

/** The file id as the used-device file store names it on disk, or '' when refused. */
export function cleanFileId(id: string): string {
  // Per UTF-16 unit, as the used-device file store cleans it: a character
  // past the Basic Plane becomes two '_'.
  const out = id.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 180);
  return out === '.' || out === '..' ? '' : out;
}

interface AttachmentFile {
  id: string;
  entry: Json;
  bytes: Buffer;
}

function readAttachments(rows: unknown[], folder: string | null, scope: FileScope): { files: AttachmentFile[]; localRows: boolean } {
  const files: AttachmentFile[] = [];
  let localRows = false;
  for (const row of rows) {
    if (!isObject(row) || row.bucket !== LOCAL_BUCKET || typeof row.path !== 'string') continue;
    localRows = true;
    if (folder === null) continue;
    const clean = cleanFileId(row.path);
    if (!clean) continue;
    let bytes: Buffer;
    try {
      bytes = nodeFs.readFileSync(checked(scope, nodePath.join(folder, clean)));
    } catch {
      continue;
    }
    const mimeType = text(row.mimeType) || 'application/octet-stream';
    files.push({
      id: row.path,
      bytes,
      entry: {
        id: row.path,
        usadoId: text(row.usadoId),
        kind: text(row.kind) || 'document',
        originalName: text(row.originalName),
        mimeType,
        sizeBytes: bytes.length,
        created_at: text(row.created_at),
        storeId: text(row.storeId),
      },
    });
  }
  return { files, localRows };
}

function integrity(doc: Json, collections: Collection[], storeFallback: string | null): Json {
  const data = isObject(doc.data) ? doc.data : {};
  const length = (v: unknown) => (Array.isArray(v) ? v.length : 0);
  const counts: Json = {};
  for (const { key } of collections) counts[key] = length(data[key]);
  counts.company = data.company !== undefined && data.company !== null ? 1 : 0;
  counts.usadosFiles = length(data.usadosFiles);
  counts.outbox = length(data.outbox);
  const raw = data.rawStorage;
  const files = Array.isArray(data.usadosFiles) ? (data.usadosFiles as Json[]) : [];
  // The canonical text is JSON.stringify's: members in place, shortest numbers, lone surrogates escaped.
  const canonical = JSON.stringify(doc);
  const block: Json = {
    algorithm: 'SHA-256',
    hash: nodeCrypto.createHash('sha256').update(canonical, 'utf8').digest('hex'),
    counts,
    rawStorageKeys: isObject(raw) ? Object.keys(raw).length : Array.isArray(raw) ? raw.length : 0,
    attachments: { count: files.length, bytes: files.reduce((sum, f) => sum + Number(f.sizeBytes), 0) },
    jsonBytes: canonical.length,
  };
  if (typeof doc.storeId === 'string' && doc.storeId) block.storeId = doc.storeId;
  else if (storeFallback) block.storeId = storeFallback;
  return block;
}

function put16(out: number[], v: number) {
  out.push(v & 0xff, (v >>> 8) & 0xff);
}
function put32(out: number[], v: number) {
  out.push(v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff);
}

/** The host's ZIP: members in order, deflated, one time and date, no ZIP64 (a wrapping field refuses). */
function zip(members: ReadonlyArray<{ name: string; data: Buffer }>, dosTime: number, dosDate: number): Buffer {
  if (members.length > 0xffff) throw new HostFailure(`${TOO_LARGE_TEXT}: zip`);
  const parts: Buffer[] = [];
  const central: number[] = [];
  let offset = 0;
  for (const m of members) {
    const name = Buffer.from(m.name, 'utf8');
    const flags = name.length !== m.name.length ? 0x0800 : 0;
    const packed = zlib.deflateRawSync(m.data, { level: 6 });
    const crc = zlib.crc32(m.data);
    if (m.data.length > 0xffffffff || offset > 0xffffffff) throw new HostFailure(`${TOO_LARGE_TEXT}: zip`);
    const head: number[] = [];
    put32(head, 0x04034b50);
    for (const v of [20, flags, 8, dosTime, dosDate]) put16(head, v);
    for (const v of [crc, packed.length, m.data.length]) put32(head, v);
    put16(head, name.length);
    put16(head, 0);
    put32(central, 0x02014b50);
    for (const v of [20, 20, flags, 8, dosTime, dosDate]) put16(central, v);
    for (const v of [crc, packed.length, m.data.length]) put32(central, v);
    for (const v of [name.length, 0, 0, 0, 0]) put16(central, v);
    put32(central, 0);
    put32(central, offset);
    central.push(...name);
    parts.push(Buffer.from(head), name, packed);
    offset += head.length + name.length + packed.length;
  }
  const end: number[] = [];
  put32(end, 0x06054b50);
  for (const v of [0, 0, members.length, members.length]) put16(end, v);
  put32(end, central.length);
  put32(end, offset);
  put16(end, 0);
  return Buffer.concat([...parts, Buffer.from(central), Buffer.from(end)]);
}

/** Starts `backup|export` on the alias's strand and answers {records, files, bytes}. */
export function exportCall(sql: SqlDouble, scope: FileScope, cmd: string, args: Args): Promise<unknown> {
  const alias = stringArg(cmd, args, 'db');
  const kind = stringArg(cmd, args, 'kind');
  if (!['json', 'json.gz', 'zip'].includes(kind)) throw new HostFailure(invalidArgsText(cmd, 'kind', `unexpected "${kind}"`));
  const described = stringArg(cmd, args, 'document');
  const collections = collectionsArg(cmd, args);
  const attachmentRows = stringArg(cmd, args, 'attachmentRows');
  const keyFile = args.keyFile === null || args.keyFile === undefined ? null : checked(scope, stringArg(cmd, args, 'keyFile'));
  const folder =
    args.attachmentFolder === null || args.attachmentFolder === undefined ? null : checked(scope, stringArg(cmd, args, 'attachmentFolder'));
  const storeFallback = typeof args.storeFallback === 'string' ? args.storeFallback : null;
  const target = checked(scope, stringArg(cmd, args, 'path'));
  const zipTime =
    kind === 'zip' ? { meta: stringArg(cmd, args, 'meta'), time: unsignedArg(cmd, args, 'dosTime'), date: unsignedArg(cmd, args, 'dosDate') } : null;

  let doc: Json;
  try {
    doc = JSON.parse(described) as Json;
  } catch {
    throw new HostFailure(BAD_DOCUMENT_TEXT);
  }
  if (!isObject(doc) || JSON.stringify(doc) !== described || !isObject(doc.data)) throw new HostFailure(BAD_DOCUMENT_TEXT);
  const data = doc.data;
  for (const { key } of collections) if (!Array.isArray(data[key]) || (data[key] as unknown[]).length > 0) throw new HostFailure(BAD_DOCUMENT_TEXT);

  return sql.onAlias(alias, (db) => {
    const key = keyFile ? readDataKey(keyFile) : null;
    // Every collection in one read, so the file is one moment of the store.
    let records = 0;
    db.transaction(() => {
      for (const { key: name, tableKey } of collections) {
        const read = loadRecords(db, tableKey, key);
        const kept = read.items.filter(isObject);
        if (kept.some((item) => nestingOf(item) > MAX_RECORD_DEPTH)) throw new HostFailure(TOO_DEEP_TEXT);
        if (read.encrypted > 0 && read.failed === read.encrypted && kept.length === 0 && read.rows > 0)
          throw new HostFailure(COLLECTION_NOT_LOADED_TEXT + tableKey);
        data[name] = kept;
        records += kept.length;
      }
    })();
    const rows = Array.isArray(data[attachmentRows]) ? (data[attachmentRows] as unknown[]) : [];
    const { files, localRows } = readAttachments(rows, folder, scope);
    if (kind !== 'zip' && files.length > 0) {
      data.usadosFiles = files.map((f) => ({ ...f.entry, dataUrl: `data:${String(f.entry.mimeType)};base64,${f.bytes.toString('base64')}` }));
    }
    doc.integrity = integrity({ ...doc, integrity: undefined }, collections, storeFallback);
    const pretty = Buffer.from(JSON.stringify(doc, null, 2), 'utf8');
    if (pretty.length > MAX_DOCUMENT_BYTES) throw new HostFailure(`${TOO_LARGE_TEXT}: ${pretty.length} bytes`);
    let file: Buffer;
    if (kind === 'json') file = pretty;
    else if (kind === 'json.gz') file = zlib.gzipSync(pretty, { level: 6 });
    else {
      const members: Array<{ name: string; data: Buffer }> = [
        { name: 'meta.json', data: Buffer.from(zipTime!.meta, 'utf8') },
        { name: 'backup.json', data: pretty },
      ];
      // A file id twice: the later read, at the first place.
      const at = new Map<string, number>();
      for (const f of files) {
        const name = FILES_PREFIX + f.id;
        const seen = at.get(name);
        if (seen === undefined) {
          at.set(name, members.length);
          members.push({ name, data: f.bytes });
        } else members[seen].data = f.bytes;
      }
      if (localRows)
        members.push({
          name: 'usados_files_manifest.json',
          data: Buffer.from(
            JSON.stringify(
              files.map((f) => f.entry),
              null,
              2,
            ),
          ),
        });
      file = zip(members, zipTime!.time, zipTime!.date);
    }
    nodeFs.writeFileSync(target, file, { mode: 0o600, flag: 'wx' });
    return { records, files: files.length, bytes: file.length };
  });
}
