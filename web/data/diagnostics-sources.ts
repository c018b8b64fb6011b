// Hands the data store's file, key-value and database operations to the
// persistence diagnostics, which sit below this folder and cannot import it.
import { connectPersistenceSources } from '../diagnostics/persistence';
import { describeStoreDb, listOpenDatabases, openStoreDatabase } from './db';
import { getAppDirs, joinPath, pathExists, readDirEntries, statOrNull } from './files';
import { kvGet } from './kv';
import { getActiveStoreId } from './store-id';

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
});
