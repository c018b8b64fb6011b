// A store's file found empty (0 bytes) or unreadable where the store held
// data is never opened as a new, empty store without a word. Opening it
// would be silent and would destroy evidence: SQLite writes a fresh schema
// into an empty file and, finding it empty, deletes a write-ahead log beside
// it that may hold every committed record. So before the first open of a
// run, and after an open that SQLite refused as not a database, the file
// (with its -wal and -shm) is set aside under a name that says what was
// found, a new file is opened in its place, and the incident is recorded in
// `kv` until a restore: the attention centre and the health scan name the
// way back, the newest backup.
//
// "Held data" is known from the store's last counted records (a `kv` entry
// written after each start's load and on the first write of a new store), a
// backup in the backups folder, or a non-empty -wal beside the empty file.
// An empty file with none of them is a store whose first open was cut short:
// it is opened as it is.
//
// Easy to get wrong: the key-value file is not guarded here (its own empty
// start is the first-run path); a refusal other than "not a database" or
// "malformed" (locked, no permission) is a passing trouble, never a reason
// to move a file.
import { logger } from '../diagnostics/logger';
import { STORE_FILE_TEXTS, type StoreFileIncident } from '../diagnostics/persistence';
import { GLOBAL_STORE_NAME, openStoreDatabase, setStoreFileGuard, type StoreDbInfo } from './db';
import { getAppDirs, joinPath, readDirEntries, renamePath, statOrNull } from './files';
import { kvGet, kvRemove, kvSet } from './kv';
import { REPO_EVENTS } from './local-store';
import { emitEvent } from '../events';
import { getActiveStoreId } from './store-id';

export const STORE_FILE_EVENT = 'kestrova:store-file-incident';
// The storage ping a finished restore sends (its key is the restore's own).
export const RESTORE_FINISHED_STORAGE_KEY = 'kestrova-backup-restored';

const COUNT_KEY = (storeId: string) => `store_record_count:${storeId}`;
const INCIDENT_KEY = (storeId: string) => `store_file_incident:${storeId}`;
const BACKUP_NAME = /^backup-kestrova-.*\.(json|json\.gz|zip)$/i;
const COMPANIONS = ['-wal', '-shm', '-journal'] as const;

const STORE_FILE_LOG_TEXTS = {
  setAside: (i: StoreFileIncident) => `[StoreFile] ${STORE_FILE_TEXTS.message(i)}`,
  notMoved: (path: string) => `[StoreFile] Não foi possível guardar ${path}; o banco não foi aberto sobre ele.`,
  notMovedError: 'Arquivo do banco da loja vazio e não pôde ser guardado; o banco não foi aberto.',
  recordFailed: '[StoreFile] Falha ao registrar o incidente do arquivo do banco:',
} as const;

const incidents = new Map<string, StoreFileIncident>();

function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === 'string' ? err : String(err);
}

// SQLite's own words for a file that is not a database or is damaged beyond
// reading its schema; they come from SQLite, not from the system, so they do
// not change with the locale.
function isUnreadableFileError(err: unknown): boolean {
  const text = errorText(err).toLowerCase();
  return text.includes('file is not a database') || text.includes('database disk image is malformed');
}

export async function readStoreRecordCount(storeId: string): Promise<number | null> {
  try {
    const text = await kvGet(COUNT_KEY(storeId));
    const n = text === null ? NaN : Number(text);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}

async function newestBackup(): Promise<StoreFileIncident['newestBackup']> {
  try {
    const { appDataDir } = await getAppDirs();
    if (!appDataDir) return null;
    const dir = await joinPath(appDataDir, 'backups');
    let best: StoreFileIncident['newestBackup'] = null;
    for (const entry of await readDirEntries(dir)) {
      if (!entry.isFile || !BACKUP_NAME.test(entry.name)) continue;
      const path = await joinPath(dir, entry.name);
      const stat = await statOrNull(path);
      if (!stat || stat.size <= 0) continue;
      const modifiedAt = stat.mtime?.getTime() ?? 0;
      if (!best || modifiedAt > best.modifiedAt) best = { name: entry.name, path, modifiedAt };
    }
    return best;
  } catch {
    return null;
  }
}

interface Evidence {
  lastKnownCount: number | null;
  newestBackup: StoreFileIncident['newestBackup'];
  walBytes: number;
}

async function evidenceFor(info: StoreDbInfo): Promise<Evidence> {
  const [lastKnownCount, backup, wal] = await Promise.all([
    readStoreRecordCount(info.requestedStoreId),
    newestBackup(),
    statOrNull(`${info.resolvedPath}-wal`),
  ]);
  return { lastKnownCount, newestBackup: backup, walBytes: wal?.size ?? 0 };
}

const heldData = (e: Evidence) => (e.lastKnownCount ?? 0) > 0 || e.newestBackup !== null || e.walBytes > 0;

function stamp(at: number): string {
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

// Moves the file and its companions aside; the name of the kept file, or
// null when the file itself could not be moved.
async function setAside(path: string, problem: StoreFileIncident['problem'], at: number): Promise<string | null> {
  const kept = `${path}.${problem === 'empty' ? 'vazio' : 'ilegivel'}-${stamp(at)}`;
  try {
    await renamePath(path, kept);
  } catch {
    return null;
  }
  for (const suffix of COMPANIONS) {
    if (!(await statOrNull(path + suffix))) continue;
    try {
      await renamePath(path + suffix, kept + suffix);
    } catch {
      // the file itself is safe; a stale companion is SQLite's to discard
    }
  }
  return kept;
}

async function record(incident: StoreFileIncident): Promise<void> {
  incidents.set(incident.storeId, incident);
  logger.error(STORE_FILE_LOG_TEXTS.setAside(incident), { keptAs: incident.keptAs, error: incident.error });
  try {
    await kvSet(INCIDENT_KEY(incident.storeId), JSON.stringify(incident));
  } catch (err) {
    logger.warn(STORE_FILE_LOG_TEXTS.recordFailed, err);
  }
  emitEvent(STORE_FILE_EVENT, { storeId: incident.storeId });
}

async function handle(info: StoreDbInfo, problem: StoreFileIncident['problem'], evidence: Evidence, error?: string): Promise<boolean> {
  const at = Date.now();
  const keptAs = await setAside(info.resolvedPath, problem, at);
  const incident: StoreFileIncident = {
    storeId: info.requestedStoreId,
    problem,
    fileName: info.fileName,
    keptAs,
    detectedAt: at,
    lastKnownCount: evidence.lastKnownCount,
    newestBackup: evidence.newestBackup,
  };
  if (error) incident.error = error;
  if (!keptAs) logger.error(STORE_FILE_LOG_TEXTS.notMoved(info.resolvedPath));
  await record(incident);
  return keptAs !== null;
}

setStoreFileGuard({
  async beforeOpen(info) {
    if (info.requestedStoreId === GLOBAL_STORE_NAME) return;
    const stat = await statOrNull(info.resolvedPath);
    if (!stat || !stat.isFile || stat.size > 0) return;
    const evidence = await evidenceFor(info);
    if (!heldData(evidence)) return;
    if (!(await handle(info, 'empty', evidence))) throw new Error(STORE_FILE_LOG_TEXTS.notMovedError);
  },
  async afterFailedOpen(info, error) {
    if (info.requestedStoreId === GLOBAL_STORE_NAME || !isUnreadableFileError(error)) return false;
    return handle(info, 'unreadable', await evidenceFor(info), errorText(error));
  },
});

/** The recorded incident of a store (the active one by default), or null. */
export function getStoreFileIncident(storeId: string | null = getActiveStoreId()): StoreFileIncident | null {
  return storeId ? (incidents.get(storeId) ?? null) : null;
}

/** Reads a store's recorded incident from `kv` (an earlier run's) into memory. */
export async function loadStoreFileIncident(storeId: string): Promise<StoreFileIncident | null> {
  if (incidents.has(storeId)) return incidents.get(storeId)!;
  try {
    const text = await kvGet(INCIDENT_KEY(storeId));
    const parsed = text ? (JSON.parse(text) as StoreFileIncident) : null;
    if (parsed && parsed.storeId === storeId && (parsed.problem === 'empty' || parsed.problem === 'unreadable')) {
      incidents.set(storeId, parsed);
      emitEvent(STORE_FILE_EVENT, { storeId });
      return parsed;
    }
  } catch {
    // an unreadable record is no incident
  }
  return null;
}

async function clearStoreFileIncident(storeId: string): Promise<void> {
  const had = incidents.delete(storeId);
  try {
    await kvRemove(INCIDENT_KEY(storeId));
  } catch {
    // shown no more in this run; the next start reads it again
  }
  if (had) emitEvent(STORE_FILE_EVENT, { storeId });
}

/** Notes how many records the store holds, so an empty file later is known for a loss. */
export async function noteStoreRecordCount(storeId: string): Promise<number | null> {
  try {
    const db = await openStoreDatabase(storeId);
    const rows = await db.select<{ c: unknown }>('SELECT COUNT(1) as c FROM records', []);
    const count = Number(rows[0]?.c ?? 0);
    if (!Number.isFinite(count)) return null;
    // a count of 0 never replaces an earlier one: that is what an empty file would look like
    if (count > 0) await kvSet(COUNT_KEY(storeId), String(count));
    return count;
  } catch {
    return null;
  }
}

// A new store is counted at its first verified write of the run, so an
// empty file at the next start is already known for a loss.
const counted = new Set<string>();
if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
  window.addEventListener(REPO_EVENTS.writeVerified, (event) => {
    const storeId = (event as CustomEvent<{ storeId?: string } | undefined>).detail?.storeId;
    if (!storeId || counted.has(storeId)) return;
    counted.add(storeId);
    void noteStoreRecordCount(storeId).then((n) => {
      if (!n) counted.delete(storeId);
    });
  });
  window.addEventListener('storage', (event) => {
    if ((event as StorageEvent).key !== RESTORE_FINISHED_STORAGE_KEY) return;
    const storeId = getActiveStoreId();
    if (storeId && incidents.has(storeId)) void clearStoreFileIncident(storeId);
  });
}
