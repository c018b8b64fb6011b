// Where is this installation's data, and does the database really answer?
// One record of the folders, database files, key file, stored identifiers, a
// live proof of the active and shared databases, and scans of the backups
// folder and of files that do not belong in the data folders.
//
// The data store sits above this folder, so it connects its file, key-value
// and database operations here when it loads (connectPersistenceSources), as
// it does for the ring log's `kv` copy.
//
// Easy to get wrong: nothing here may reject (the boot and the settings panel
// call it blindly); the backup age is rounded to one decimal before the 72 h
// test; only one folder level is scanned, so the key file under `secure` is
// never reported.
import { isDiagnosticsEnabled, logger } from './logger';
import { errorText } from '../platform';

const PERSISTENCE_TEXTS = {
  generalFailure: '[PersistenceInfo] Falha geral ao coletar diagnóstico:',
  proofFailure: '[PersistenceInfo] Falha ao coletar prova do DB:',
  snapshotLine: (reason: string) => `[PersistenceStartup] reason=${reason}`,
  snapshotFailure: (reason: string) => `[PersistenceStartup] Falha ao registrar snapshot (${reason}):`,
  noIntegrityResult: 'sem resultado',
  backupNoAppData: 'Pasta AppData indisponivel para verificar backups.',
  backupListFailed: 'Nao foi possivel listar AppData/backups. Gere um backup manual para confirmar permissao.',
  backupNone: 'Nenhum backup encontrado em AppData/backups.',
  backupOk: (name: string) => `Backup recente encontrado: ${name}.`,
  backupEmpty: (name: string) => `Backup mais recente sem tamanho valido: ${name}.`,
  backupOld: (name: string) => `Backup mais recente tem mais de 72h: ${name}.`,
  secretFileTitle: 'Arquivo sensivel em pasta de dados',
  secretFileDetail: 'Arquivos .env/.pem/.key nao devem ficar expostos em AppData do cliente.',
  releaseArtifactTitle: 'Artefato de release em area operacional',
  releaseArtifactDetail: 'MSI/SIG/update-site devem ficar no fluxo de release, nao misturados ao AppData operacional.',
  securityFindings: (n: number) => `${n} achado(s) de seguranca em pastas locais.`,
  securityClean: 'Nenhum .env/.pem/.key/MSI/SIG encontrado nas raizes locais verificadas.',
} as const;

const GLOBAL_DB_STORE_ID = '__global__';
const BACKUP_MAX_AGE_HOURS = 72;
const HOUR_MS = 3_600_000;

type HealthStatus = 'ok' | 'warning' | 'critical';

interface DbFileEntry {
  name: string;
  path: string;
  size: number;
  modifiedAt?: number;
  source: 'dir' | 'sqlite-proof';
}

interface CryptoKeyInfo {
  path: string;
  size: number;
  modifiedAt?: number;
  hasBak: boolean;
}

interface StoreDbProof {
  requestedStoreId: string;
  fileName: string;
  resolvedPath: string;
  pickedFrom: string;
  databaseList: Array<{ seq: number; name?: string; file?: string }>;
  integrityCheck: { ok: boolean; result: string } | { ok: false; error: string };
  tableCounts: Record<string, number>;
  kvCount: number;
}

interface BackupFileInfo {
  name: string;
  path: string;
  size: number;
  modifiedAt: number;
  ageHours?: number;
}

interface BackupScan {
  dir?: string;
  status: HealthStatus | 'unknown';
  files: BackupFileInfo[];
  latest?: BackupFileInfo;
  message: string;
}

interface SecurityFinding {
  id: string;
  severity: 'P0' | 'P1' | 'P2';
  title: string;
  path: string;
  detail: string;
}

interface SecurityScan {
  status: HealthStatus;
  findings: SecurityFinding[];
  checkedRoots: string[];
  message: string;
}

// A store file found empty or unreadable at its open while earlier starts
// knew data in it (or a backup of the store exists): set aside under
// `keptAs` and replaced by a new file, never opened silently as an empty
// store. Recorded until a restore, for the attention centre and the health
// scan.
export interface StoreFileIncident {
  storeId: string;
  problem: 'empty' | 'unreadable';
  fileName: string;
  /** Where the file was kept; null when it could not be moved (then nothing was opened over it). */
  keptAs: string | null;
  detectedAt: number;
  /** Records the store held when last counted; null when never counted. */
  lastKnownCount: number | null;
  newestBackup: { name: string; path: string; modifiedAt: number } | null;
  /** What SQLite answered for an unreadable file. */
  error?: string;
}

function baseName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

// One home for the words the attention centre and the health scan show.
export const STORE_FILE_TEXTS = {
  title: (i: StoreFileIncident) => (i.problem === 'empty' ? 'Arquivo do banco da loja vazio' : 'Arquivo do banco da loja ilegível'),
  what: (i: StoreFileIncident) =>
    `O arquivo ${i.fileName} ${i.problem === 'empty' ? 'estava vazio (0 bytes)' : 'não pôde ser lido'}` +
    (i.lastKnownCount ? ` quando antes tinha ${i.lastKnownCount} registro(s)` : '') +
    (i.keptAs ? ` e foi guardado como ${baseName(i.keptAs)}; o sistema abriu um banco novo, vazio.` : '; nada foi gravado sobre ele.'),
  wayBack: (i: StoreFileIncident) =>
    i.newestBackup
      ? `Restaure o backup mais recente (${i.newestBackup.name}) na tela Backup antes de lançar dados novos.`
      : 'Nenhum backup foi encontrado na pasta de backups: não lance dados novos e procure o suporte.',
  message: (i: StoreFileIncident) => `${STORE_FILE_TEXTS.what(i)} ${STORE_FILE_TEXTS.wayBack(i)}`,
  action: (i: StoreFileIncident) => (i.newestBackup ? 'Restaurar backup' : 'Abrir backup'),
  cause: (i: StoreFileIncident) =>
    i.problem === 'empty'
      ? 'Desligamento durante uma gravação, disco cheio ou cópia interrompida do arquivo do banco.'
      : 'Arquivo substituído por outro conteúdo, disco com defeito ou cópia danificada.',
  healthAction: (i: StoreFileIncident) =>
    (i.newestBackup
      ? `Abrir Backup (/backup) e restaurar o backup mais recente: ${i.newestBackup.name}.`
      : 'Nenhum backup encontrado: não lançar dados novos e analisar o arquivo guardado.') +
    (i.keptAs ? ` O arquivo original ficou em ${i.keptAs}.` : ''),
  route: '/backup',
  resolveWhen: 'Resolve quando um backup for restaurado.',
} as const;

export interface PersistenceInfo {
  platform: 'desktop';
  appDataDir?: string;
  appLocalDataDir?: string;
  dbDir?: string;
  dbFiles?: DbFileEntry[];
  cryptoKey?: CryptoKeyInfo;
  storeIdKv?: string | null;
  activeStoreId?: string;
  singleStoreIdKv?: string | null;
  dbStatus: HealthStatus;
  currentStoreDb?: StoreDbProof;
  globalDb?: StoreDbProof;
  openDatabases?: unknown[];
  backup?: BackupScan;
  security?: SecurityScan;
  storeFileIncident?: StoreFileIncident;
}

// ---------------------------------------------------------------------------
// What the data store hands in

interface SourceStat {
  size: number;
  mtime: Date | null;
}

interface SourceDirEntry {
  name: string;
  path?: string;
}

export interface SourceSql {
  select<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
}

export interface PersistenceSources {
  getAppDirs(): Promise<{ appDataDir?: string; appLocalDataDir?: string; appLogDir?: string }>;
  joinPath(...parts: string[]): Promise<string>;
  readDirEntries(dir: string): Promise<SourceDirEntry[]>;
  statOrNull(target: string): Promise<SourceStat | null>;
  pathExists(target: string): Promise<boolean>;
  kvGet(key: string): Promise<string | null>;
  getActiveStoreId(): string | null;
  openStoreDatabase(storeId: string): Promise<SourceSql>;
  describeStoreDb(storeId: string): Promise<{ fileName: string; resolvedPath: string; pickedFrom: string }>;
  listOpenDatabases(): unknown[];
  getStoreFileIncident?(storeId: string): StoreFileIncident | null | Promise<StoreFileIncident | null>;
}

let sources: PersistenceSources | null = null;

export function connectPersistenceSources(next: PersistenceSources): void {
  sources = next;
}

function need(): PersistenceSources {
  if (!sources) throw new Error('persistence sources not connected');
  return sources;
}

function mtimeMs(stat: SourceStat | null): number {
  const ms = stat?.mtime ? stat.mtime.getTime() : 0;
  return Number.isFinite(ms) ? ms : 0;
}

const endsWithAny = (name: string, suffixes: string[]) => {
  const lower = name.toLowerCase();
  return suffixes.some((suffix) => lower.endsWith(suffix));
};

// ---------------------------------------------------------------------------
// Proof

async function collectStoreDbProof(storeId: string): Promise<StoreDbProof | undefined> {
  try {
    const src = need();
    const db = await src.openStoreDatabase(storeId);
    const described = await src.describeStoreDb(storeId);
    const listRows = await db.select<Record<string, unknown>>('PRAGMA database_list;');
    const databaseList = listRows.map((row) => {
      const entry: { seq: number; name?: string; file?: string } = {
        seq: typeof row.seq === 'number' ? row.seq : Number.isFinite(Number(row.seq)) ? Number(row.seq) : 0,
      };
      if (typeof row.name === 'string') entry.name = row.name;
      if (typeof row.file === 'string') entry.file = row.file;
      return entry;
    });
    let integrityCheck: StoreDbProof['integrityCheck'];
    try {
      const rows = await db.select<Record<string, unknown>>('PRAGMA integrity_check;');
      const first = rows[0] ?? {};
      const value = 'integrity_check' in first ? first.integrity_check : Object.values(first)[0];
      const text = value === null || value === undefined ? '' : String(value).trim();
      integrityCheck = { ok: text.toLowerCase() === 'ok', result: text || PERSISTENCE_TEXTS.noIntegrityResult };
    } catch (err) {
      integrityCheck = { ok: false, error: errorText(err) };
    }
    const countRows = await db.select<{ tableKey: unknown; c: unknown }>(
      'SELECT tableKey as tableKey, COUNT(1) as c FROM records GROUP BY tableKey ORDER BY tableKey ASC',
    );
    const tableCounts: Record<string, number> = {};
    for (const row of countRows) {
      if (typeof row.tableKey === 'string' && row.tableKey) tableCounts[row.tableKey] = Number(row.c) || 0;
    }
    const kvRows = await db.select<{ c: unknown }>('SELECT COUNT(1) as c FROM kv');
    return {
      requestedStoreId: storeId,
      fileName: described.fileName,
      resolvedPath: described.resolvedPath,
      pickedFrom: described.pickedFrom,
      databaseList,
      integrityCheck,
      tableCounts,
      kvCount: Number(kvRows[0]?.c) || 0,
    };
  } catch (err) {
    logger.error(PERSISTENCE_TEXTS.proofFailure, { storeId, error: errorText(err) });
    return undefined;
  }
}

// ---------------------------------------------------------------------------
// Scans

export async function scanBackupsFolder(appDataDir: string | undefined, now: number = Date.now()): Promise<BackupScan> {
  if (!appDataDir) return { status: 'unknown', files: [], message: PERSISTENCE_TEXTS.backupNoAppData };
  const src = need();
  const dir = await src.joinPath(appDataDir, 'backups');
  const files: BackupFileInfo[] = [];
  try {
    const entries = await src.readDirEntries(dir);
    for (const entry of entries) {
      if (!endsWithAny(entry.name, ['.json', '.gz', '.zip'])) continue;
      const path = entry.path || (await src.joinPath(dir, entry.name));
      const stat = await src.statOrNull(path);
      const modifiedAt = mtimeMs(stat);
      const file: BackupFileInfo = { name: entry.name, path, size: stat?.size ?? 0, modifiedAt };
      if (modifiedAt > 0 && modifiedAt <= now) file.ageHours = Math.round(((now - modifiedAt) / HOUR_MS) * 10) / 10;
      files.push(file);
    }
  } catch {
    files.sort((a, b) => b.modifiedAt - a.modifiedAt);
    return { dir, status: 'warning', files, message: PERSISTENCE_TEXTS.backupListFailed };
  }
  files.sort((a, b) => b.modifiedAt - a.modifiedAt);
  if (files.length === 0) return { dir, status: 'warning', files, message: PERSISTENCE_TEXTS.backupNone };
  const latest = files[0];
  const age = latest.ageHours ?? Number.POSITIVE_INFINITY;
  if (latest.size <= 0) return { dir, status: 'critical', files, latest, message: PERSISTENCE_TEXTS.backupEmpty(latest.name) };
  if (age > BACKUP_MAX_AGE_HOURS) {
    return { dir, status: 'warning', files, latest, message: PERSISTENCE_TEXTS.backupOld(latest.name) };
  }
  return { dir, status: 'ok', files, latest, message: PERSISTENCE_TEXTS.backupOk(latest.name) };
}

export async function scanSensitiveFiles(...roots: Array<string | undefined>): Promise<SecurityScan> {
  const src = need();
  const checkedRoots = roots.filter((root): root is string => typeof root === 'string' && root !== '');
  const findings: SecurityFinding[] = [];
  const seen = new Set<string>();
  for (const root of checkedRoots) {
    let entries: SourceDirEntry[];
    try {
      entries = await src.readDirEntries(root);
    } catch {
      continue;
    }
    for (const entry of entries) {
      const path = entry.path || (await src.joinPath(root, entry.name));
      if (seen.has(path)) continue;
      seen.add(path);
      if (endsWithAny(entry.name, ['.env', '.pem', '.key'])) {
        findings.push({
          id: `secret-file:${path}`,
          severity: 'P1',
          title: PERSISTENCE_TEXTS.secretFileTitle,
          path,
          detail: PERSISTENCE_TEXTS.secretFileDetail,
        });
      } else if (endsWithAny(entry.name, ['.msi', '.sig']) || path.toLowerCase().includes('update-site')) {
        findings.push({
          id: `release-artifact:${path}`,
          severity: 'P2',
          title: PERSISTENCE_TEXTS.releaseArtifactTitle,
          path,
          detail: PERSISTENCE_TEXTS.releaseArtifactDetail,
        });
      }
    }
  }
  const status: HealthStatus = findings.some((f) => f.severity === 'P0' || f.severity === 'P1') ? 'critical' : findings.length > 0 ? 'warning' : 'ok';
  const message = findings.length > 0 ? PERSISTENCE_TEXTS.securityFindings(findings.length) : PERSISTENCE_TEXTS.securityClean;
  return { status, findings, checkedRoots, message };
}

// ---------------------------------------------------------------------------
// The record

async function kvOrNull(src: PersistenceSources, key: string): Promise<string | null> {
  try {
    return await src.kvGet(key);
  } catch {
    return null;
  }
}

export async function getPersistenceInfo(): Promise<PersistenceInfo> {
  try {
    const src = need();
    const dirs = await src.getAppDirs();
    const appDataDir = dirs.appDataDir ?? '';
    const dbDir = appDataDir ? await src.joinPath(appDataDir, 'db') : '';
    const dbFiles: DbFileEntry[] = [];
    if (dbDir) {
      try {
        for (const entry of await src.readDirEntries(dbDir)) {
          if (!entry.name.toLowerCase().endsWith('.db')) continue;
          const path = entry.path || (await src.joinPath(dbDir, entry.name));
          const stat = await src.statOrNull(path);
          dbFiles.push(
            stat
              ? { name: entry.name, path, size: stat.size ?? 0, modifiedAt: mtimeMs(stat), source: 'dir' }
              : { name: entry.name, path, size: 0, source: 'dir' },
          );
        }
      } catch {
        // a folder that cannot be listed contributes no files
      }
    }
    let cryptoKey: CryptoKeyInfo | undefined;
    if (appDataDir) {
      const keyPath = await src.joinPath(appDataDir, 'secure', 'crypto.key');
      const stat = await src.statOrNull(keyPath);
      if (stat) {
        const bakPath = await src.joinPath(appDataDir, 'secure', 'crypto.key.bak');
        let hasBak = false;
        try {
          hasBak = await src.pathExists(bakPath);
        } catch {
          hasBak = false;
        }
        cryptoKey = { path: keyPath, size: stat.size ?? 0, modifiedAt: mtimeMs(stat), hasBak };
      }
    }
    const storeIdKv = await kvOrNull(src, 'store_id');
    const singleStoreIdKv = await kvOrNull(src, 'single_store_id');
    const activeStoreId = src.getActiveStoreId() ?? undefined;
    const currentStoreDb = activeStoreId ? await collectStoreDbProof(activeStoreId) : undefined;
    const globalDb = await collectStoreDbProof(GLOBAL_DB_STORE_ID);
    const openDatabases = src.listOpenDatabases();
    const backup = await scanBackupsFolder(appDataDir);
    const security = await scanSensitiveFiles(appDataDir, dirs.appLocalDataDir, dbDir);
    if (currentStoreDb?.resolvedPath && currentStoreDb.fileName) {
      const listed = dbFiles.some((f) => f.path === currentStoreDb.resolvedPath || f.name === currentStoreDb.fileName);
      if (!listed) {
        const stat = await src.statOrNull(currentStoreDb.resolvedPath);
        dbFiles.push({
          name: currentStoreDb.fileName,
          path: currentStoreDb.resolvedPath,
          size: stat?.size ?? 0,
          modifiedAt: mtimeMs(stat),
          source: 'sqlite-proof',
        });
      }
    }
    let dbStatus: HealthStatus = 'critical';
    if (currentStoreDb?.resolvedPath) {
      const answered = currentStoreDb.databaseList.length > 0 || Object.keys(currentStoreDb.tableCounts).length > 0;
      dbStatus = answered ? 'ok' : 'warning';
    }
    dbFiles.sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0));
    const info: PersistenceInfo = {
      platform: 'desktop',
      appDataDir,
      dbDir,
      dbFiles,
      storeIdKv,
      singleStoreIdKv,
      dbStatus,
      openDatabases,
      backup,
      security,
    };
    if (dirs.appLocalDataDir) info.appLocalDataDir = dirs.appLocalDataDir;
    if (cryptoKey) info.cryptoKey = cryptoKey;
    if (activeStoreId) info.activeStoreId = activeStoreId;
    if (currentStoreDb) info.currentStoreDb = currentStoreDb;
    if (globalDb) info.globalDb = globalDb;
    const incident = activeStoreId ? await src.getStoreFileIncident?.(activeStoreId) : null;
    if (incident) info.storeFileIncident = incident;
    return info;
  } catch (err) {
    try {
      logger.error(PERSISTENCE_TEXTS.generalFailure, err);
    } catch {
      // nothing left to tell
    }
    return { platform: 'desktop', dbStatus: 'critical' };
  }
}

function reduceProof(proof: StoreDbProof | undefined) {
  if (!proof) return null;
  const { fileName, resolvedPath, pickedFrom, tableCounts, kvCount } = proof;
  return { fileName, resolvedPath, pickedFrom, tableCounts, kvCount };
}

// The preload awaits this twice: with diagnostics off its line cannot be
// written, and a full collection (integrity check included) cost over 100 ms
// of the preload already at 10,000 records, so nothing is collected then.
export async function logPersistenceSnapshot(reason: string): Promise<void> {
  try {
    if (!isDiagnosticsEnabled()) return;
    const info = await getPersistenceInfo();
    logger.infoOnce(`persistence-startup:${reason}`, PERSISTENCE_TEXTS.snapshotLine(reason), {
      platform: info.platform,
      dbStatus: info.dbStatus,
      activeStoreId: info.activeStoreId,
      storeIdKv: info.storeIdKv,
      singleStoreIdKv: info.singleStoreIdKv,
      currentStoreDb: reduceProof(info.currentStoreDb),
      globalDb: reduceProof(info.globalDb),
      dbFiles: (info.dbFiles ?? []).map(({ name, size, modifiedAt }) => ({ name, size, modifiedAt })),
    });
  } catch (err) {
    try {
      logger.error(PERSISTENCE_TEXTS.snapshotFailure(reason), err);
    } catch {
      // never rejects
    }
  }
}
