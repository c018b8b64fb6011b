// See bulk-read-memory.config.mts. One installation whose store holds
// 100,000 encrypted sales (≈1 KB of JSON each, items included), read 16
// times through the host's bulk read (`sql|load_records`) from the page,
// the page dropping each answer. Figures: the host process's resident size
// (all of it, and its heap alone) before the reads and after reads 1, 4, 8,
// 12 and 16, and the web process's beside it. KESTROVA_BENCH_SIZE changes
// the number of sales, KESTROVA_BENCH_READS the number of reads.
import * as nodeCrypto from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { childrenOf } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../e2e/pages/data-store';

const SIZE = Number(process.env.KESTROVA_BENCH_SIZE ?? 100000);
const READS = Number(process.env.KESTROVA_BENCH_READS ?? 16);
const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const TABLE = 'sales';

function sale(i: number): Record<string, unknown> {
  const at = new Date(1_740_000_000_000 + i * 600_000).toISOString();
  return {
    id: `venda-${String(i).padStart(7, '0')}`,
    data: at,
    vendedor: 'Balcão',
    clienteNome: `Cliente ${i % 5000} da Conceição`,
    itens: [1, 2, 3].map((n) => ({
      produtoId: `prod-${(i * n) % 100000}`,
      nome: `Película de vidro 3D para celular modelo ${(i * n) % 977}`,
      quantidade: n,
      precoUnitario: 19.9,
      subtotal: 19.9 * n,
    })),
    total: 119.4,
    total_final: 119.4,
    formaPagamento: 'pix',
    numero_venda: `V-${String(i).padStart(4, '0')}`,
    number_status: 'final',
    status_pagamento: 'pago',
    storeId: STORE,
  };
}

function seal(key: Buffer, text: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

function seed(file: string, key: Buffer): number {
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.exec('CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
  let plain = 0;
  db.transaction(() => {
    for (let i = 0; i < SIZE; i++) {
      const text = JSON.stringify(sale(i));
      plain += Buffer.byteLength(text);
      insert.run(`${TABLE}::venda-${i}`, TABLE, `venda-${i}`, seal(key, text), 1_740_000_000_000 + i);
    }
  })();
  db.pragma('wal_checkpoint(TRUNCATE)');
  db.close();
  return plain;
}

// "VmRSS" (all) and "RssAnon" (heap) of a process, in MB.
function resident(pid: number): { all: number; heap: number } {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const mb = (field: string) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)?.[1] ?? 0) / 1024;
  return { all: mb('VmRSS'), heap: mb('RssAnon') };
}

const READ = `
  const [db, table, keyFile] = args;
  const loaded = await window.__kestrovaIpc.postMessage(JSON.stringify({ cmd: 'sql|load_records', args: { db, tableKey: table, keyFile } }));
  return loaded.items.length;`;

test('the host’s resident size over repeated bulk reads', async () => {
  const profile = createProfile();
  try {
    const launch = () => KestrovaApp.launchForProfile(profile);
    const first = await launch();
    const view = new DataStoreView(first);
    await view.waitUntilReady(60000);
    let storeId = await view.storedStoreId();
    if (!storeId) {
      storeId = STORE;
      await view.setLocalItems({ [DATA_STORE.keys.storeId[0]]: STORE });
    }
    await first.quit();

    const secure = join(profile.appData, DATA_STORE.secureFolder);
    const keyFile = join(secure, DATA_STORE.keyFile);
    mkdirSync(secure, { recursive: true });
    let key: Buffer;
    try {
      key = readFileSync(keyFile).subarray(0, 32);
    } catch {
      key = nodeCrypto.randomBytes(32);
      writeFileSync(keyFile, key, { mode: 0o600 });
      writeFileSync(join(secure, DATA_STORE.keyBackupFile), key, { mode: 0o600 });
    }
    const dbFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
    mkdirSync(join(profile.appData, DATA_STORE.dbFolder), { recursive: true });
    const plain = seed(dbFile, Buffer.from(key));

    const app = await launch();
    await app.waitFor(() => app.run<boolean>('return window.__kestrovaSqliteReady === true;'), { timeoutMs: 120000, message: 'the boot load' });
    const db = `sqlite::${dbFile}`;
    await app.invoke('sql|load', { db });
    const web = () => childrenOf(app.pid).find((c) => c.comm.startsWith('WebKitWebProces'))?.pid;
    const line = (label: string) => {
      const host = resident(app.pid);
      const webPid = web();
      const w = webPid ? resident(webPid).all : Number.NaN;
      return `  ${label.padEnd(16)} host ${host.all.toFixed(0)} MB (heap ${host.heap.toFixed(0)} MB), web process ${w.toFixed(0)} MB`;
    };
    const lines = [`${SIZE} sales, ${(plain / 1e6).toFixed(1)} MB plain, ${READS} bulk reads`, line('before the reads')];
    for (let r = 1; r <= READS; r++) {
      const count = await app.runAsync<number>(READ, db, TABLE, keyFile);
      if (count !== SIZE) throw new Error(`read ${r} answered ${count} records`);
      if (r === 1 || r % 4 === 0) lines.push(line(`after read ${r}`));
    }
    await app.kill();
    console.log(lines.join('\n'));
  } finally {
    await profile.dispose();
  }
});
