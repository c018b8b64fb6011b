// The 18 collections and their repositories: the one way every service reads
// and writes a collection. A repository adds the collection-level rules on
// top of its SqliteLocalStore: removing an id that is not in the collection
// writes nothing (so a service that deletes must `await listAsync()` first),
// and a bulk restore falls back to single writes.
import { logger } from '../diagnostics/logger';
import { errorText, NO_MESSAGE, whenSignedIn } from '../platform';
import {
  createLocalStore,
  installRepoChangeBus,
  setLoadsFirst,
  type EntityRecord,
  type LocalStoreOptions,
  type SqliteLocalStore,
} from './local-store';
import { writeScopedJson } from './scoped-storage';
import { getActiveStoreId, getValidStoreId, STORE_CHANGED_EVENT } from './store-id';
import { runWhenIdle } from './pending';
import { sealStoredPlainText } from './reseal';
import { loadStoreFileIncident, noteStoreRecordCount } from './store-file';
import { emitEvent } from '../events';
import { setDataStoreFlag } from './flags';
import { REPO_EVENTS } from './local-store';
import { moveStoreIndex } from './window';
import { storage } from '../platform/storage';

interface CollectionInfo {
  repository: string;
  tableName: string;
  tableKey: string;
  backupKey: string;
  legacyKey: string | null;
}

export const COLLECTION_TABLE: readonly CollectionInfo[] = [
  { repository: 'clientesRepo', tableName: 'clientes', tableKey: 'customers', backupKey: 'clientes', legacyKey: 'kestrova-clientes' },
  { repository: 'produtosRepo', tableName: 'produtos', tableKey: 'products', backupKey: 'produtos', legacyKey: 'kestrova-produtos' },
  { repository: 'vendasRepo', tableName: 'vendas', tableKey: 'sales', backupKey: 'vendas', legacyKey: 'kestrova-vendas' },
  { repository: 'ordensRepo', tableName: 'ordens_servico', tableKey: 'orders', backupKey: 'ordens', legacyKey: 'kestrova-ordens' },
  { repository: 'financeiroRepo', tableName: 'financeiro', tableKey: 'finance', backupKey: 'financeiro', legacyKey: 'kestrova-movimentacoes' },
  { repository: 'cobrancasRepo', tableName: 'cobrancas', tableKey: 'cobrancas', backupKey: 'cobrancas', legacyKey: 'kestrova-cobrancas' },
  { repository: 'devolucoesRepo', tableName: 'devolucoes', tableKey: 'devolucoes', backupKey: 'devolucoes', legacyKey: 'kestrova-devolucoes' },
  { repository: 'encomendasRepo', tableName: 'encomendas', tableKey: 'encomendas', backupKey: 'encomendas', legacyKey: 'kestrova-encomendas' },
  { repository: 'fornecedoresRepo', tableName: 'fornecedores', tableKey: 'fornecedores', backupKey: 'fornecedores', legacyKey: null },
  { repository: 'recibosRepo', tableName: 'recibos', tableKey: 'recibos', backupKey: 'recibos', legacyKey: 'kestrova-recibos' },
  { repository: 'codigosRepo', tableName: 'codigos', tableKey: 'codigos', backupKey: 'codigos', legacyKey: 'kestrova-codigos' },
  { repository: 'settingsRepo', tableName: 'settings', tableKey: 'settings', backupKey: 'settings', legacyKey: null },
  { repository: 'pessoasRepo', tableName: 'pessoas', tableKey: 'pessoas', backupKey: 'pessoas', legacyKey: null },
  { repository: 'usadosRepo', tableName: 'usados', tableKey: 'usados', backupKey: 'usados', legacyKey: null },
  { repository: 'usadosVendasRepo', tableName: 'usados_vendas', tableKey: 'usados_vendas', backupKey: 'usadosVendas', legacyKey: null },
  { repository: 'usadosArquivosRepo', tableName: 'usados_arquivos', tableKey: 'usados_arquivos', backupKey: 'usadosArquivos', legacyKey: null },
  { repository: 'taxasPagamentoRepo', tableName: 'taxas_pagamento', tableKey: 'taxas_pagamento', backupKey: 'taxasPagamento', legacyKey: null },
  { repository: 'soldDevicesRepo', tableName: 'sold_devices', tableKey: 'sold_devices', backupKey: 'soldDevices', legacyKey: null },
];

// Older versions kept whole lists under installation-wide keys.
const LEGACY_KEY_MAP: Readonly<Record<string, string>> = {
  'kestrova-clientes': 'customers',
  'kestrova-produtos': 'products',
  'kestrova-vendas': 'sales',
  'kestrova-ordens': 'orders',
  'kestrova-movimentacoes': 'finance',
  'kestrova-cobrancas': 'cobrancas',
  'kestrova-devolucoes': 'devolucoes',
  'kestrova-encomendas': 'encomendas',
  'kestrova-recibos': 'recibos',
  'kestrova-codigos': 'codigos',
  'kestrova-notificacoes': 'notificacoes',
  'kestrova-users': 'users',
  'kestrova-session': 'session',
};

const NEVER_MIGRATED = new Set([
  'kestrova-last-seen-version',
  'kestrova-update-cache',
  'kestrova-last-seen-update',
  'kestrova-update-read',
  'kestrova-remember-login',
  'kestrova-remember-email',
  'kestrova-remember-password',
]);
const NEVER_MIGRATED_PREFIXES = ['kestrova-remember-', 'kestrova-last-seen', 'kestrova-update-'];

const REPOSITORY_TEXTS = {
  partialBatch: (tableName: string, written: number, total: number) =>
    `[Repository:${tableName}] restoreMany parcial em lote (${written}/${total}), aplicando fallback`,
  batchFailed: (tableName: string) => `[Repository:${tableName}] restoreMany em lote falhou, aplicando fallback:`,
  migrationFatal: '[StoreMigration] ❌ Erro fatal na migração:',
  migrationKeyFailed: (key: string) => `[StoreMigration] falha ao migrar ${key}:`,
} as const;

export class Repository<T extends EntityRecord = EntityRecord> {
  readonly tableName: string;
  readonly localStore: SqliteLocalStore<T>;

  /** Its records must never be plain in local storage: the snapshot is sealed, or not kept. */
  readonly snapshotHasSecrets: boolean;

  constructor(tableName: string, tableKey: string, options: LocalStoreOptions = {}) {
    this.tableName = tableName;
    this.localStore = createLocalStore<T>(tableKey, options);
    this.snapshotHasSecrets = options.sealedSnapshot === true;
  }

  get tableKey(): string {
    return this.localStore.storageKey;
  }

  list(): T[] {
    return this.localStore.list();
  }

  /** The loaded list without a copy, for readers that only look; never change it. */
  items(): readonly T[] {
    return this.localStore.items();
  }

  isLoaded(): boolean {
    return this.localStore.isLoaded();
  }

  /** Held in memory now, whole or not, without starting a load; never change it. */
  held(): readonly T[] {
    return this.localStore.held();
  }

  async listAsync(): Promise<T[]> {
    try {
      await this.localStore.preload();
    } catch {
      // the load falls back to the snapshot by itself
    }
    return this.localStore.list();
  }

  /** The whole collection after its load, or null when that load failed. */
  async listLoadedAsync(): Promise<T[] | null> {
    const items = await this.listAsync();
    return this.localStore.lastLoadOk ? items : null;
  }

  getById(id: string): T | null {
    return this.localStore.getById(id);
  }

  upsert(item: T): Promise<T | null> {
    return this.localStore.upsert(item);
  }

  async remove(id: string): Promise<boolean> {
    if (this.localStore.getById(id) === null) return false;
    return this.localStore.remove(id);
  }

  /**
   * Removes a record that `has` finds, without loading a collection written
   * without a load; false (nothing written) when it finds none.
   */
  async removeStored(id: string): Promise<boolean> {
    if (!(await this.has(id))) return false;
    return this.localStore.remove(id);
  }

  /**
   * Whether the collection holds this id: the loaded list's answer, or, for a
   * collection written without a load and not loaded, its row on disk (so
   * that a service's check neither loads the collection nor misses a record
   * this run has not read).
   */
  async has(id: string): Promise<boolean> {
    if (!this.localStore.writesWithoutLoad || this.localStore.isLoaded()) return this.localStore.getById(id) !== null;
    if (this.localStore.held().some((item) => item.id === id)) return true;
    try {
      return await this.localStore.hasStoredRow(id);
    } catch {
      return false;
    }
  }

  /** An older version's list of this collection in local storage, moved into its empty table. */
  moveLegacyList(): Promise<void> {
    return this.localStore.moveLegacyList();
  }

  async restoreMany(items: T[]): Promise<number> {
    if (!Array.isArray(items) || items.length === 0) return 0;
    try {
      const written = await this.localStore.upsertMany(items);
      if (written === items.length) return written;
      logger.warn(REPOSITORY_TEXTS.partialBatch(this.tableName, written, items.length));
    } catch (err) {
      logger.warn(REPOSITORY_TEXTS.batchFailed(this.tableName), err);
    }
    let count = 0;
    for (const item of items) {
      try {
        if ((await this.localStore.upsert(item)) !== null) count += 1;
      } catch {
        // counted as not written
      }
    }
    return count;
  }

  clear(): Promise<boolean> {
    return this.localStore.clear();
  }

  count(): number {
    return this.localStore.count();
  }

  preloadLocal(): Promise<number> {
    return this.localStore.preload();
  }
}

function createRepository<T extends EntityRecord = EntityRecord>(
  tableName: string,
  tableKey: string,
  options: LocalStoreOptions = {},
): Repository<T> {
  return new Repository<T>(tableName, tableKey, options);
}

// Collections whose records carry people's data (names, phones, addresses,
// CPF, a device's IMEI or password, free notes about a person): their
// fallback snapshot is sealed with the data key, or not kept. Customers,
// the people of used-device deals, suppliers' contacts, customer orders,
// service orders, sales, receivables, receipts and returns name the
// customer; ledger descriptions name the customer of a receivable, an order
// or a return; used devices carry the IMEI and the seller, their sales the
// buyer, their attachments the names of a seller's document files; the
// store settings name the default technician; the sold-device rows of older
// versions are restored as they come. Products, card fees and service codes
// name no one and keep a plain snapshot.
export const SEALED_SNAPSHOT_TABLES: ReadonlySet<string> = new Set([
  'customers',
  'pessoas',
  'fornecedores',
  'encomendas',
  'orders',
  'sales',
  'cobrancas',
  'recibos',
  'devolucoes',
  'finance',
  'usados',
  'usados_vendas',
  'usados_arquivos',
  'settings',
  'sold_devices',
]);

// The collections that grow with the shop: their pages read windows from the
// host, and a single write (a sale and its postings, a product or its stock,
// a customer) never waits for, nor starts, a load of the whole collection.
const WRITTEN_WITHOUT_LOAD: ReadonlySet<string> = new Set(['sales', 'finance', 'products', 'customers']);

function collection(tableName: string, tableKey: string): Repository {
  return createRepository(tableName, tableKey, {
    sealedSnapshot: SEALED_SNAPSHOT_TABLES.has(tableKey),
    writesWithoutLoad: WRITTEN_WITHOUT_LOAD.has(tableKey),
  });
}

// Entity types belong to their owner subsystems; here a record is anything
// with a string id.
export const clientesRepo = collection('clientes', 'customers');
export const produtosRepo = collection('produtos', 'products');
export const vendasRepo = collection('vendas', 'sales');
export const ordensRepo = collection('ordens_servico', 'orders');
export const financeiroRepo = collection('financeiro', 'finance');
export const cobrancasRepo = collection('cobrancas', 'cobrancas');
export const devolucoesRepo = collection('devolucoes', 'devolucoes');
export const encomendasRepo = collection('encomendas', 'encomendas');
export const fornecedoresRepo = collection('fornecedores', 'fornecedores');
export const recibosRepo = collection('recibos', 'recibos');
export const codigosRepo = collection('codigos', 'codigos');
export const settingsRepo = collection('settings', 'settings');
export const pessoasRepo = collection('pessoas', 'pessoas');
export const usadosRepo = collection('usados', 'usados');
export const usadosVendasRepo = collection('usados_vendas', 'usados_vendas');
export const usadosArquivosRepo = collection('usados_arquivos', 'usados_arquivos');
export const taxasPagamentoRepo = collection('taxas_pagamento', 'taxas_pagamento');
const soldDevicesRepo = collection('sold_devices', 'sold_devices');

export const REPOSITORIES: Readonly<Record<string, Repository>> = {
  clientesRepo,
  produtosRepo,
  vendasRepo,
  ordensRepo,
  financeiroRepo,
  cobrancasRepo,
  devolucoesRepo,
  encomendasRepo,
  fornecedoresRepo,
  recibosRepo,
  codigosRepo,
  settingsRepo,
  pessoasRepo,
  usadosRepo,
  usadosVendasRepo,
  usadosArquivosRepo,
  taxasPagamentoRepo,
  soldDevicesRepo,
};

export function getRepositoryByTableKey(tableKey: string): Repository | null {
  return Object.values(REPOSITORIES).find((repo) => repo.tableKey === tableKey) ?? null;
}

export function filterValid<T>(list: readonly T[] | null | undefined, validator: (item: T) => boolean): T[] {
  if (!Array.isArray(list)) return [];
  return list.filter((item) => {
    try {
      return validator(item);
    } catch {
      return false;
    }
  });
}

// Always empty: this system keeps nothing to send anywhere.
export function getOutboxItems(): unknown[] {
  return [];
}

// ---------------------------------------------------------------------------
// One-time move of legacy local-storage lists

function legacyTarget(key: string): string | null {
  if (NEVER_MIGRATED.has(key) || NEVER_MIGRATED_PREFIXES.some((prefix) => key.startsWith(prefix))) return null;
  const legacy = key.startsWith('client_') ? `kestrova-${key.slice('client_'.length)}` : key;
  if (NEVER_MIGRATED.has(legacy) || NEVER_MIGRATED_PREFIXES.some((prefix) => legacy.startsWith(prefix))) return null;
  return Object.prototype.hasOwnProperty.call(LEGACY_KEY_MAP, legacy) ? LEGACY_KEY_MAP[legacy] : null;
}

function stamp(value: unknown, storeId: string): unknown {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return value;
  return { ...(value as Record<string, unknown>), store_id: storeId, storeId };
}

export function migrateLegacyStorage(): { migrated: number; errors: number } {
  const result = { migrated: 0, errors: 0 };
  const s = storage();
  if (!s) return result;
  try {
    const storeId = getValidStoreId() ?? '';
    const keys: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key !== null) keys.push(key);
    }
    for (const key of keys) {
      try {
        const mapped = legacyTarget(key);
        if (!mapped) continue;
        if (s.getItem(`kestrova:${storeId}:${mapped}`) !== null) continue;
        const text = s.getItem(key);
        if (!text) continue;
        let value: unknown;
        try {
          value = JSON.parse(text);
        } catch {
          continue;
        }
        let written: unknown;
        let count = 1;
        if (Array.isArray(value)) {
          written = value.map((item) => stamp(item, storeId));
          count = value.length;
        } else {
          written = stamp(value, storeId);
        }
        if (writeScopedJson(mapped, written).success) {
          result.migrated += count;
          s.removeItem(key);
        } else {
          result.errors += 1;
        }
      } catch (err) {
        result.errors += 1;
        logger.warn(REPOSITORY_TEXTS.migrationKeyFailed(key), err);
      }
    }
  } catch (err) {
    logger.error(REPOSITORY_TEXTS.migrationFatal, err);
    result.errors += 1;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Start-up preload of the core collections

// Only what is small whatever the shop's age: the catalogue and the customers
// grow with it, and their pages and pickers read windows from the host.
export const CORE_COLLECTIONS = [settingsRepo] as const;

// Any other collection's load waits for the core ones (loaded once per
// store; later loads find them in the cache), so that the ready flag does not
// wait behind the largest collections a page asks for first. It waits for the
// core list alone: a later load must never pull another collection whole.
const CORE_KEYS = new Set<string>(CORE_COLLECTIONS.map((repo) => repo.tableKey));
setLoadsFirst((tableKey) => (CORE_KEYS.has(tableKey) ? null : Promise.all(CORE_COLLECTIONS.map((repo) => repo.preloadLocal()))));

type SnapshotLogger = (reason: string) => Promise<void> | void;
let persistenceSnapshotLogger: SnapshotLogger | null = null;

// Diagnostics plugs its persistence snapshot in here, so the data store does
// not depend on it.
export function setPersistenceSnapshotLogger(log: SnapshotLogger | null): void {
  persistenceSnapshotLogger = log;
}

async function logSnapshot(reason: string): Promise<void> {
  try {
    await persistenceSnapshotLogger?.(reason);
  } catch {
    // ignored
  }
}

function isLowEnd(): boolean {
  try {
    const value = typeof document === 'undefined' ? null : document.documentElement.getAttribute('data-low-end');
    return value === '1' || value === 'true';
  } catch {
    return false;
  }
}

// A store identity set after the start's load (the first password of a new
// installation makes one) clears every collection's cache and the ready flag;
// the core load runs again for the new store, or the flag would say "not
// loaded" for the rest of the run. Only the newest load sets the flags.
let coreLoads = 0;
let reloadOnStoreChange = false;

function reloadCoreOnStoreChange(): void {
  if (reloadOnStoreChange || typeof window === 'undefined' || typeof window.addEventListener !== 'function') return;
  reloadOnStoreChange = true;
  window.addEventListener(STORE_CHANGED_EVENT, () => {
    void preloadCoreRepositories().catch(() => undefined);
  });
}

// Work that must not compete with the start's load (a background load of a
// larger collection) waits for the first core load of the run to end.
let coreLoaded = false;
let coreLoadedWaiters: Array<() => void> = [];

/** Resolves once a load of the core collections has ended (at once when one has). */
export function whenCoreLoaded(): Promise<void> {
  if (coreLoaded) return Promise.resolve();
  return new Promise((resolve) => coreLoadedWaiters.push(resolve));
}

function noteCoreLoaded(): void {
  coreLoaded = true;
  const waiters = coreLoadedWaiters;
  coreLoadedWaiters = [];
  for (const resolve of waiters) resolve();
}

export async function preloadCoreRepositories(): Promise<void> {
  const thisLoad = ++coreLoads;
  reloadCoreOnStoreChange();
  try {
    migrateLegacyStorage();
  } catch {
    // ignored
  }
  try {
    installRepoChangeBus();
  } catch {
    // ignored
  }
  await logSnapshot('preload-start');
  let failure: unknown = null;
  const load = async (repo: Repository) => {
    try {
      await repo.preloadLocal();
    } catch (err) {
      if (failure === null) failure = err;
    }
  };
  if (isLowEnd()) {
    for (const repo of CORE_COLLECTIONS) await load(repo);
  } else {
    await Promise.all(CORE_COLLECTIONS.map(load));
  }
  await logSnapshot('preload-end');
  if (thisLoad !== coreLoads) return;
  setDataStoreFlag('__kestrovaSqliteReady', true);
  noteCoreLoaded();
  const error = failure === null ? '' : errorText(failure, NO_MESSAGE);
  if (failure !== null) setDataStoreFlag('__kestrovaSqliteError', error);
  emitEvent(failure !== null ? REPO_EVENTS.sqliteFailed : REPO_EVENTS.sqliteReady, {
    source: 'preload-app',
    error,
    directRender: true,
  });
  // Its reads and writes are the signed-in page's; a newer load runs its own.
  void whenSignedIn().then(() => {
    if (thisLoad === coreLoads) runWhenIdle(() => void afterStartLoad(getActiveStoreId() || 'default'));
  });
}

// A collection written without a load may never be read whole in a run, so
// an older version's list of it in local storage moves into the store here
// rather than on a first load. A failed move keeps the list for the next start.
async function moveLegacyLists(): Promise<void> {
  for (const repo of Object.values(REPOSITORIES)) {
    if (!WRITTEN_WITHOUT_LOAD.has(repo.tableKey)) continue;
    try {
      await repo.moveLegacyList();
    } catch {
      // logged by the move; the list stays in local storage
    }
  }
}

// The start's background work once the core collections are in: an earlier
// run's store-file incident shown again, an older version's lists moved in,
// the store's record count noted,
// what an earlier run stored in plain text sealed, and the record index of a
// store from before it built (once; resumed where a kill stopped it).
// Never rejects.
export async function afterStartLoad(storeId: string): Promise<void> {
  try {
    await loadStoreFileIncident(storeId);
    await moveLegacyLists();
    await noteStoreRecordCount(storeId);
    await sealStoredPlainText(storeId, SEALED_SNAPSHOT_TABLES);
  } catch {
    // each step logs its own trouble
  }
  await moveStoreIndex();
}
