// SQL bridge: one SQLite connection per alias; the host runs an alias's
// statements one at a time in the order they were sent, so transactions may
// be sent as plain statements (BEGIN IMMEDIATE … COMMIT).
import { invoke } from './invoke';

type SqlValue = string | number | boolean | null;

export interface ExecuteResult {
  rowsAffected: number;
  // Integers beyond ±(2^53 − 1) cross as decimal text so no digit is lost.
  lastInsertId: number | string;
}

export type Row = Record<string, unknown>;

function sqlLoad(connection: string): Promise<string> {
  return invoke<string>('sql|load', { db: connection });
}

function sqlExecute(db: string, query: string, values: unknown[] = []): Promise<ExecuteResult> {
  return invoke<ExecuteResult>('sql|execute', { db, query, values });
}

function sqlSelect<T = Row>(db: string, query: string, values: unknown[] = []): Promise<T[]> {
  return invoke<T[]>('sql|select', { db, query, values });
}

// One collection's load read, opened and checked by the host (see
// src/ext/sql_records.h): `items` holds the records as values, and as text
// any value the host could not parse, for the page's JSON.parse to judge.
export interface LoadedRecords {
  items: unknown[];
  rows: number;
  encrypted: number;
  failed: number;
}

// The host hands over the answer's JSON text as it is; the binding builds the
// values from it once, records keeping their keys' stored order.
export function sqlLoadRecords(db: string, tableKey: string, keyFile: string | null): Promise<LoadedRecords> {
  return invoke<LoadedRecords>('sql|load_records', { db, tableKey, keyFile });
}

// The record index beside a store's records (src/ext/record_index.h): the
// connection's own triggers keep it in step with every write once opened;
// an existing store is indexed in steps; windows, sums and single records
// are read on a connection of their own, so they never wait behind a write.
export interface IndexProgress {
  indexed: number;
  total: number;
  complete: boolean;
}

export interface WindowArgs {
  tableKey: string;
  search?: string;
  where?: Record<string, SqlValue | SqlValue[]>;
  range?: { field: string; from?: number | string | null; to?: number | string | null };
  order?: string;
  desc?: boolean;
  offset?: number;
  limit?: number;
}

interface WindowAnswer {
  rows: unknown[];
  total: number;
  complete: boolean;
  failed: number;
}

export interface WindowSum {
  key: SqlValue;
  count: number;
  amount: number;
  qty: number;
}

export function sqlIndexOpen(db: string, keyFile: string | null): Promise<boolean> {
  return invoke<boolean>('sql|index_open', { db, keyFile });
}

export function sqlIndexStep(db: string, tableKey: string, batch?: number): Promise<IndexProgress> {
  return invoke<IndexProgress>('sql|index_step', batch === undefined ? { db, tableKey } : { db, tableKey, batch });
}

export function sqlWindow(db: string, keyFile: string | null, args: WindowArgs): Promise<WindowAnswer> {
  return invoke<WindowAnswer>('sql|window', { ...args, db, keyFile });
}

export function sqlWindowSums(db: string, keyFile: string | null, args: WindowArgs & { groupBy?: string }): Promise<WindowSum[]> {
  return invoke<WindowSum[]>('sql|window_sums', { ...args, db, keyFile });
}

export function sqlWindowGet(db: string, keyFile: string | null, tableKey: string, id: string): Promise<unknown> {
  return invoke<unknown>('sql|window_get', { db, keyFile, tableKey, id });
}

function sqlClose(db?: string): Promise<boolean> {
  return invoke<boolean>('sql|close', db === undefined ? {} : { db });
}

export interface SqlConnection {
  readonly alias: string;
  execute(query: string, values?: unknown[]): Promise<ExecuteResult>;
  select<T = Row>(query: string, values?: unknown[]): Promise<T[]>;
  close(): Promise<boolean>;
}

// Opens (or reuses) the connection for "sqlite::<path>" and answers a handle.
export async function loadDatabase(connection: string): Promise<SqlConnection> {
  const alias = await sqlLoad(connection);
  return {
    alias,
    execute: (query, values) => sqlExecute(alias, query, values),
    select: (query, values) => sqlSelect(alias, query, values),
    close: () => sqlClose(alias),
  };
}
