// Collects the technical picture ("P10U") on demand and exports or copies
// its report. Identity, close guard, versions and update state come through
// the sources port (web/diagnostics/sources.ts): those folders sit above.
//
// Easy to get wrong: nothing here is cached (each call collects afresh); the
// export writes both files under the data folder's `logs`, and any failure
// offers them as downloads and answers `ok` false with the first failure's
// text; what leaves the program goes through the export pass first.
import { downloadBlob } from '../platform/save';
import { appendDiagLog, getDiagLogsAsync, isDesktopApp, isDiagnosticsEnabled } from './logger';
import { applyDiagnosticBuildFlag, isDiagnosticBuild } from './listeners';
import { errorText } from '../platform';
import { getPersistenceInfo } from './persistence';
import { formatDiagnosticReport, P10U_VERSION, reportFileNames, SNAPSHOT_LOG_ENTRIES } from './report';
import type { TechnicalDiagnosticSnapshot } from './report';
import { diagnosticSources } from './sources';
import { copyTextWithFallback, exportJson, redactExportText } from './export-safety';

const SNAPSHOT_TEXTS = {
  collected: '[P10U] snapshot coletado',
  exported: '[P10U] diagnóstico exportado',
  copied: '[P10U] diagnóstico copiado para clipboard',
  noAppData: 'appDataDir indisponivel',
} as const;

interface DiagnosticExportResult {
  ok: boolean;
  textPath?: string;
  jsonPath?: string;
  textFileName: string;
  jsonFileName: string;
  error?: string;
}

const BROWSER_FLAGS = {
  sqliteReady: '__kestrovaSqliteReady',
  sqliteError: '__kestrovaSqliteError',
  dbCorrupted: '__kestrovaDbCorrupted',
  directRender: '__kestrovaDirectRender',
  singleStoreGlobal: '__KESTROVA_SINGLE_STORE_ID',
} as const;

function readBrowserFlags(): TechnicalDiagnosticSnapshot['browserFlags'] {
  const flags: Record<string, unknown> = {};
  for (const [name, globalName] of Object.entries(BROWSER_FLAGS)) {
    try {
      const value = (window as unknown as Record<string, unknown>)[globalName];
      if (value !== undefined) flags[name] = value;
    } catch {
      // absent
    }
  }
  return flags;
}

function safe<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

function currentRoute(): string {
  return safe(() => `${window.location.pathname}${window.location.search}${window.location.hash}`, '');
}

async function readDeviceId(): Promise<string> {
  const src = diagnosticSources();
  try {
    const id = src.getDeviceId();
    if (id) return id;
    return (await src.ensureDeviceId()) || '';
  } catch {
    return '';
  }
}

export async function collectDiagnosticSnapshot(): Promise<TechnicalDiagnosticSnapshot> {
  safe(() => applyDiagnosticBuildFlag(), false);
  const src = diagnosticSources();
  const deviceId = await readDeviceId();
  const storeIds = safe(() => src.getStoreIdDiagnostics(), null);
  const storeId = safe(() => src.getValidStoreId(), null);
  const persistence = await getPersistenceInfo();
  const logs = (await getDiagLogsAsync().catch(() => [])).slice(-SNAPSHOT_LOG_ENTRIES);
  const versions = src.versions;
  const packageVersion = versions.packageVersion || versions.APP_BASE_VERSION;
  const config = safe(() => src.getDesktopUpdaterConfig(), null);
  const build = {
    packageVersion,
    buildVersion: versions.APP_VERSION,
    buildBaseVersion: versions.APP_BASE_VERSION,
    buildId: versions.APP_BUILD_ID,
    buildDate: versions.APP_BUILD_DATE,
    buildCommit: versions.APP_BUILD_COMMIT,
  };
  const identity: TechnicalDiagnosticSnapshot['identity'] = {
    storeId,
    deviceId,
    deviceIdPresent: Boolean(deviceId),
  };
  if (storeIds?.source) identity.storeIdSource = storeIds.source;
  if (storeIds?.persistedStoreId) identity.persistedStoreId = storeIds.persistedStoreId;
  if (storeIds?.rawStoreId) identity.rawStoreId = storeIds.rawStoreId;
  const pendingWrites = safe(() => src.getPendingWrites(), []);
  const snapshot: TechnicalDiagnosticSnapshot = {
    version: P10U_VERSION,
    collectedAt: new Date().toISOString(),
    app: {
      ...build,
      buildMode: 'desktop',
      isDev: false,
      isProd: true,
      isDesktop: safe(isDesktopApp, false),
      diagnosticBuild: safe(() => isDiagnosticBuild(), false),
      diagnosticsEnabled: safe(isDiagnosticsEnabled, false),
      route: currentRoute(),
      userAgent: safe(() => navigator.userAgent, ''),
    },
    identity,
    persistence,
    guard: { state: safe(() => src.getPersistenceGuardState(), {}), pendingWrites },
    browserFlags: readBrowserFlags(),
    tableCounts: { ...(persistence.currentStoreDb?.tableCounts ?? {}) },
    logs,
    release: {
      ...build,
      versionAligned: !versions.packageVersion || versions.packageVersion === versions.APP_BASE_VERSION,
      updateConfigured: safe(() => src.isDesktopUpdateConfigured(), false),
      updateEndpoints: Array.isArray(config?.endpoints) ? [...config.endpoints] : [],
      updateTarget: config?.target || src.defaultUpdateTarget,
      updatePending: safe(() => src.getDesktopUpdatePending(), null),
    },
  };
  appendDiagLog('info', SNAPSHOT_TEXTS.collected, {
    storeId,
    dbStatus: persistence.dbStatus,
    tableCounts: snapshot.tableCounts,
    pendingWrites: pendingWrites.length,
  });
  return snapshot;
}

function offerDownload(text: string, type: string, fileName: string): void {
  try {
    downloadBlob(new Blob([text], { type }), fileName);
  } catch {
    // ignored: the answer still says what failed
  }
}

/** The report and snapshot texts as they leave the program. */
function exportTexts(snapshot: TechnicalDiagnosticSnapshot): { text: string; json: string } {
  return { text: redactExportText(formatDiagnosticReport(snapshot)), json: exportJson(snapshot) };
}

export async function exportDiagnosticReport(given?: TechnicalDiagnosticSnapshot): Promise<DiagnosticExportResult> {
  const snapshot = given ?? (await collectDiagnosticSnapshot());
  const { textFileName, jsonFileName } = reportFileNames(new Date());
  const { text, json } = exportTexts(snapshot);
  const src = diagnosticSources();
  try {
    const { appDataDir } = await src.getAppDirs();
    if (!appDataDir) throw new Error(SNAPSHOT_TEXTS.noAppData);
    const logsDir = await src.joinPath(appDataDir, 'logs');
    await src.makeDirs(logsDir);
    const textPath = await src.joinPath(logsDir, textFileName);
    const jsonPath = await src.joinPath(logsDir, jsonFileName);
    const encoder = new TextEncoder();
    await src.writeFileBytes(textPath, encoder.encode(text));
    await src.writeFileBytes(jsonPath, encoder.encode(json));
    appendDiagLog('info', SNAPSHOT_TEXTS.exported, { textPath, jsonPath });
    return { ok: true, textPath, jsonPath, textFileName, jsonFileName };
  } catch (error) {
    offerDownload(text, 'text/plain;charset=utf-8', textFileName);
    offerDownload(json, 'application/json;charset=utf-8', jsonFileName);
    return { ok: false, textFileName, jsonFileName, error: errorText(error) };
  }
}

export async function copyDiagnosticReport(given?: TechnicalDiagnosticSnapshot): Promise<boolean> {
  try {
    const snapshot = given ?? (await collectDiagnosticSnapshot());
    const copied = await copyTextWithFallback(exportTexts(snapshot).text);
    if (copied) appendDiagLog('info', SNAPSHOT_TEXTS.copied);
    return copied;
  } catch {
    return false;
  }
}
