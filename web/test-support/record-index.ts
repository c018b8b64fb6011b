// The host's record index (src/ext/record_index.cpp) for the Node double:
// the same tables, triggers, search tokens, move steps and window answers,
// so pages tested here meet what the window gives them. The contract cases
// in tests/contract/record_index.json are passed by both.
import * as nodeCrypto from 'node:crypto';
import type Database from 'better-sqlite3';
import { HostFailure } from './args';

type Db = Database.Database;
type As = 'time' | 'number' | 'text';

interface Collection {
  fields: Array<[column: string, path: string, as: As]>;
  tokens: Array<{ path: string; prefixes: boolean; digits: boolean }>;
}

const COLLECTIONS: Record<string, Collection> = {
  sales: {
    fields: [
      ['at', '$.data', 'time'],
      ['num', '$.numero_venda_num', 'number'],
      ['amount', '$.total', 'number'],
      ['method', '$.formaPagamento', 'text'],
      ['status', '$.status_pagamento', 'text'],
      ['ref', '$.clienteId', 'text'],
    ],
    tokens: [
      { path: 'numero_venda', prefixes: false, digits: false },
      { path: 'clienteNome', prefixes: false, digits: false },
      { path: 'vendedor', prefixes: false, digits: false },
      { path: 'itens.produtoNome', prefixes: false, digits: false },
      { path: 'itens.produtoMarca', prefixes: false, digits: false },
      { path: 'itens.produtoModelo', prefixes: false, digits: false },
    ],
  },
  finance: {
    fields: [
      ['at', '$.data', 'time'],
      ['kind', '$.tipo', 'text'],
      ['amount', '$.valor', 'number'],
      ['origin', '$.origem_tipo', 'text'],
      ['ref', '$.origem_id', 'text'],
      ['category', '$.categoria', 'text'],
      ['method', '$.forma_pagamento', 'text'],
    ],
    tokens: [],
  },
  products: {
    fields: [
      ['at', '$.created_at', 'time'],
      ['amount', '$.preco', 'number'],
      ['qty', '$.estoque', 'number'],
      ['category', '$.categoria', 'text'],
      ['status', '$.ativo', 'text'],
    ],
    tokens: [
      { path: 'nome', prefixes: true, digits: false },
      { path: 'marca', prefixes: true, digits: false },
      { path: 'modelo', prefixes: true, digits: false },
      { path: 'codigoBarras', prefixes: true, digits: true },
      { path: 'categoria', prefixes: true, digits: false },
      { path: 'descricao', prefixes: false, digits: false },
    ],
  },
  customers: {
    fields: [['at', '$.created_at', 'time']],
    tokens: [
      { path: 'nome', prefixes: true, digits: false },
      { path: 'cpf', prefixes: true, digits: true },
      { path: 'cpfCnpj', prefixes: true, digits: true },
      { path: 'telefone', prefixes: true, digits: true },
      { path: 'email', prefixes: false, digits: false },
    ],
  },
  orders: {
    fields: [
      ['at', '$.dataAbertura', 'time'],
      ['num', '$.numero_os_num', 'number'],
      ['amount', '$.valorTotal', 'number'],
      ['status', '$.status', 'text'],
      ['kind', '$.status_pagamento', 'text'],
      ['method', '$.formaPagamento', 'text'],
      ['ref', '$.clienteId', 'text'],
    ],
    tokens: [
      { path: 'numero', prefixes: true, digits: false },
      { path: 'numero_os', prefixes: true, digits: true },
      { path: 'clienteNome', prefixes: true, digits: false },
      { path: 'equipamento', prefixes: true, digits: false },
      { path: 'marca', prefixes: true, digits: false },
      { path: 'modelo', prefixes: true, digits: false },
      { path: 'defeito', prefixes: true, digits: false },
    ],
  },
  cobrancas: {
    fields: [
      ['at', '$.dataCriacao', 'time'],
      ['num', '$.vencimento', 'time'],
      ['qty', '$.dataPagamento', 'time'],
      ['amount', '$.valor', 'number'],
      ['status', '$.status', 'text'],
      ['method', '$.formaPagamento', 'text'],
      ['ref', '$.clienteId', 'text'],
    ],
    tokens: [
      { path: 'clienteNome', prefixes: true, digits: false },
      { path: 'descricao', prefixes: true, digits: false },
    ],
  },
};

export const RECORD_INDEX_VERSION = 4;
const COLUMNS = ['at', 'num', 'amount', 'qty', 'kind', 'status', 'method', 'ref', 'origin', 'category', 'id'];
const DATA_COLUMNS = COLUMNS.filter((c) => c !== 'id');
const MAX_PREFIX = 12;
const MIN_DIGITS_PREFIX = 3;
const MAX_IN_LIST = 200;
const MAX_LIMIT = 500;
const LATIN1_FOLD = 'aaaaaaaceeeeiiiidnooooo ouuuuytsaaaaaaaceeeeiiiidnooooo ouuuuyty';

const q = (text: string) => `'${text.replace(/'/g, "''")}'`;

function extract(path: string, as: As): string {
  const v = `json_extract(j, ${q(path)})`;
  if (as === 'time')
    return `CASE json_type(j, ${q(path)}) WHEN 'integer' THEN ${v} WHEN 'real' THEN CAST(${v} AS INTEGER) WHEN 'text' THEN CAST(round((julianday(${v}) - 2440587.5) * 86400000) AS INTEGER) END`;
  if (as === 'number') return `CASE json_type(j, ${q(path)}) WHEN 'integer' THEN ${v} WHEN 'real' THEN ${v} WHEN 'text' THEN CAST(${v} AS REAL) END`;
  return `CAST(${v} AS TEXT)`;
}

function indexSelect(tk: string, id: string, value: string, source = ''): string {
  const cols = DATA_COLUMNS.map((column) => {
    let expr = 'CASE tk';
    let any = false;
    for (const [key, c] of Object.entries(COLLECTIONS))
      for (const [col, path, as] of c.fields)
        if (col === column) {
          expr += ` WHEN ${q(key)} THEN ${extract(path, as)}`;
          any = true;
        }
    return any ? `${expr} END` : 'NULL';
  });
  return `SELECT tk, id, ${cols.join(', ')} FROM (SELECT ${tk} AS tk, ${id} AS id, kestrova_plain(${value}) AS j${source})`;
}

const COLUMN_LIST = `tableKey, id, ${DATA_COLUMNS.join(', ')}`;
const UPDATE_SET = DATA_COLUMNS.map((c) => `${c} = excluded.${c}`).join(', ');
const INDEXED_LIST = Object.keys(COLLECTIONS).map(q).join(', ');

const SCHEMA = [
  'CREATE TABLE IF NOT EXISTS record_index (tableKey TEXT NOT NULL, id TEXT NOT NULL, at INTEGER, num INTEGER, amount REAL, qty REAL, kind TEXT, status TEXT, method TEXT, ref TEXT, origin TEXT, category TEXT, UNIQUE (tableKey, id))',
  'CREATE INDEX IF NOT EXISTS idx_record_index_at ON record_index(tableKey, at)',
  'CREATE INDEX IF NOT EXISTS idx_record_index_num ON record_index(tableKey, num)',
  'CREATE INDEX IF NOT EXISTS idx_record_index_ref ON record_index(tableKey, ref)',
  'CREATE INDEX IF NOT EXISTS idx_record_index_kind_at ON record_index(tableKey, kind, at)',
  'CREATE INDEX IF NOT EXISTS idx_record_index_status_at ON record_index(tableKey, status, at)',
  'CREATE TABLE IF NOT EXISTS record_tokens (token INTEGER NOT NULL, rid INTEGER NOT NULL, PRIMARY KEY (token, rid)) WITHOUT ROWID',
  'CREATE INDEX IF NOT EXISTS idx_record_tokens_rid ON record_tokens(rid)',
  'CREATE TABLE IF NOT EXISTS record_index_state (tableKey TEXT PRIMARY KEY, version INTEGER NOT NULL, cursor TEXT, indexed INTEGER NOT NULL DEFAULT 0, complete INTEGER NOT NULL DEFAULT 0)',
];

// ---- tokens ----

function wordsOf(text: string): string[][] {
  const words: string[][] = [];
  let word: string[] = [];
  const end = () => {
    if (word.length) words.push(word);
    word = [];
  };
  for (const ch of text) {
    const cp = ch.codePointAt(0) ?? 0;
    if (cp >= 0x300 && cp <= 0x36f) continue;
    let folded = '';
    if (cp < 0x80) {
      if (cp >= 65 && cp <= 90) folded = String.fromCharCode(cp + 32);
      else if ((cp >= 97 && cp <= 122) || (cp >= 48 && cp <= 57)) folded = ch;
    } else if (cp >= 0xc0 && cp <= 0xff) {
      folded = LATIN1_FOLD[cp - 0xc0].trim();
    } else if (cp >= 0x100 && cp !== 0xfffd) {
      word.push(ch);
      continue;
    }
    if (folded) word.push(folded);
    else end();
  }
  end();
  return words;
}

function tokenKey(key: Buffer): Buffer {
  return nodeCrypto.createHmac('sha256', key).update('kestrova search tokens v1').digest();
}

function tokenOf(tk: Buffer, tableKey: string, text: string): number {
  const mac = nodeCrypto
    .createHmac('sha256', tk)
    .update(Buffer.concat([Buffer.from(tableKey), Buffer.from([0]), Buffer.from(text)]))
    .digest();
  return mac.readUIntBE(0, 6);
}

function fieldTexts(record: Record<string, unknown>, path: string): string[] {
  const add = (v: unknown, out: string[]) => {
    if (typeof v === 'string') out.push(v);
    else if (typeof v === 'number') out.push(JSON.stringify(v));
  };
  const out: string[] = [];
  const dot = path.indexOf('.');
  if (dot < 0) {
    if (Object.prototype.hasOwnProperty.call(record, path)) add(record[path], out);
    return out;
  }
  const list = record[path.slice(0, dot)];
  if (!Array.isArray(list)) return out;
  for (const item of list)
    if (item && typeof item === 'object' && !Array.isArray(item)) add((item as Record<string, unknown>)[path.slice(dot + 1)], out);
  return out;
}

function recordTokens(key: Buffer, tableKey: string, plain: string): number[] {
  const c = COLLECTIONS[tableKey];
  const tokens = new Set<number>();
  if (!c || c.tokens.length === 0) return [];
  let record: unknown;
  try {
    record = JSON.parse(plain);
  } catch {
    return [];
  }
  if (!record || typeof record !== 'object' || Array.isArray(record)) return [];
  const tk = tokenKey(key);
  for (const f of c.tokens) {
    for (const text of fieldTexts(record as Record<string, unknown>, f.path)) {
      if (f.digits) {
        const d = text.replace(/[^0-9]/g, '');
        if (!d) continue;
        const runs = [d];
        if (d.length >= 10) runs.push(d.slice(2));
        if (d.length >= 12 && d.startsWith('55')) runs.push(d.slice(4));
        for (const run of runs)
          for (let n = Math.min(MIN_DIGITS_PREFIX, run.length); n <= run.length; n++)
            tokens.add(tokenOf(tk, tableKey, run.slice(0, Math.min(n, MAX_PREFIX + 8))));
        continue;
      }
      for (const w of wordsOf(text)) {
        if (f.prefixes) for (let n = 1; n <= Math.min(w.length, MAX_PREFIX); n++) tokens.add(tokenOf(tk, tableKey, w.slice(0, n).join('')));
        else tokens.add(tokenOf(tk, tableKey, w.slice(0, MAX_PREFIX).join('')));
      }
    }
  }
  return [...tokens].sort((a, b) => a - b);
}

export function queryTokens(key: Buffer, tableKey: string, query: string): number[] {
  let digits = '';
  let onlyDigits = true;
  for (const ch of query) {
    if (ch >= '0' && ch <= '9') digits += ch;
    else if (/[A-Za-z]/.test(ch) || (ch.codePointAt(0) ?? 0) >= 0x80) onlyDigits = false;
  }
  const tk = tokenKey(key);
  if (onlyDigits && digits.length >= MIN_DIGITS_PREFIX) return [tokenOf(tk, tableKey, digits.slice(0, MAX_PREFIX + 8))];
  const out: number[] = [];
  for (const w of wordsOf(query)) {
    const t = tokenOf(tk, tableKey, w.slice(0, MAX_PREFIX).join(''));
    if (!out.includes(t)) out.push(t);
  }
  return out;
}

// ---- connection ----

export type OpenValue = (stored: string) => string | null;

/** Registers the functions and temporary triggers on `db` (see the host's attach_record_index). */
export function attachRecordIndex(db: Db, keySource: () => Buffer | null, open: (key: Buffer, stored: string) => string | null): void {
  for (const s of SCHEMA) db.prepare(s).run();
  db.function('kestrova_plain', { deterministic: true }, (value: unknown) => {
    if (typeof value !== 'string') return null;
    const key = value.startsWith('enc:v1:') ? keySource() : null;
    let plain = value.startsWith('enc:v1:') ? (key ? open(key, value) : null) : value;
    if (plain === null) return null;
    if (plain.startsWith('\uFEFF')) plain = plain.slice(1);
    try {
      const parsed: unknown = JSON.parse(plain);
      if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed) || typeof (parsed as { id?: unknown }).id !== 'string') return null;
    } catch {
      return null;
    }
    return plain;
  });
  db.function('kestrova_tokens', { deterministic: true }, (tableKey: unknown, plain: unknown) => {
    const key = keySource();
    return key && typeof tableKey === 'string' && typeof plain === 'string' ? JSON.stringify(recordTokens(key, tableKey, plain)) : '[]';
  });
  const when = ` WHEN NEW.tableKey IN (${INDEXED_LIST})`;
  const dropTokens = (tk: string, id: string) =>
    `DELETE FROM record_tokens WHERE rid = (SELECT rowid FROM record_index WHERE tableKey = ${tk} AND id = ${id})`;
  const body =
    ` BEGIN ${dropTokens('NEW.tableKey', 'NEW.id')}; ` +
    `INSERT INTO record_index (${COLUMN_LIST}) ${indexSelect('NEW.tableKey', 'NEW.id', 'NEW.value')} WHERE true ON CONFLICT(tableKey, id) DO UPDATE SET ${UPDATE_SET}; ` +
    `INSERT OR IGNORE INTO record_tokens (token, rid) SELECT t.value, i.rowid FROM record_index i, json_each(kestrova_tokens(NEW.tableKey, kestrova_plain(NEW.value))) t WHERE i.tableKey = NEW.tableKey AND i.id = NEW.id; END`;
  for (const s of [
    'DROP TRIGGER IF EXISTS temp.kestrova_index_insert',
    'DROP TRIGGER IF EXISTS temp.kestrova_index_update',
    'DROP TRIGGER IF EXISTS temp.kestrova_index_delete',
    `CREATE TEMP TRIGGER kestrova_index_insert AFTER INSERT ON main.records${when}${body}`,
    `CREATE TEMP TRIGGER kestrova_index_update AFTER UPDATE ON main.records${when}${body}`,
    `CREATE TEMP TRIGGER kestrova_index_delete AFTER DELETE ON main.records WHEN OLD.tableKey IN (${INDEXED_LIST}) BEGIN ${dropTokens('OLD.tableKey', 'OLD.id')}; DELETE FROM record_index WHERE tableKey = OLD.tableKey AND id = OLD.id; END`,
  ])
    db.prepare(s).run();
}

const countOf = (db: Db, sql: string, tableKey: string) => Number((db.prepare(sql).pluck().get(tableKey) as number | bigint) ?? 0);

export function indexStep(db: Db, tableKey: string, batch: number): { indexed: number; total: number; complete: boolean } {
  if (!COLLECTIONS[tableKey]) throw new HostFailure(`the collection ${tableKey} has no index`);
  db.prepare('SAVEPOINT kestrova_index_step').run();
  try {
    const out = stepIn(db, tableKey, Math.max(1, batch));
    db.prepare('RELEASE kestrova_index_step').run();
    return out;
  } catch (err) {
    db.prepare('ROLLBACK TO kestrova_index_step').run();
    db.prepare('RELEASE kestrova_index_step').run();
    throw err;
  }
}

function stepIn(db: Db, tableKey: string, batch: number) {
  const total = countOf(db, 'SELECT COUNT(1) FROM records WHERE tableKey = ?', tableKey);
  const state = db.prepare('SELECT version, cursor, complete FROM record_index_state WHERE tableKey = ?').get(tableKey) as
    { version: number; cursor: string | null; complete: number } | undefined;
  let known = state !== undefined;
  let cursor = state?.cursor ?? null;
  if (state && state.version === RECORD_INDEX_VERSION && state.complete === 1) {
    if (countOf(db, 'SELECT COUNT(1) FROM record_index WHERE tableKey = ?', tableKey) === total) return { indexed: total, total, complete: true };
    known = false;
  }
  if (!known || state?.version !== RECORD_INDEX_VERSION) {
    db.prepare('DELETE FROM record_tokens WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = ?)').run(tableKey);
    db.prepare('DELETE FROM record_index WHERE tableKey = ?').run(tableKey);
    cursor = null;
  }
  const low = cursor ?? `${tableKey}::`;
  const high = `${tableKey}:;`;
  const pks = db
    .prepare('SELECT pk FROM records WHERE pk > ? AND pk < ? AND tableKey = ? ORDER BY pk LIMIT ?')
    .pluck()
    .all(low, high, tableKey, batch) as string[];
  if (pks.length) {
    const last = pks[pks.length - 1];
    const from = 'FROM records r WHERE r.pk > ? AND r.pk <= ? AND r.tableKey = ?';
    db.prepare(
      'DELETE FROM record_tokens WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = ? AND id IN (SELECT id FROM records WHERE pk > ? AND pk <= ? AND tableKey = ?))',
    ).run(tableKey, low, last, tableKey);
    db.prepare(
      `INSERT INTO record_index (${COLUMN_LIST}) ${indexSelect('r.tableKey', 'r.id', 'r.value', ` ${from}`)} WHERE true ON CONFLICT(tableKey, id) DO UPDATE SET ${UPDATE_SET}`,
    ).run(low, last, tableKey);
    db.prepare(
      'INSERT OR IGNORE INTO record_tokens (token, rid) SELECT t.value, i.rowid FROM records r JOIN record_index i ON i.tableKey = r.tableKey AND i.id = r.id, json_each(kestrova_tokens(r.tableKey, kestrova_plain(r.value))) t WHERE r.pk > ? AND r.pk <= ? AND r.tableKey = ?',
    ).run(low, last, tableKey);
    cursor = last;
  }
  const indexed = countOf(db, 'SELECT COUNT(1) FROM record_index WHERE tableKey = ?', tableKey);
  const complete = pks.length < batch;
  db.prepare(
    'INSERT INTO record_index_state (tableKey, version, cursor, indexed, complete) VALUES (?, ?, ?, ?, ?) ON CONFLICT(tableKey) DO UPDATE SET version = excluded.version, cursor = excluded.cursor, indexed = excluded.indexed, complete = excluded.complete',
  ).run(tableKey, RECORD_INDEX_VERSION, cursor, indexed, complete ? 1 : 0);
  return { indexed, total, complete };
}

// ---- windows ----

type Args = Record<string, unknown>;
const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

function bindable(v: unknown): unknown {
  if (typeof v === 'string' || typeof v === 'number' || v === null) return v;
  if (typeof v === 'boolean') return v ? 1 : 0;
  throw new HostFailure('a filter value must be a text, a number or a boolean');
}

function buildFilter(key: Buffer | null, args: Args): { sql: string; values: unknown[]; tableKey: string } {
  const tableKey = args.tableKey;
  if (typeof tableKey !== 'string') throw new HostFailure('window: tableKey must be a text');
  if (!COLLECTIONS[tableKey]) throw new HostFailure(`window: the collection ${tableKey} has no index`);
  let sql = 'i.tableKey = ?';
  const values: unknown[] = [tableKey];
  const where = args.where;
  if (where !== undefined && where !== null) {
    if (!isObject(where)) throw new HostFailure('window: where must be an object');
    for (const [name, v] of Object.entries(where)) {
      if (!COLUMNS.includes(name)) throw new HostFailure(`window: unknown field ${name}`);
      if (Array.isArray(v)) {
        if (v.length === 0 || v.length > MAX_IN_LIST) throw new HostFailure('window: a list of 1 to 200 values');
        sql += ` AND i.${name} IN (${v.map(() => '?').join(', ')})`;
        for (const x of v) values.push(bindable(x));
      } else if (v === null) {
        sql += ` AND i.${name} IS NULL`;
      } else {
        sql += ` AND i.${name} = ?`;
        values.push(bindable(v));
      }
    }
  }
  const range = args.range;
  if (range !== undefined && range !== null) {
    if (!isObject(range)) throw new HostFailure('window: range must be an object');
    const field = range.field;
    if (typeof field !== 'string' || !COLUMNS.includes(field)) throw new HostFailure('window: range needs a known field');
    if (range.from !== undefined && range.from !== null) {
      sql += ` AND i.${field} >= ?`;
      values.push(bindable(range.from));
    }
    if (range.to !== undefined && range.to !== null) {
      sql += ` AND i.${field} < ?`;
      values.push(bindable(range.to));
    }
  }
  const search = args.search;
  if (typeof search === 'string' && search !== '') {
    const tokens = key ? queryTokens(key, tableKey, search) : [];
    if (tokens.length === 0 && wordsOf(search).length > 0) sql += ' AND 0';
    for (const t of tokens) {
      sql += ' AND i.rowid IN (SELECT rid FROM record_tokens WHERE token = ?)';
      values.push(t);
    }
  }
  return { sql, values, tableKey };
}

function isComplete(db: Db, tableKey: string): boolean {
  const row = db.prepare('SELECT complete, version FROM record_index_state WHERE tableKey = ?').get(tableKey) as
    { complete: number; version: number } | undefined;
  return row !== undefined && row.complete === 1 && row.version === RECORD_INDEX_VERSION;
}

export function readWindow(db: Db, key: Buffer | null, args: Args, openItem: (stored: string) => unknown): string {
  const f = buildFilter(key, args);
  let order = 'at';
  if (args.order !== undefined && args.order !== null) {
    if (typeof args.order !== 'string' || !COLUMNS.includes(args.order)) throw new HostFailure('window: unknown order');
    order = args.order;
  }
  const dir = args.desc === true ? ' DESC' : ' ASC';
  const offset = Number.isInteger(args.offset) ? Math.max(0, args.offset as number) : 0;
  const limit = Number.isInteger(args.limit) ? Math.min(MAX_LIMIT, Math.max(0, args.limit as number)) : 50;
  const total = Number(
    db
      .prepare(`SELECT COUNT(1) FROM record_index i WHERE ${f.sql}`)
      .pluck()
      .get(...f.values),
  );
  const stored = db
    .prepare(
      `SELECT r.value FROM record_index i JOIN records r ON r.pk = i.tableKey || '::' || i.id WHERE ${f.sql} ORDER BY i.${order}${dir}, i.id${dir} LIMIT ? OFFSET ?`,
    )
    .pluck()
    .all(...f.values, limit, offset) as unknown[];
  const rows: unknown[] = [];
  let failed = 0;
  for (const v of stored) {
    if (typeof v !== 'string') continue;
    const item = openItem(v);
    if (item === FAILED) failed += 1;
    else if (item !== SKIPPED) rows.push(item);
  }
  return JSON.stringify({ rows, total, complete: isComplete(db, f.tableKey), failed });
}

export const FAILED = Symbol('failed');
export const SKIPPED = Symbol('skipped');

export function readSums(db: Db, key: Buffer | null, args: Args): unknown[] {
  const f = buildFilter(key, args);
  let group = '';
  if (args.groupBy !== undefined && args.groupBy !== null) {
    if (typeof args.groupBy !== 'string' || !COLUMNS.includes(args.groupBy) || args.groupBy === 'id')
      throw new HostFailure('window: unknown groupBy');
    group = args.groupBy;
  }
  const rows = db
    .prepare(
      `SELECT ${group ? `i.${group}` : 'NULL'} AS key, COUNT(1) AS count, TOTAL(i.amount) AS amount, TOTAL(i.qty) AS qty FROM record_index i WHERE ${f.sql}${group ? ` GROUP BY i.${group} ORDER BY i.${group}` : ''}`,
    )
    .all(...f.values) as Array<{ key: unknown; count: number; amount: number; qty: number }>;
  return rows.map((r) => ({ key: r.key ?? null, count: r.count, amount: r.amount, qty: r.qty }));
}
