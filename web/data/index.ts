// The local data store: one SQLite file per store for its records and one
// shared file ("__global__") for the key-value store, values encrypted at rest,
// one repository per collection with an optimistic in-memory cache and
// verified writes, fallback snapshots, store-scoped local storage, the store
// identifier, pending-write tracking and checkpoints.
//
// Relies on web/platform (SQL, file and path bridges), the logger of
// web/diagnostics and the event helpers of web/events.
//
// Easy to get wrong:
// - every write of a store shares one connection: a transaction goes through
//   `connection.transaction()`, which holds the connection from BEGIN to
//   COMMIT; statements sent meanwhile wait instead of joining it;
// - storage failures never throw to callers: writes answer null/false/0 and
//   raise `kestrova:sqlite-write-failed`, loads fall back to the snapshot;
// - the first synchronous read of a collection is empty; pages reload on
//   `kestrova:sqlite-ready`, services that must see the data `await listAsync()`;
// - local storage lies in the clear beside the encrypted store: snapshots of
//   collections holding people's data are sealed (snapshot.ts), and what a
//   run without a key stored plain is sealed by a later start (reseal.ts);
// - a store file found empty or unreadable where data was is set aside,
//   never opened as a new empty store without a word (store-file.ts);
// - whatever is derived from a whole collection (a sorted list, a search
//   index, totals) is a view of derived.ts, patched from the change feed
//   (change-feed.ts) for the ids a write changed, never rebuilt per change;
// - a full, closed or vanished disk is named, never "check the data": the
//   data store notes what each statement met (storage-faults.ts) and
//   services word a failed write with `storageFaultText(fallback)`; a store
//   that cannot be read at start stops the start (start-check.ts);
// - writes that must stand or fall together (a sale with its stock and its
//   postings) go through one WriteBatch: one transaction, announced after it.
//
// A page over a large collection: the folder that owns the records declares
// a module-level view (`createCollectionView({ source:
// repositorySource(repo), accept, order, text, folds })`); its services
// read `view.list()`, `view.search(q)`, `view.range(from, to)` or
// `view.fold(name)`, and a page asks them (or a window of window.ts), never
// the view. Nothing scans the collection on opening or on a change event.
export {
  isOnline,
  isValidStoreId,
  resolveStoreId,
  getValidStoreId,
  getActiveStoreId,
  getStoreIdOrDefault,
  getStoreIdDiagnostics,
  persistStoreId,
  requireStoreId,
  readStoredStoreId,
  STORE_ID_GLOBAL,
  STORE_ID_LOCAL_KEYS,
  STORE_CHANGED_EVENT,
} from './store-id';
export type { StoreIdSource, StoreChangedDetail } from './store-id';

export { scopedStorageKey, readScopedJson, writeScopedJson, removeScopedKey, generateId } from './scoped-storage';

export {
  STORAGE_FAULT_EVENT,
  STORAGE_FAULT_TEXTS,
  STORAGE_START_TEXTS,
  storageFault,
  storageFaultText,
  currentStorageFault,
  storageStartFault,
} from './storage-faults';
export type { StorageFault, StorageFaultDetail } from './storage-faults';
export { checkStoreAtStart, recordStoreLost, forgetStoreLost } from './start-check';

export { getAppDirs, joinPath, makeDirs, statOrNull, pathExists, readDirEntries, readFileBytes, writeFileBytes, removePath } from './files';
export type { AppDirs } from './files';

export {
  storeDbToken,
  storeDbFileName,
  describeStoreDb,
  openStoreDatabase,
  openGlobalDatabase,
  closeStoreDatabases,
  listOpenDatabases,
  GLOBAL_STORE_NAME,
} from './db';
export type { StoreDbInfo, StoreConnection, SqlStatementRunner } from './db';

export { encryptAtRest, decryptAtRest, isEncryptedValue, disableCrypto, isCryptoDisabled, loadDataKey, dataKeyFile } from './crypto';

export {
  beginWrite,
  endWrite,
  getPendingWriteDiagnostics,
  getPersistenceGuardState,
  forceClearPendingWrites,
  flushPendingWrites,
  reportPersistenceError,
  forceSqliteCheckpoint,
  scheduleSqliteCheckpoint,
  setCloseGuardState,
  runWhenIdle,
} from './pending';

export { registerDesktopPersistenceCloseGuard, CLOSE_EVENTS, DIALOG_COUNTER } from './close-guard';
export type { CloseChoice, CloseStage, CloseBackupProgress, CloseBackupRequest } from './close-guard';
export { kvGet, kvSet, kvRemove, kvGetMany, kvSetMany, ENCRYPTED_KV_KEYS } from './kv';

export {
  getClientId,
  setClientId,
  isClientIdConfigured,
  getStoragePrefix,
  clearTenantData,
  ensureDeviceId,
  getDeviceId,
  hydrateDesktopIds,
} from './tenant';

export { SqliteLocalStore, createLocalStore, installRepoChangeBus, getFallbackSnapshotKey, getCompatPingKey, REPO_EVENTS } from './local-store';
export type { EntityRecord, LocalStoreOptions, StagedAdjust, StagedWrite } from './local-store';

export {
  Repository,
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
  REPOSITORIES,
  COLLECTION_TABLE,
  CORE_COLLECTIONS,
  getRepositoryByTableKey,
  filterValid,
  getOutboxItems,
  migrateLegacyStorage,
  preloadCoreRepositories,
  whenCoreLoaded,
  afterStartLoad,
  setPersistenceSnapshotLogger,
  SEALED_SNAPSHOT_TABLES,
} from './repositories';

export {
  getStoreFileIncident,
  loadStoreFileIncident,
  noteStoreRecordCount,
  readStoreRecordCount,
  STORE_FILE_EVENT,
  RESTORE_FINISHED_STORAGE_KEY,
} from './store-file';
export { sealPlainRecords, sealPlainKvEntries, sealStoredPlainText, RESEAL_SQL } from './reseal';
export { sealPlainSnapshots, boundedListJson, SNAPSHOT_LIMIT_CHARS } from './snapshot';
export { onRecordsChanged } from './change-feed';
export type { RecordChange, RecordChangeKind } from './change-feed';
export { CollectionView, createCollectionView, repositorySource, countFold } from './derived';
export type { Fold, ViewSource } from './derived';
export { WriteBatch, createWriteBatch, AdjustRefused } from './write-batch';
export { reserveNumber } from './counters';
export type { NumberReservation } from './counters';
import './diagnostics-sources';

export { WINDOW_TEXTS, RECORD_INDEX_PROGRESS_EVENT, readWindow, sumWindow, readRecord, moveStoreIndex } from './window';
export type { WindowedCollection, WindowQuery, WindowPage, RecordIndexProgressDetail } from './window';
