// The backup file the host writes (src/backup/document.cpp) must be the
// one the page writes: both sides are held to one committed file, built
// here by the format's reference text from a store's raw rows. The host test
// (tests/host/backup_document_test.cpp) writes the same store and compares.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { invoke, sql } from '../platform';
import { hostDouble } from '../test-support/setup';
import { pickedBackup } from '../test-support/picked-backup';
import { BACKUP_COLLECTIONS, computeBackupIntegrity, verifyBackupIntegrity } from './format';
import { openBackupFile } from './open-file';
import type { BackupDocument } from './types';

interface GoldenStore {
  document: string;
  storeFallback: string;
  collections: { key: string; tableKey: string }[];
  rows: { tableKey: string; id: string; value: string }[];
}

const fixture = (name: string) => new URL(`./fixtures/${name}`, import.meta.url);
const store = JSON.parse(readFileSync(fixture('host-golden.store.json'), 'utf8')) as GoldenStore;
const golden = readFileSync(fixture('host-golden.backup.json'), 'utf8');

async function pageFile(): Promise<string> {
  const document = JSON.parse(store.document) as BackupDocument;
  const data = document.data as unknown as Record<string, unknown[]>;
  for (const { key, tableKey } of store.collections) {
    data[key] = store.rows.filter((row) => row.tableKey === tableKey).map((row) => JSON.parse(row.value) as unknown);
  }
  document.integrity = await computeBackupIntegrity(document, store.storeFallback);
  // The format's text, as a backup file has always been written: two-space JSON.
  return JSON.stringify(document, null, 2);
}

describe('the backup file the host writes', () => {
  it('lists every collection the page backs up, in its order', () => {
    expect(store.collections).toEqual(BACKUP_COLLECTIONS.map(({ key, tableKey }) => ({ key, tableKey })));
    expect(JSON.stringify(JSON.parse(store.document))).toBe(store.document);
  });

  it('is byte for byte the file the page writes from the same rows', async () => {
    expect(await pageFile()).toBe(golden);
  });

  it.each([
    ['host-golden.backup.json', 'b.json'],
    ['host-golden.backup.zip', 'b.zip'],
  ])('%s opens for a restore with its integrity intact', async (name, as) => {
    const opened = await openBackupFile(await pickedBackup(as, readFileSync(fixture(name))));
    if (!opened.ok) throw new Error(opened.message);
    expect(await verifyBackupIntegrity(opened.backup)).toEqual({ ok: true });
    expect(opened.backup.clientId).toBe((JSON.parse(golden) as BackupDocument).clientId);
  });
});

// Vitest saves backups through the test double's `backup|export`: it must
// write what the host writes, or the page's tests would check another file.
describe("the test double's backup export", () => {
  async function exported(kind: 'json' | 'json.gz' | 'zip'): Promise<Buffer> {
    const dir = hostDouble().dirs.appData;
    const alias = `sqlite::${dir}/golden-${kind}.db`;
    const db = await sql.loadDatabase(alias);
    await db.execute(
      'CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)',
    );
    let at = 0;
    for (const row of store.rows) {
      at += 1;
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`${row.tableKey}::${row.id}`, row.tableKey, row.id, row.value, at]);
    }
    const path = join(dir, `golden.${kind}`);
    await invoke('backup|export', {
      db: alias,
      keyFile: null,
      kind,
      document: store.document,
      collections: store.collections,
      storeFallback: store.storeFallback,
      attachmentRows: 'usadosArquivos',
      attachmentFolder: null,
      path,
      ...(kind === 'zip' ? { meta: '{"format":"zip"}', dosTime: 0x7a21, dosDate: 0x5c61 } : {}),
    });
    return readFileSync(path);
  }

  it.each<['json' | 'json.gz' | 'zip', (file: Buffer) => Promise<string>]>([
    ['json', async (file) => file.toString('utf8')],
    ['json.gz', async (file) => gunzipSync(file).toString('utf8')],
    ['zip', async (file) => new TextDecoder().decode(unzipSync(new Uint8Array(file))['backup.json'])],
  ])('a %s file holds byte for byte the committed document', async (kind, documentOf) => {
    expect(await documentOf(await exported(kind))).toBe(golden);
  });
});
