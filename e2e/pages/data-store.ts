// What the window shows of its data store: the window flags that mirror the
// store's state for diagnostics, and the local-storage keys the boot reads
// and writes. Key names and flag names live here, not in the tests.
import type { KestrovaApp } from '../harness/app';
import { HOST_CALL } from './shared-scripts';

export const DATA_STORE = {
  flags: {
    ready: '__kestrovaSqliteReady',
    error: '__kestrovaSqliteError',
    corrupted: '__kestrovaDbCorrupted',
    cryptoDisabled: '__kestrovaCryptoDisabled',
    cryptoDisabledReason: '__kestrovaCryptoDisabledReason',
  },
  // This run's window copy of the store identifier, read before the local copies.
  storeIdGlobal: '__KESTROVA_SINGLE_STORE_ID',
  keys: {
    // The store identifier's local copies, in the order they are read.
    storeId: ['kestrova:singleStoreId', 'kestrova:storeId', 'active_store_id', 'STORE_ID'],
    deviceId: 'kestrova-device-id',
    legacyCustomers: 'kestrova-clientes',
    // The store-scoped list the legacy one moves to before it reaches SQLite.
    scopedCustomers: (storeId: string) => `kestrova:${storeId}:customers`,
    // The key-value entry of the local users (sealed).
    localUsers: 'local_users_v1',
  },
  // Key-value entries stored sealed; every other entry is plain.
  sealedKv: (key: string) => key === 'local_users_v1' || key === 'kestrova:captured-errors' || key.startsWith('company_row:'),
  tableKeys: { customers: 'customers' },
  encryptedPrefix: 'enc:v1:',
  // Folders and files under the program's application data folder.
  dbFolder: 'db',
  secureFolder: 'secure',
  keyFile: 'crypto.key',
  keyBackupFile: 'crypto.key.bak',
  deviceIdFile: 'device_id.txt',
} as const;

export interface LoadRead {
  items: string;
  count: number;
  rows: number;
  encrypted: number;
  failed: number;
}

export interface DataStoreFlags {
  ready: boolean;
  // Not `error`: the WebDriver client takes an answer with that key for a failed command.
  sqliteError: string | null;
  corrupted: boolean;
  cryptoDisabled: boolean;
  cryptoDisabledReason: string | null;
}

// The store database's file name: the identifier lower-cased, every other
// character than a-z, 0-9, "_" and "-" turned into "-", runs joined, 60 kept.
export function storeDbFileName(storeId: string): string {
  const token = storeId.toLowerCase().replace(/[^a-z0-9_-]/g, '-').replace(/-+/g, '-').slice(0, 60) || 'default';
  return `kestrova-${token}.db`;
}

export class DataStoreView {
  constructor(private readonly app: KestrovaApp) {}

  flags(): Promise<DataStoreFlags> {
    const f = DATA_STORE.flags;
    return this.app.run<DataStoreFlags>(
      'const [names] = arguments; const w = window;' +
        'const text = (v) => (typeof v === "string" ? v : v == null ? null : String(v));' +
        'return { ready: w[names.ready] === true, sqliteError: text(w[names.error]), corrupted: w[names.corrupted] === true,' +
        ' cryptoDisabled: w[names.cryptoDisabled] === true, cryptoDisabledReason: text(w[names.cryptoDisabledReason]) };',
      f,
    );
  }

  /** Waits until the boot's load of the core collections has ended, whatever its outcome. */
  async waitUntilReady(timeoutMs = 20000): Promise<DataStoreFlags> {
    return this.app.waitFor(
      async () => {
        const flags = await this.flags();
        return flags.ready ? flags : null;
      },
      { timeoutMs, message: `the data store's start-up load (${DATA_STORE.flags.ready})` },
    );
  }

  localItem(key: string): Promise<string | null> {
    return this.app.run<string | null>('return localStorage.getItem(arguments[0]);', key);
  }

  /** Sets each key to its text; a null removes the key. */
  async setLocalItems(items: Record<string, string | null>): Promise<void> {
    await this.app.run(
      'const [items] = arguments;' +
        'for (const [k, v] of Object.entries(items)) { if (v === null) localStorage.removeItem(k); else localStorage.setItem(k, v); }',
      items,
    );
  }

  /**
   * One collection read the two ways the page can: the host's bulk read
   * (`sql|load_records`) and the page's own path (one select, Web Crypto per
   * value, JSON.parse per value). Answers the records kept and the counts.
   */
  async readBothWays(dbFile: string, tableKey: string, keyFile: string): Promise<{ bulk: LoadRead; own: LoadRead }> {
    return this.app.runAsync<{ bulk: LoadRead; own: LoadRead }>(
      `const [db, table, keyFile] = args;
      ${HOST_CALL}
      const isRecord = (v) => !!v && typeof v === 'object' && !Array.isArray(v) && typeof v.id === 'string';
      await call('sql|load', { db });
      const loaded = await call('sql|load_records', { db, tableKey: table, keyFile });
      const bulkItems = [];
      for (const item of loaded.items) {
        if (typeof item !== 'string') { if (isRecord(item)) bulkItems.push(item); continue; }
        try { const v = JSON.parse(item); if (isRecord(v)) bulkItems.push(v); } catch {}
      }
      const raw = await call('fs|read_file', { path: keyFile });
      const b64 = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
      const key = await crypto.subtle.importKey('raw', b64(raw).slice(0, 32), { name: 'AES-GCM' }, false, ['decrypt']);
      const rows = await call('sql|select', { db, query: 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC', values: [table] });
      const ownItems = [];
      let encrypted = 0, failed = 0;
      for (const row of rows) {
        if (typeof row.value !== 'string') continue;
        let text = row.value;
        if (text.startsWith('enc:v1:')) {
          encrypted += 1;
          try {
            const body = text.slice(7); const cut = body.indexOf(':');
            text = new TextDecoder().decode(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: b64(body.slice(0, cut)) }, key, b64(body.slice(cut + 1))));
          } catch { failed += 1; continue; }
        }
        try { const v = JSON.parse(text); if (isRecord(v)) ownItems.push(v); } catch {}
      }
      return {
        bulk: { items: JSON.stringify(bulkItems), count: bulkItems.length, rows: loaded.rows, encrypted: loaded.encrypted, failed: loaded.failed },
        own: { items: JSON.stringify(ownItems), count: ownItems.length, rows: rows.length, encrypted, failed },
      };`,
      `sqlite::${dbFile}`,
      tableKey,
      keyFile,
    );
  }

  /** The store identifier as its first local copy holds it. */
  async storedStoreId(): Promise<string> {
    for (const key of DATA_STORE.keys.storeId) {
      const value = ((await this.localItem(key)) ?? '').trim();
      if (value) return value;
    }
    return '';
  }
}
