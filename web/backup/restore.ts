// Restoring a backup file the host opened (and holds) into the current
// store, all or nothing:
//
//   1. checks that change nothing (administrator, document, opened by the
//      host, integrity, encryption, existing data, CLIENT_ID and store gates);
//   2. a rescue copy of the current store, written whole into `backups`;
//   3. ONE transaction deleting and writing all 18 collections;
//   4. after the commit: store pin, key-value, local storage, company, cache
//      refresh, count check, checkpoint, manifest, ledger reconciliation and
//      the four events.
//
// Nothing is cleared before the transaction: a failure (or a kill) before
// the commit leaves the store exactly as it was. An unexpected failure after
// it puts the rescue copy back, again in one transaction.
import {
  beginWrite,
  clearTenantData,
  endWrite,
  forceSqliteCheckpoint,
  getActiveStoreId,
  getClientId,
  getValidStoreId,
  isCryptoDisabled,
  isValidStoreId,
  kvSet,
  kvSetMany,
  openGlobalDatabase,
  openStoreDatabase,
  persistStoreId,
  readScopedJson,
  REPO_EVENTS,
  RESTORE_FINISHED_STORAGE_KEY,
  STORE_CHANGED_EVENT,
} from '../data';
import { getCurrentSession } from '../access/session';
import { COMPANY_OPTIONAL_FIELDS as COMPANY_FIELDS, saveCompany, type CompanyFields } from '../access/company';
import { appendDiagLog, logger } from '../diagnostics';
import { dispatchStorageEvent, emitEvent } from '../events';
import { reconciliarEspelhosFinanceiros } from '../finance/reconciliacao';
import { MOVIMENTACAO_EVENTS } from '../ledger/movimentacoes';
import { BACKUP_COLLECTIONS, BACKUP_KV_KEYS, isBackupGlobalKey, rescueCopyNames, validateBackup, verifyBackupIntegrity } from './format';
import { beginAttachmentReplacement, type AttachmentReplacement } from './attachments';
import { base64ToBytes, errorText, invoke, storage } from '../platform';
import { writeActiveDbManifest } from './create';
import { RESTORE_RECORDS_TEXTS, applyRestoredCaches, resolveRestoreStoreId, writeHeldTransaction, type RestoredCollections } from './restore-records';
import { backupLength, heldBackup, type HeldBackup } from './held';
import { heldAttachment } from './host-backup';
import { endStage, startStage, timed, timedSync } from './timing';

const RESTORE_LABEL = 'backup-restore:p10k';

type BackupRestoreResult = { success: true; stats: Record<string, number>; warnings: string[] } | { success: false; error: string };

interface RestoreOptions {
  /** The user saw the integrity failure and chose to go on. */
  allowIntegrityMismatch?: boolean;
  /**
   * Work once the records are committed, before the pages learn of them (a
   * ZIP's attachments): it must not throw, since the records stay restored.
   */
  afterRecords?: () => Promise<void>;
}

const RESTORE_TEXTS = {
  noLocalStorage: 'armazenamento local indisponível',
  adminOnly: 'Apenas administradores podem restaurar backups.',
  existingData: 'Dados existentes encontrados. Confirme a sobrescrita.',
  otherClient: 'Este backup pertence a outro CLIENT_ID. Apenas a conta principal pode restaurar backups de outro cliente.',
  otherStore: 'Por seguranca, apenas a conta principal pode restaurar backup de outra loja.',
  noStore: 'Loja atual indisponível: restauração cancelada.',
  notOpened: 'O arquivo de backup não está mais aberto. Escolha o arquivo novamente.',
  rescueExport: 'Backup de resgate não pôde ser exportado. Restore destrutivo cancelado.',
  rescueSave: 'Backup de resgate não pôde ser salvo em AppData/backups. Restore destrutivo cancelado.',
  unknown: 'Erro desconhecido ao restaurar',
  logStart: '[Backup] Iniciando restauração...',
  ringStart: '[Backup] Restauração iniciada',
  rescueCreated: '[Backup] Snapshot de resgate criado antes da sobrescrita.',
  ringRescue: '[Backup] Backup automático de resgate criado antes do restore',
  blocked: '[Backup] Restore destrutivo bloqueado: falha ao criar/salvar backup de resgate:',
  ringBlocked: '[Backup] Restore destrutivo bloqueado por falta de backup de resgate',
  tenantClearFailed: '[Backup] Não foi possível limpar dados do tenant antes do restore:',
  storeLog: (id: string) => `[Backup] STORE_ID de restauração: ${id}`,
  kvStoreFailed: '[Backup] Não foi possível sincronizar store_id no DesktopKV:',
  attachmentFailed: '[Backup] Falha ao restaurar anexo offline:',
  attachmentsClearFailed: '[Backup] Não foi possível limpar anexos offline antes do restore:',
  kvFailed: '[Backup] Falha ao restaurar DesktopKV:',
  globalKeyFailed: (key: string) => `[Backup] Falha ao restaurar chave global ${key}:`,
  rawTooBig: (n: number) => `[Backup] rawStorage filtrado ainda é muito grande (${n}). Ignorando rawStorage para evitar travamento.`,
  rawKeyFailed: (key: string) => `[Backup] Erro ao restaurar rawStorage ${key}:`,
  rawSkipped: (n: number) => `[Backup] rawStorage: ${n} chaves ignoradas por segurança.`,
  companyFailed: '[Backup] Falha ao restaurar dados explicitos da empresa:',
  countMismatch: (key: string, expected: number, found: number) => `${key}: esperado ${expected}, encontrado ${found}`,
  countWarnings: '[Backup] Restore concluído com divergências de contagem:',
  done: (total: number, n: number) => `[Backup] Restauração concluída: ${total} registros em ${n} coleções`,
  ringDone: '[Backup] Restauração concluída',
  reconcileFailed: '[Backup] Não foi possível reconciliar espelhos financeiros após o restore:',
  dataFailed: '[Backup] Erro durante restauração dos dados:',
  ringDataFailed: '[Backup] Erro durante restauração dos dados; tentando rollback',
  rollbackStart: '[Backup] Tentando rollback automático a partir do snapshot de resgate...',
  rollbackDone: '[Backup] Rollback automático concluído.',
  ringRollbackDone: '[Backup] Rollback automático concluído após falha no restore',
  rollbackFailed: '[Backup] Falha no rollback automático após erro de restore:',
  failed: '[Backup] Erro ao restaurar backup:',
  ringFailed: '[Backup] Erro ao restaurar backup',
} as const;

// The data layer watches for it to close a store-file incident.
const RESTORED_STORAGE_KEY = RESTORE_FINISHED_STORAGE_KEY;

const TENANT_KEY = /^kestrova:([^:]+):/;
const MAX_RAW_KEYS = 20000;

type Doc = Record<string, unknown>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function decodeDataUrl(url: string): { bytes: Uint8Array; mimeType: string } {
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(url);
  if (!match) throw new Error('data URL inválida');
  const bytes = match[2] ? base64ToBytes(match[3]) : new TextEncoder().encode(decodeURIComponent(match[3]));
  return { bytes, mimeType: match[1] || 'application/octet-stream' };
}

/**
 * Whether any of the 18 collections holds a record. A collection that did
 * not load counts as holding data: overwriting what could not be read
 * without a rescue copy would lose it.
 */
async function storeHasData(): Promise<boolean> {
  // Rows in the store count, readable or not: overwriting rows the page
  // could not open without a rescue copy would lose them. Counted by SQL,
  // not by loading every collection.
  try {
    const db = await openStoreDatabase(getActiveStoreId() || 'default');
    const tables = BACKUP_COLLECTIONS.map(({ tableKey }) => tableKey);
    const rows = await db.select<{ found: unknown }>(
      `SELECT 1 AS found FROM records WHERE tableKey IN (${tables.map(() => '?').join(', ')}) LIMIT 1`,
      tables,
    );
    return rows.length > 0;
  } catch {
    return true;
  }
}

/** Makes `storeId` the active store: address, persisted copies and both kv keys. */
async function pinRestoreStore(storeId: string): Promise<void> {
  try {
    const url = new URL(window.location.href);
    url.searchParams.set('store', storeId);
    window.history.replaceState(window.history.state, '', url.toString());
  } catch {
    // an address that cannot carry the parameter keeps the persisted copies
  }
  persistStoreId(storeId, { force: true });
  try {
    await kvSet('store_id', storeId);
    await kvSet('single_store_id', storeId);
  } catch (error) {
    logger.warn(RESTORE_TEXTS.kvStoreFailed, error);
  }
}

function writeLocal(key: string, value: string, onError: string): void {
  try {
    const local = storage();
    if (!local) throw new Error(RESTORE_TEXTS.noLocalStorage);
    local.setItem(key, value);
  } catch (error) {
    logger.warn(onError, error);
  }
}

/**
 * Everything after the records' commit, in order: attachments, key-value,
 * local storage (the store's keys cleared just before the backup's are
 * written), company. The caches learn of the new rows later (`restoreBackup`).
 */
async function applyAfterCommit(document: Doc, stats: Record<string, number>, storeId: string, clearTenant: boolean): Promise<void> {
  const data = isObject(document.data) ? document.data : {};
  const platform = isObject(document.platformState) ? document.platformState : {};
  const held = heldBackup(document);

  const attachmentsAt = startStage();
  if (Array.isArray(data.usadosFiles)) {
    // Into a new folder swapped in whole: a stop or a failure part-way
    // leaves the current files as they were.
    let written = 0;
    let batch: AttachmentReplacement | null = null;
    try {
      batch = await beginAttachmentReplacement(getClientId(), { keepExisting: !clearTenant });
    } catch (error) {
      logger.warn(RESTORE_TEXTS.attachmentsClearFailed, error);
    }
    if (batch) {
      const into = batch;
      // Each entry with its place in the document: a file the host holds is asked for by it.
      const entries = (data.usadosFiles as unknown[])
        .map((entry, index) => ({ entry, index }))
        .filter(
          (e): e is { entry: Record<string, unknown> & { id: string; dataUrl: string }; index: number } =>
            isObject(e.entry) && typeof e.entry.id === 'string' && e.entry.id !== '' && typeof e.entry.dataUrl === 'string',
        );
      // Writes are round trips to the host: a few at once into the new
      // folder. An id given twice keeps its last file, as writing in order did.
      const byId = new Map<string, { entry: (typeof entries)[number]; times: number }>();
      for (const entry of entries) byId.set(entry.entry.id, { entry, times: (byId.get(entry.entry.id)?.times ?? 0) + 1 });
      const work = [...byId.values()];
      let next = 0;
      const worker = async () => {
        while (next < work.length) {
          const {
            entry: { entry, index },
            times,
          } = work[next++];
          try {
            if (held) {
              // The bytes stay on the host: written where the new folder wants them, or handed over.
              const target = into.pathOf ? await into.pathOf(entry.id).catch(() => null) : null;
              const got = await heldAttachment(held, { json: index }, target, base64ToBytes);
              if (!got.ok) throw new Error(got.refused);
              if (!target) await into.write(entry.id, got.bytes!, 'application/octet-stream');
            } else {
              const decoded = decodeDataUrl(entry.dataUrl);
              await into.write(entry.id, decoded.bytes, decoded.mimeType);
            }
            written += times;
          } catch (error) {
            logger.warn(RESTORE_TEXTS.attachmentFailed, entry.id, error);
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(8, work.length) }, worker));
      try {
        await batch.commit();
      } catch (error) {
        written = 0;
        logger.warn(RESTORE_TEXTS.attachmentFailed, '*', error);
      }
    }
    stats.usadosFiles = written;
  }
  endStage('restore:attachments', attachmentsAt);

  const kv: Record<string, string> = {};
  const savedKv = isObject(platform.desktopKv) ? platform.desktopKv : {};
  for (const key of BACKUP_KV_KEYS) {
    if (typeof savedKv[key] === 'string') kv[key] = savedKv[key] as string;
  }
  kv.store_id = storeId;
  kv.single_store_id = storeId;
  try {
    await kvSetMany(kv);
  } catch (error) {
    logger.warn(RESTORE_TEXTS.kvFailed, error);
  }

  if (clearTenant && !clearTenantData()) logger.warn(RESTORE_TEXTS.tenantClearFailed, storeId);
  const globals = isObject(platform.globalLocalStorage) ? platform.globalLocalStorage : {};
  for (const [key, value] of Object.entries(globals)) {
    if (isBackupGlobalKey(key) && typeof value === 'string') writeLocal(key, value, RESTORE_TEXTS.globalKeyFailed(key));
  }
  const raw = isObject(data.rawStorage) ? data.rawStorage : {};
  const keep: Array<[string, string]> = [];
  let skipped = 0;
  for (const [key, value] of Object.entries(raw)) {
    const match = TENANT_KEY.exec(key);
    if (typeof value === 'string' && match && match[1].toLowerCase() === storeId.toLowerCase()) keep.push([key, value]);
    else skipped += 1;
  }
  if (keep.length > MAX_RAW_KEYS) {
    logger.warn(RESTORE_TEXTS.rawTooBig(keep.length));
  } else {
    for (const [key, value] of keep) writeLocal(key, value, RESTORE_TEXTS.rawKeyFailed(key));
    if (skipped > 0) logger.warn(RESTORE_TEXTS.rawSkipped(skipped));
  }

  if (isObject(data.company)) {
    const company = data.company;
    const fields: CompanyFields = {
      nome_fantasia: typeof company.nome_fantasia === 'string' ? company.nome_fantasia : String(company.nome_fantasia ?? ''),
    };
    for (const field of COMPANY_FIELDS) {
      const value = company[field];
      if (value !== undefined && value !== null && value !== '') fields[field] = String(value);
    }
    try {
      const saved = await saveCompany(fields);
      if (saved.success) stats.company = 1;
      else logger.warn(RESTORE_TEXTS.companyFailed, saved.error);
    } catch (error) {
      logger.warn(RESTORE_TEXTS.companyFailed, error);
    }
  }
}

/** Records in one transaction, then the rest but the caches; rejects only before the commit. */
async function applyBackupData(
  document: Doc,
  held: HeldBackup,
  stats: Record<string, number>,
  storeId: string,
  clearTenant: boolean,
  onCommitted: (counts: Record<string, number>) => void,
): Promise<{ restored: RestoredCollections; committedAt: number }> {
  // The host opened the file and holds its records: they are stamped, sealed and written there.
  const committed = await writeHeldTransaction(held, storeId);
  onCommitted(committed.counts);
  if (getValidStoreId() !== storeId) logger.log(RESTORE_TEXTS.storeLog(storeId));
  await timed('restore:after-commit', async () => {
    await pinRestoreStore(storeId);
    await applyAfterCommit(document, stats, storeId, clearTenant);
  });
  return { restored: committed.restored, committedAt: committed.committedAt };
}

/** The backup's array lengths against the rows the store holds, counted by SQL in the restore itself. */
function countCheck(document: Doc, counts: Record<string, number>): string[] {
  const data = isObject(document.data) ? document.data : {};
  const warnings: string[] = [];
  for (const { key, tableKey } of BACKUP_COLLECTIONS) {
    const expected = backupLength(document, key);
    const found = counts[tableKey] ?? 0;
    if (expected !== found) warnings.push(RESTORE_TEXTS.countMismatch(key, expected, found));
  }
  const expectedCompany = isObject(data.company) ? 1 : 0;
  const stored = readScopedJson<unknown>('kestrova-company', null);
  const foundCompany = stored.success && stored.data !== null && stored.data !== undefined ? 1 : 0;
  if (expectedCompany !== foundCompany) warnings.push(RESTORE_TEXTS.countMismatch('company', expectedCompany, foundCompany));
  return warnings;
}

function fireRestoredEvents(storeId: string): void {
  emitEvent(REPO_EVENTS.sqliteReady);
  emitEvent(STORE_CHANGED_EVENT, { storeId });
  emitEvent(MOVIMENTACAO_EVENTS.criada, { source: 'backup-restore' });
  dispatchStorageEvent(RESTORED_STORAGE_KEY, String(Date.now()));
}

/** The rescue copies written back over the store and the key-value file; the caches then reload. */
async function putBack(rescue: RescueCopy, storeId: string): Promise<void> {
  logger.warn(RESTORE_TEXTS.rollbackStart);
  try {
    const store = await openStoreDatabase(storeId);
    await store.exclusive((alias) => invoke('backup|put_back', { db: alias, name: rescue.store }));
    const kv = await openGlobalDatabase();
    await kv.exclusive((alias) => invoke('backup|put_back', { db: alias, name: rescue.kv }));
    applyRestoredCaches({ lengths: {}, snapshots: {} }, {}, Date.now());
    logger.warn(RESTORE_TEXTS.rollbackDone);
    appendDiagLog('warn', RESTORE_TEXTS.ringRollbackDone);
  } catch (error) {
    logger.error(RESTORE_TEXTS.rollbackFailed, error);
    appendDiagLog('error', RESTORE_TEXTS.rollbackFailed, { message: errorText(error) });
  }
}

interface RescueCopy {
  store: string;
  kv: string;
}

/**
 * The store's database and the key-value file copied whole by the host into
 * `backups` (sealed as they are stored) before anything is overwritten.
 */
async function saveRescueCopy(clientId: string, storeId: string, now: Date = new Date()): Promise<RescueCopy> {
  const names = rescueCopyNames(clientId, now);
  const store = await openStoreDatabase(storeId);
  const kv = await openGlobalDatabase();
  await store.exclusive((alias) => invoke('backup|rescue_copy', { db: alias, kvDb: kv.alias, name: names.store, kvName: names.kv }));
  return names;
}

/**
 * Replaces the current store's data with the document's. Never throws; a
 * refusal or a failure before the commit leaves everything as it was.
 */
export async function restoreBackup(document: unknown, confirmOverwrite = false, options: RestoreOptions = {}): Promise<BackupRestoreResult> {
  const fail = (error: string): BackupRestoreResult => {
    logger.error(RESTORE_TEXTS.failed, error);
    appendDiagLog('error', RESTORE_TEXTS.ringFailed, { message: error });
    return { success: false, error: error || RESTORE_TEXTS.unknown };
  };
  let registered = false;
  try {
    const session = getCurrentSession();
    if (!session || session.role !== 'admin') return fail(RESTORE_TEXTS.adminOnly);
    const validation = validateBackup(document);
    if (!validation.valid) return fail(validation.error);
    const doc = document as Doc;
    // Only a file the host opened is restored: its records never cross into the page.
    const held = heldBackup(doc);
    if (!held) return fail(RESTORE_TEXTS.notOpened);
    const startedAt = startStage();
    const integrity = await timed('restore:verify', () => verifyBackupIntegrity(doc));
    if (!integrity.ok && !options.allowIntegrityMismatch) return fail(integrity.warning ?? RESTORE_TEXTS.unknown);
    // Without encryption the records would be written in the clear.
    if (isCryptoDisabled()) return fail(RESTORE_RECORDS_TEXTS.cryptoOff);

    const hasData = await timed('restore:has-data', () => storeHasData());
    if (hasData && !confirmOverwrite) return fail(RESTORE_TEXTS.existingData);

    const currentStoreId = getValidStoreId();
    const backupStoreId = typeof doc.storeId === 'string' ? doc.storeId : undefined;
    logger.log(RESTORE_TEXTS.logStart);
    appendDiagLog('warn', RESTORE_TEXTS.ringStart, {
      confirmOverwrite,
      backupClientId: doc.clientId,
      backupStoreId,
      currentStoreId,
    });
    const principal = session.isSuperAdmin === true;
    if (doc.clientId !== getClientId() && !principal) return fail(RESTORE_TEXTS.otherClient);
    if (
      !principal &&
      backupStoreId &&
      isValidStoreId(backupStoreId) &&
      currentStoreId &&
      backupStoreId.trim().toLowerCase() !== currentStoreId.toLowerCase()
    ) {
      return fail(RESTORE_TEXTS.otherStore);
    }
    const targetStoreId = resolveRestoreStoreId(doc, currentStoreId);
    if (!targetStoreId || !currentStoreId) return fail(RESTORE_TEXTS.noStore);

    beginWrite(RESTORE_LABEL);
    registered = true;

    let rescue: RescueCopy | null = null;
    if (confirmOverwrite && hasData) {
      try {
        rescue = await timed('restore:rescue-copy', () => saveRescueCopy(getClientId(), currentStoreId));
        logger.warn(RESTORE_TEXTS.rescueCreated, rescue.store);
        appendDiagLog('warn', RESTORE_TEXTS.ringRescue, { rescueFilename: rescue.store, clientId: getClientId(), storeId: currentStoreId });
      } catch (error) {
        logger.error(RESTORE_TEXTS.blocked, error);
        appendDiagLog('error', RESTORE_TEXTS.ringBlocked, { message: errorText(error, RESTORE_TEXTS.rescueSave) });
        return fail(RESTORE_TEXTS.rescueSave);
      }
    }

    const stats: Record<string, number> = {};
    let committed: Record<string, number> | null = null;
    let warnings: string[];
    try {
      const applied = await applyBackupData(doc, held, stats, targetStoreId, confirmOverwrite, (counts) => {
        committed = counts;
      });
      // Before the caches learn of the new rows: the pages then reload them,
      // and these round trips would wait behind that work.
      if (options.afterRecords) await options.afterRecords();
      await timed('restore:checkpoint', () => forceSqliteCheckpoint('after-restore').catch(() => undefined));
      await timed('restore:manifest', () => writeActiveDbManifest(RESTORE_LABEL, targetStoreId).catch(() => null));
      timedSync('restore:caches', () => applyRestoredCaches(applied.restored, stats, applied.committedAt));
      const counts: Record<string, number> = committed ?? {};
      warnings = timedSync('restore:count-check', () => countCheck(doc, counts));
    } catch (error) {
      logger.error(RESTORE_TEXTS.dataFailed, error);
      appendDiagLog('error', RESTORE_TEXTS.ringDataFailed, { message: errorText(error) });
      // Before the commit nothing changed; after it, the rescue copy goes back.
      if (committed && rescue) await putBack(rescue, targetStoreId);
      return fail(errorText(error));
    }
    if (warnings.length > 0) logger.warn(RESTORE_TEXTS.countWarnings, warnings);
    const total = Object.values(stats).reduce((sum, n) => sum + n, 0);
    const collections = Object.keys(stats).length;
    logger.log(RESTORE_TEXTS.done(total, collections));
    appendDiagLog(warnings.length > 0 ? 'warn' : 'info', RESTORE_TEXTS.ringDone, {
      totalRestored: total,
      collections,
      warnings,
    });
    try {
      await timed('restore:reconcile', () => reconciliarEspelhosFinanceiros('backup-restore'));
    } catch (error) {
      logger.warn(RESTORE_TEXTS.reconcileFailed, error);
    }
    try {
      fireRestoredEvents(targetStoreId);
    } catch {
      // a page that misses the events reloads with the window
    }
    endStage('restore', startedAt);
    return { success: true, stats, warnings };
  } catch (error) {
    return fail(errorText(error));
  } finally {
    if (registered) endWrite(RESTORE_LABEL);
  }
}
