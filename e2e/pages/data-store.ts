// What the window shows of its data store: the window flags that mirror the
// store's state for diagnostics, and the local-storage keys the boot reads
// and writes. Key names and flag names live here, not in the tests.
import type { KestrovaApp } from '../harness/app';

export const DATA_STORE = {
  flags: {
    ready: '__kestrovaSqliteReady',
    error: '__kestrovaSqliteError',
    corrupted: '__kestrovaDbCorrupted',
    cryptoDisabled: '__kestrovaCryptoDisabled',
    cryptoDisabledReason: '__kestrovaCryptoDisabledReason',
  },
  keys: {
    // The store identifier's local copies, in the order they are read.
    storeId: ['kestrova:singleStoreId', 'kestrova:storeId', 'active_store_id', 'STORE_ID'],
    deviceId: 'kestrova-device-id',
    legacyCustomers: 'kestrova-clientes',
    // The store-scoped list the legacy one moves to before it reaches SQLite.
    scopedCustomers: (storeId: string) => `kestrova:${storeId}:customers`,
  },
  tableKeys: { customers: 'customers' },
  encryptedPrefix: 'enc:v1:',
  // Folders and files under the program's application data folder.
  dbFolder: 'db',
  secureFolder: 'secure',
  keyFile: 'crypto.key',
  keyBackupFile: 'crypto.key.bak',
  deviceIdFile: 'device_id.txt',
} as const;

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

  /** The store identifier as its first local copy holds it. */
  async storedStoreId(): Promise<string> {
    for (const key of DATA_STORE.keys.storeId) {
      const value = ((await this.localItem(key)) ?? '').trim();
      if (value) return value;
    }
    return '';
  }
}
