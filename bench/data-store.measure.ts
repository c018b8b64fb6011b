// See data-store.config.mts. Records are sealed in the stored format with a
// key file put in place first, so the figures include decryption.
import * as nodeCrypto from 'node:crypto';
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'vitest';
import { freshData } from '../web/test-support/data-fresh';

// better-sqlite3 lives in web/node_modules, outside this folder's reach.
const Database = createRequire(nodePath.join(__dirname, '..', 'web', 'package.json'))(
  'better-sqlite3',
) as typeof import('better-sqlite3');

const SIZES = (process.env.KESTROVA_BENCH_SIZES ?? '10000,100000').split(',').map(Number);
const WRITES = Number(process.env.KESTROVA_BENCH_WRITES ?? 7);
const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';

function sale(i: number): Record<string, unknown> {
  return {
    id: `venda-${String(i).padStart(7, '0')}`,
    numero: `V-${String(i).padStart(4, '0')}`,
    storeId: STORE,
    store_id: STORE,
    cliente_nome: 'Cliente de Teste da Silva',
    itens: [
      { produto_id: `p${i % 500}`, nome: 'Película de vidro 3D', quantidade: 2, preco_unitario: 19.9, subtotal: 39.8 },
      { produto_id: `p${(i + 7) % 500}`, nome: 'Capa anti-impacto', quantidade: 1, preco_unitario: 49.9, subtotal: 49.9 },
    ],
    total_bruto: 89.7,
    desconto: 0,
    total_final: 89.7,
    forma_pagamento: 'pix',
    vendedor: 'atendente',
    data: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
    created_at: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
  };
}

function seal(key: Buffer, text: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return `enc:v1:${iv.toString('base64')}:${body.toString('base64')}`;
}

function seed(appData: string, count: number): { key: Buffer; bytes: number } {
  const key = nodeCrypto.randomBytes(32);
  nodeFs.mkdirSync(nodePath.join(appData, 'secure'), { recursive: true });
  nodeFs.writeFileSync(nodePath.join(appData, 'secure', 'crypto.key'), key);
  nodeFs.writeFileSync(nodePath.join(appData, 'secure', 'crypto.key.bak'), key);
  const file = nodePath.join(appData, 'db', `kestrova-${STORE}.db`);
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.exec('CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
  let bytes = 0;
  db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const item = sale(i);
      const value = seal(key, JSON.stringify(item));
      bytes += value.length;
      insert.run(`sales::${item.id}`, 'sales', item.id, value, 1_740_000_000_000 + i);
    }
  })();
  db.close();
  return { key, bytes };
}

const ms = (from: number) => performance.now() - from;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x: number) => `${x.toFixed(1)} ms`;

test('data store figures', async () => {
  const lines: string[] = [];
  for (const size of SIZES) {
    globalThis.localStorage?.clear();
    const { data, dirs } = await freshData();
    data.persistStoreId(STORE, { force: true });
    const seeded = seed(dirs.appData, size);

    let t = performance.now();
    await data.openStoreDatabase(STORE);
    const openMs = ms(t);

    const store = data.createLocalStore('sales');
    t = performance.now();
    const loaded = await store.preload();
    const preloadMs = ms(t);
    if (loaded !== size) throw new Error(`loaded ${loaded} of ${size}`);

    t = performance.now();
    store.list();
    const listMs = ms(t);

    const writes: number[] = [];
    for (let i = 0; i < WRITES; i++) {
      const item = { ...sale(i), total_final: 100 + i };
      t = performance.now();
      const ok = await store.upsert(item as never);
      writes.push(ms(t));
      if (!ok) throw new Error('upsert failed');
    }
    const snapshotKept = globalThis.localStorage?.getItem(`kestrova:${STORE}:sales:fallback-snapshot`) != null;
    lines.push(
      `${size.toLocaleString('en-US')} records (${(seeded.bytes / 1e6).toFixed(1)} MB stored): ` +
        `open ${fmt(openMs)}, preload+decrypt ${fmt(preloadMs)} (${((preloadMs * 1000) / size).toFixed(1)} µs/record), ` +
        `list() copy ${fmt(listMs)}, verified upsert first ${fmt(writes[0])} / median ${fmt(median(writes))} ` +
        `(fallback snapshot ${snapshotKept ? 'written' : 'too big for local storage, kept as it was'})`,
    );
  }
  console.log(['', '[bench:data-store]', ...lines, ''].join('\n'));
});
