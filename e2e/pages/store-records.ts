// What the store holds on disk, read back through the host's bulk read (the
// program's own decryption): stock of products, the ledger, sales and
// returns; or as stored, sealed or not, for a check of encryption at rest. Also the store's deletion code, written as the administrator's
// settings write it (a PBKDF2 hash in `kv` under deletion_code:<store>):
// no page sets it yet, and the sale and return deletions ask for it.
import { join } from 'node:path';
import type { KestrovaApp } from '../harness/app';
import type { Profile } from '../harness/profile';
import { DATA_STORE, DataStoreView, storeDbFileName } from './data-store';
import { HOST_CALL } from './shared-scripts';

export const STORE_TABLES = { products: 'products', sales: 'sales', finance: 'finance', returns: 'devolucoes' } as const;

export interface Movimento {
  id: string;
  tipo: string;
  valor: number;
  origem_tipo?: string;
  origem_id?: string;
  categoria?: string;
}

/** One stored row: `name` is "<tableKey>::<id>" for a record, the key for a key-value entry. */
export interface StoredValue {
  name: string;
  value: string;
}

export class StoreRecords {
  constructor(
    private readonly app: KestrovaApp,
    private readonly profile: Profile,
  ) {}

  private async storeDb(): Promise<string> {
    const storeId = await new DataStoreView(this.app).storedStoreId();
    return join(this.profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  }

  async read<T = Record<string, unknown>>(tableKey: string): Promise<T[]> {
    const loaded = await this.app.runAsync<{ items: unknown[] }>(
      `const [db, tableKey, keyFile] = args;
       ${HOST_CALL}
       await call('sql|load', { db });
       return await call('sql|load_records', { db, tableKey, keyFile });`,
      `sqlite::${await this.storeDb()}`,
      tableKey,
      join(this.profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile),
    );
    return loaded.items.map((item) => (typeof item === 'string' ? JSON.parse(item) : item)) as T[];
  }

  private selectStored(db: string, query: string): Promise<StoredValue[]> {
    return this.app.runAsync<StoredValue[]>(
      `const [db, query] = args;
       ${HOST_CALL}
       await call('sql|load', { db });
       return await call('sql|select', { db, query, values: [] });`,
      db,
      query,
    );
  }

  /** Every record of the store's file as stored: "enc:v1:…" when sealed. */
  async storedRecords(): Promise<StoredValue[]> {
    return this.selectStored(`sqlite::${await this.storeDb()}`, 'SELECT pk AS name, value FROM records ORDER BY pk');
  }

  /** Every entry of the key-value file as stored. */
  storedKv(): Promise<StoredValue[]> {
    return this.selectStored(
      `sqlite::${join(this.profile.appData, DATA_STORE.dbFolder, storeDbFileName('__global__'))}`,
      'SELECT key AS name, value FROM kv ORDER BY key',
    );
  }

  async stock(nome: string): Promise<number | null> {
    const produto = (await this.read<{ nome: string; estoque: number }>(STORE_TABLES.products)).find((p) => p.nome === nome);
    return produto ? produto.estoque : null;
  }

  ledger(): Promise<Movimento[]> {
    return this.read<Movimento>(STORE_TABLES.finance);
  }

  async storeDeletionCode(code: string): Promise<void> {
    const storeId = await new DataStoreView(this.app).storedStoreId();
    await this.app.runAsync(
      `const [db, key, code] = args;
       ${HOST_CALL}
       const salt = crypto.getRandomValues(new Uint8Array(16));
       const hex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
       const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(code), 'PBKDF2', false, ['deriveBits']);
       const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 150000 }, base, 256);
       await call('sql|load', { db });
       await call('sql|execute', {
         db,
         query: 'INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt',
         values: [key, 'pbkdf2:sha256:150000:' + hex(salt) + ':' + hex(new Uint8Array(bits)), Date.now()],
       });`,
      `sqlite::${join(this.profile.appData, DATA_STORE.dbFolder, storeDbFileName('__global__'))}`,
      `deletion_code:${storeId}`,
      code,
    );
  }
}
