// Hands the data store's file, key-value, identity and close-guard operations
// to diagnostics, which sits below this folder and cannot import it.
import { connectPersistenceSources } from '../diagnostics/persistence';
import { connectDiagnosticSources } from '../diagnostics/sources';
import { describeStoreDb, listOpenDatabases, openStoreDatabase } from './db';
import { getAppDirs, joinPath, makeDirs, pathExists, readDirEntries, statOrNull, writeFileBytes } from './files';
import { kvGet } from './kv';
import { loadStoreFileIncident } from './store-file';
import { getPendingWriteDiagnostics, getPersistenceGuardState } from './pending';
import { getActiveStoreId, getStoreIdDiagnostics, getValidStoreId } from './store-id';
import { ensureDeviceId, getClientId, getDeviceId } from './tenant';

connectPersistenceSources({
  getAppDirs,
  joinPath,
  readDirEntries,
  statOrNull,
  pathExists,
  kvGet,
  getActiveStoreId,
  openStoreDatabase,
  describeStoreDb,
  listOpenDatabases,
  // the recorded incident, read from kv when this page has not loaded it yet
  // (a centre opened before the start's load would otherwise miss it)
  getStoreFileIncident: loadStoreFileIncident,
});

connectDiagnosticSources({
  getDeviceId,
  ensureDeviceId,
  getStoreIdDiagnostics,
  getValidStoreId,
  getActiveStoreId,
  getClientId,
  getPersistenceGuardState: () => ({ ...getPersistenceGuardState() }),
  getPendingWrites: getPendingWriteDiagnostics,
  getAppDirs,
  joinPath,
  makeDirs,
  writeFileBytes,
  kvGet,
});
