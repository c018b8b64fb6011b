// The support pack (one ZIP support can read without the machine), the short
// support summary of the settings panel, the quick self-test and the count of
// the older crash list.
//
// Relies on the sources port for identity, versions, print settings, the
// update log and the native save dialog (their folders sit above), and on the
// file bridge for the host log tails.
//
// Easy to get wrong:
// - every source is guarded: a failing one leaves its entry out ("[]" for the
//   two error lists) and the pack is still made;
// - log tails come only from regular files directly in the log folder (links
//   are skipped, so nothing reached through one, such as the key file, can
//   enter); the last 600,000 bytes are cut before decoding;
// - everything in the pack goes through the export pass (sensitive keys and
//   secret texts), and the date in its name is the UTC date.
import { zipSync, strToU8 } from 'fflate';
import { errorText, fs } from '../platform';
import { getErrorCaptureCounts, getCapturedErrors, LEGACY_CAPTURED_ERRORS_KEY } from './error-capture';
import { exportJson, redactExportText, redactExportValue } from './export-safety';
import { getDiagLogs, getDiagLogsAsync, logger, readDiagnosticsSwitchWithLegacy } from './logger';
import type { DiagLogEntry } from './logger';
import { APP_START_MARK, getPerfSnapshot, RENDER_MARK } from './perf';
import { getPersistenceInfo } from './persistence';
import type { PersistenceInfo } from './persistence';
import { diagnosticSources } from './sources';
import { storage } from '../platform/storage';

const SELF_TEST_KEY = 'kestrova:selfTest:last';
const SELF_TEST_PROBE_KEY = 'kestrova:selfTest:tmp';
const LOG_TAIL_BYTES = 600_000;
const LOG_TAIL_FILES = 5;
const ZIP_LEVEL = 6;

export const SUPPORT_TEXTS = {
  app: 'Kestrova PDV',
  /** The desktop runtime, as the self-test, meta.json and the settings "Runtime" card name it. */
  platform: 'Kestrova PDV Desktop (GTK + WebKitGTK)',
  runtimeLabel: 'Desktop (GTK + WebKitGTK)',
  runtimeWeb: 'Web',
  printerMode: 'Impressão nativa do sistema (ESC/POS quando disponível)',
  storage: 'SQLite local / AppData',
  noPrinter: 'Não selecionada',
  defaultProfile: 'padrão',
  dash: '—',
  saveFailed: '[SupportPack] Falha ao salvar via dialog/fs (desktop).',
  logTailsFailed: '[SupportPack] Falha ao coletar logs do Desktop:',
  filterName: 'Suporte Kestrova',
  checks: {
    perfMarks: `Marcas de performance (${APP_START_MARK} / ${RENDER_MARK})`,
    perfMarksFailed: 'Algumas marcas não foram encontradas. Reabra o app e tente novamente.',
    localStorage: 'LocalStorage leitura/gravação',
    localStorageFailed: 'Falha ao usar LocalStorage',
    perfSnapshot: 'Snapshot de performance disponível',
    perfSnapshotFailed: 'Falha ao gerar perf snapshot',
    lowEnd: 'Modo PC fraco (low-end) detectável',
    active: 'Ativo',
    inactive: 'Inativo',
  },
  offlineScript: [
    '# Teste extremo (Passo 10) — PDV Offline',
    '',
    'Roteiro para validar velocidade (PC fraco), offline, impressão e backup.',
    '',
    '1) Login → Painel → Clientes (digitar 10–15s) → Produtos (digitar 10–15s) → Vendas → Ordens.',
    '2) Teste com internet desligada (criar cliente/produto/venda/OS).',
    '3) Imprima (A4 e/ou térmica) e valide cortes/margens.',
    '4) Faça Backup e confirme o arquivo.',
    '5) Ajuda → Auto-teste → Baixar Pacote de Suporte.',
  ],
} as const;

const OFFLINE_TEST_SCRIPT = SUPPORT_TEXTS.offlineScript.map((line) => `${line}\n`).join('');

// ---------------------------------------------------------------------------
// Types

interface BuildInfo {
  version: string;
  id: string;
  date: string;
  commit: string;
}

interface SelfTestCheck {
  id: string;
  name: string;
  ok: boolean;
  details?: string;
}

export interface SelfTestResult {
  ok: boolean;
  createdAt: string;
  build: BuildInfo;
  env: {
    platform: string;
    userAgent: string;
    lowEnd: boolean;
    perfMode: string | null;
    memory?: { jsHeapSizeLimit: number; totalJSHeapSize: number; usedJSHeapSize: number };
  };
  checks: SelfTestCheck[];
  perf?: unknown;
}

export type SummaryTone = 'info' | 'danger' | 'warn' | 'ok';

export interface SupportSummary {
  generatedAt: string;
  runtime: 'desktop';
  build: BuildInfo;
  identity: { clientId: string; storeId: string; deviceIdMasked: string };
  persistence: {
    status: SummaryTone;
    storage: string;
    appDataDir?: string;
    dbDir?: string;
    activeStoreId: string;
    dbStatus?: string;
    dbFilesCount?: number;
    lastWarning?: string;
  };
  printer: { paper: string; profile: string; printerName: string; mode: string };
  support: {
    diagnosticsOn: boolean;
    lowEndMode: boolean;
    capturedErrors: number;
    breadcrumbs: number;
    diagLogs: number;
    lastDiag?: string;
    updateLogs: number;
    lastUpdate?: string;
  };
}

interface SupportPackMeta {
  app: string;
  platform: string;
  build: BuildInfo;
  deviceId: string;
  userAgent: string;
  createdAt: string;
  crashLogCount: number;
}

// ---------------------------------------------------------------------------
// Small helpers

function safe<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

function buildInfo(): BuildInfo {
  const v = diagnosticSources().versions;
  return { version: v.APP_VERSION, id: v.APP_BUILD_ID, date: v.APP_BUILD_DATE, commit: v.APP_BUILD_COMMIT };
}

function userAgent(): string {
  return safe(() => navigator.userAgent, '');
}

export function maskIdentifier(value: unknown, head = 6, tail = 4): string {
  const text = typeof value === 'string' ? value.trim() : value === null || value === undefined ? '' : String(value).trim();
  if (!text) return SUPPORT_TEXTS.dash;
  if (text.length <= head + tail + 3) return `${text.slice(0, 2)}•••`;
  return `${text.slice(0, head)}…${text.slice(-tail)}`;
}

export function summaryTone(status: unknown): SummaryTone {
  const text = typeof status === 'string' ? status.toLowerCase() : '';
  if (!text) return 'info';
  if (/critical|erro|error/.test(text)) return 'danger';
  if (/warn|aten/.test(text)) return 'warn';
  if (/ok|healthy|ready/.test(text)) return 'ok';
  return 'info';
}

/** The pack's file name: masked device (runs of other characters → "-") and the UTC date. */
export function supportPackFileName(deviceId: string, now: Date): string {
  const device = maskIdentifier(deviceId, 8, 6).replace(/[^A-Za-z0-9_-]+/g, '-');
  return `suporte-kestrova-${device}-${now.toISOString().slice(0, 10)}.zip`;
}

// ---------------------------------------------------------------------------
// Self-test

function heapFigures(): SelfTestResult['env']['memory'] {
  const memory = safe(() => (performance as unknown as { memory?: Record<string, unknown> }).memory, undefined);
  if (!memory || typeof memory.jsHeapSizeLimit !== 'number') return undefined;
  return {
    jsHeapSizeLimit: Number(memory.jsHeapSizeLimit),
    totalJSHeapSize: Number(memory.totalJSHeapSize),
    usedJSHeapSize: Number(memory.usedJSHeapSize),
  };
}

export function runSelfTest(): SelfTestResult {
  const t = SUPPORT_TEXTS.checks;
  const root = safe(() => document.documentElement, null);
  const lowEnd = root?.getAttribute('data-low-end') === '1';
  const checks: SelfTestCheck[] = [];

  const marks = safe(() => performance.getEntriesByType('mark').map((m) => m.name), [] as string[]);
  const marksOk = marks.includes(APP_START_MARK) && marks.includes(RENDER_MARK);
  checks.push({ id: 'perf-marks', name: t.perfMarks, ok: marksOk, ...(marksOk ? {} : { details: t.perfMarksFailed }) });

  try {
    const store = storage();
    if (!store) throw new Error(t.localStorageFailed);
    store.setItem(SELF_TEST_PROBE_KEY, String(Date.now()));
    const read = store.getItem(SELF_TEST_PROBE_KEY);
    store.removeItem(SELF_TEST_PROBE_KEY);
    checks.push({ id: 'localstorage', name: t.localStorage, ok: Boolean(read) });
  } catch (error) {
    checks.push({ id: 'localstorage', name: t.localStorage, ok: false, details: errorText(error, t.localStorageFailed) });
  }

  let perf: unknown;
  try {
    perf = getPerfSnapshot();
    checks.push({ id: 'perf-snapshot', name: t.perfSnapshot, ok: true });
  } catch (error) {
    checks.push({ id: 'perf-snapshot', name: t.perfSnapshot, ok: false, details: errorText(error, t.perfSnapshotFailed) });
  }

  checks.push({ id: 'low-end', name: t.lowEnd, ok: true, details: lowEnd ? t.active : t.inactive });

  const memory = heapFigures();
  const result: SelfTestResult = {
    ok: checks.every((c) => c.ok),
    createdAt: new Date().toISOString(),
    build: buildInfo(),
    env: {
      platform: SUPPORT_TEXTS.platform,
      userAgent: userAgent(),
      lowEnd,
      perfMode: root?.getAttribute('data-perf') ?? null,
      ...(memory ? { memory } : {}),
    },
    checks,
    ...(perf !== undefined ? { perf } : {}),
  };
  let text: string;
  try {
    text = JSON.stringify(result);
  } catch {
    text = '{"error":"stringify_failed"}';
  }
  try {
    storage()?.setItem(SELF_TEST_KEY, text);
  } catch {
    // the result is still shown
  }
  return result;
}

export function getLastSelfTest(): SelfTestResult | null {
  try {
    const text = storage()?.getItem(SELF_TEST_KEY);
    if (!text) return null;
    const value = JSON.parse(text) as SelfTestResult;
    return value && typeof value === 'object' && Array.isArray(value.checks) ? value : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// The older crash list

async function readLegacyCrashList(): Promise<unknown[] | null> {
  const text = await diagnosticSources().kvGet(LEGACY_CAPTURED_ERRORS_KEY);
  if (!text) return [];
  const parsed = JSON.parse(text) as unknown;
  if (!Array.isArray(parsed)) throw new Error('not a list');
  return parsed;
}

export async function countCapturedErrors(): Promise<number> {
  try {
    return (await readLegacyCrashList())?.length ?? 0;
  } catch {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Support summary

function formatPtBr(value: unknown): string {
  const date = new Date(value as string | number);
  return Number.isNaN(date.getTime()) ? String(value ?? '') : date.toLocaleString('pt-BR');
}

function lastDiagLine(logs: DiagLogEntry[]): string | undefined {
  const last = logs.at(-1);
  return last ? `${formatPtBr(last.ts)} · ${last.level}: ${last.message}` : undefined;
}

export async function buildSupportSummary(): Promise<SupportSummary> {
  const src = diagnosticSources();
  const [info, counts, logs] = await Promise.all([
    getPersistenceInfo().catch(() => undefined),
    getErrorCaptureCounts().catch(() => ({ errors: 0, breadcrumbs: 0 })),
    getDiagLogsAsync().catch(() => [] as DiagLogEntry[]),
  ]);
  const updateLog = safe(() => src.getUpdateLog(), []);
  const thermal = safe(() => src.getThermalPrintSettings(), null);
  const profile = safe(() => src.getPrintProfile(), null);
  const activeStoreId = safe(() => src.getActiveStoreId(), null) ?? '';
  const deviceId = safe(() => src.getDeviceId(), '');
  const clientId = safe(() => src.getClientId(), '');
  const lastUpdate = updateLog.at(-1);
  const persistence: SupportSummary['persistence'] = {
    status: summaryTone(info?.dbStatus),
    storage: SUPPORT_TEXTS.storage,
    activeStoreId: maskIdentifier(info?.activeStoreId || info?.storeIdKv || activeStoreId, 8, 6),
  };
  if (info?.appDataDir) persistence.appDataDir = info.appDataDir;
  if (info?.dbDir) persistence.dbDir = info.dbDir;
  if (info?.dbStatus) persistence.dbStatus = info.dbStatus;
  if (info) persistence.dbFilesCount = info.dbFiles?.length ?? 0;
  const support: SupportSummary['support'] = {
    diagnosticsOn: safe(readDiagnosticsSwitchWithLegacy, false),
    lowEndMode: safe(() => src.isLowEndMode(), false),
    capturedErrors: counts.errors,
    breadcrumbs: counts.breadcrumbs,
    diagLogs: logs.length,
    updateLogs: updateLog.length,
  };
  const lastDiag = lastDiagLine(logs);
  if (lastDiag) support.lastDiag = lastDiag;
  if (lastUpdate) support.lastUpdate = `${String(lastUpdate.ts ?? '')} · ${String(lastUpdate.type ?? '')}: ${String(lastUpdate.message ?? '')}`;
  return {
    generatedAt: new Date().toISOString(),
    runtime: 'desktop',
    build: buildInfo(),
    identity: {
      clientId: clientId || SUPPORT_TEXTS.dash,
      storeId: maskIdentifier(activeStoreId, 8, 6),
      deviceIdMasked: maskIdentifier(deviceId, 8, 6),
    },
    persistence,
    printer: {
      paper: `${thermal?.paperWidth || '80'}mm`,
      profile: thermal?.printerProfile || profile?.preset || SUPPORT_TEXTS.defaultProfile,
      printerName: profile?.printerName || SUPPORT_TEXTS.noPrinter,
      mode: SUPPORT_TEXTS.printerMode,
    },
    support,
  };
}

const onOff = (on: boolean) => (on ? 'ativo' : 'desativado');
const orDash = (value: unknown) => (value === undefined || value === null || value === '' ? SUPPORT_TEXTS.dash : String(value));

export function formatSupportSummary(summary: SupportSummary): string {
  const { build, identity, persistence: p, printer, support } = summary;
  return redactExportText(
    [
      'Kestrova PDV — Diagnóstico de Sistema',
      `Gerado em: ${formatPtBr(summary.generatedAt)}`,
      '',
      `Runtime: ${summary.runtime === 'desktop' ? SUPPORT_TEXTS.runtimeLabel : SUPPORT_TEXTS.runtimeWeb}`,
      `Versão: ${build.version}`,
      `Build: ${build.id}`,
      `Data do build: ${build.date}`,
      `Commit: ${maskIdentifier(build.commit, 8, 6)}`,
      '',
      `CLIENT_ID: ${identity.clientId}`,
      `STORE_ID: ${identity.storeId}`,
      `DEVICE_ID: ${identity.deviceIdMasked}`,
      '',
      `Persistência: ${p.storage}`,
      `Status DB: ${orDash(p.dbStatus)}`,
      `AppData: ${orDash(p.appDataDir)}`,
      `DB dir: ${orDash(p.dbDir)}`,
      `Arquivos DB: ${orDash(p.dbFilesCount)}`,
      `Aviso: ${p.lastWarning || 'sem avisos'}`,
      '',
      `Impressão: ${printer.mode}`,
      `Papel: ${printer.paper}`,
      `Perfil: ${printer.profile}`,
      `Impressora: ${printer.printerName}`,
      '',
      `Modo PC lento: ${onOff(support.lowEndMode)}`,
      `Diagnóstico: ${onOff(support.diagnosticsOn)}`,
      `Erros capturados: ${support.capturedErrors}`,
      `Breadcrumbs: ${support.breadcrumbs}`,
      `Logs diagnóstico: ${support.diagLogs}`,
      `Logs update: ${support.updateLogs}`,
    ].join('\n'),
  );
}

// ---------------------------------------------------------------------------
// The pack

function formatPersistenceSummaryMd(info: PersistenceInfo): string {
  const current = info.currentStoreDb;
  const global = info.globalDb;
  return [
    '# SUPPORT SUMMARY',
    '',
    `- store ativo: ${info.activeStoreId || '(sem store)'}`,
    `- db status: ${info.dbStatus || 'unknown'}`,
    `- db atual: ${current?.resolvedPath || '(indisponível)'}`,
    `- db global: ${global?.resolvedPath || '(indisponível)'}`,
    '',
    '## currentStoreDb tableCounts',
    ...Object.entries(current?.tableCounts ?? {}).map(([key, n]) => `- ${key}: ${n}`),
    '',
    '## globalDb tableCounts',
    ...Object.entries(global?.tableCounts ?? {}).map(([key, n]) => `- ${key}: ${n}`),
  ].join('\n');
}

interface LogTail {
  name: string;
  text: string;
}

/** The tails of the host's own log files: regular files directly in the log folder, links skipped. */
export async function collectAppLogTails(): Promise<LogTail[]> {
  try {
    const src = diagnosticSources();
    const { appLogDir } = await src.getAppDirs();
    if (!appLogDir) return [];
    let entries: Array<{ name: string; path?: string }>;
    try {
      entries = [...(await fs.readDir(appLogDir))].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    } catch {
      return [];
    }
    const tails: LogTail[] = [];
    const decoder = new TextDecoder('utf-8');
    for (const entry of entries) {
      if (tails.length >= LOG_TAIL_FILES) break;
      if (!entry.name.toLowerCase().endsWith('.log')) continue;
      const path = entry.path || (await src.joinPath(appLogDir, entry.name));
      const info = await fs.lstat(path).catch(() => null);
      if (!info || !info.isFile || info.isSymlink || info.isDirectory) continue;
      try {
        const bytes = await fs.readFile(path);
        const tail = bytes.length > LOG_TAIL_BYTES ? bytes.subarray(bytes.length - LOG_TAIL_BYTES) : bytes;
        tails.push({ name: entry.name, text: redactExportText(decoder.decode(tail)) });
      } catch {
        // an unreadable file is skipped
      }
    }
    return tails;
  } catch (error) {
    logger.warn(SUPPORT_TEXTS.logTailsFailed, error);
    return [];
  }
}

/** The pack's entries, in their order, as the ZIP holds them. */
export async function buildSupportPackEntries(now: Date = new Date()): Promise<{ fileName: string; entries: Array<[string, string]> }> {
  const src = diagnosticSources();
  const deviceId = safe(() => src.getDeviceId(), '');
  const errors = await getCapturedErrors().catch(() => null);
  let crashText = '[]';
  let crashCount = 0;
  try {
    const list = await readLegacyCrashList();
    crashText = exportJson(list ?? []);
    crashCount = list?.length ?? 0;
  } catch {
    crashText = '[]';
    crashCount = 0;
  }
  const tails = await collectAppLogTails();
  const perf = safe(() => getPerfSnapshot() as unknown, undefined);
  const selfTestText = safe(() => storage()?.getItem(SELF_TEST_KEY) ?? null, null);
  const ring = safe(() => getDiagLogs(), [] as DiagLogEntry[]);
  const info = await getPersistenceInfo().catch(() => undefined);

  const meta: SupportPackMeta = {
    app: SUPPORT_TEXTS.app,
    platform: SUPPORT_TEXTS.platform,
    build: buildInfo(),
    deviceId: maskIdentifier(deviceId, 8, 6),
    userAgent: userAgent(),
    createdAt: now.toISOString(),
    crashLogCount: crashCount,
  };
  const entries: Array<[string, string]> = [
    ['meta.json', exportJson(meta)],
    ['errors.json', errors ? exportJson(errors) : '[]'],
    ['crash-log.json', crashText],
  ];
  if (perf !== undefined) entries.push(['perf.json', exportJson(perf)]);
  if (selfTestText) {
    let selfTest: unknown;
    try {
      selfTest = JSON.parse(selfTestText);
    } catch {
      selfTest = undefined;
    }
    entries.push(['self-test.json', selfTest === undefined ? redactExportText(selfTestText) : exportJson(selfTest)]);
  }
  if (ring.length > 0) entries.push(['diag-log.json', exportJson(ring)]);
  if (info) {
    entries.push(['persistence-info.json', exportJson(info)]);
    entries.push(['SUPPORT-SUMMARY.md', redactExportText(formatPersistenceSummaryMd(redactExportValue(info) as PersistenceInfo))]);
  }
  entries.push(['TESTE-PDV_OFFLINE.md', OFFLINE_TEST_SCRIPT]);
  for (const tail of tails) entries.push([`logs/${tail.name}`, tail.text]);
  return { fileName: supportPackFileName(deviceId, now), entries };
}

export function zipSupportPack(entries: Array<[string, string]>): Uint8Array {
  const files: Record<string, Uint8Array> = {};
  for (const [name, text] of entries) files[name] = strToU8(text);
  return zipSync(files, { level: ZIP_LEVEL });
}

export async function downloadSupportPack(): Promise<void> {
  try {
    const { fileName, entries } = await buildSupportPackEntries(new Date());
    const bytes = zipSupportPack(entries);
    const saved = await diagnosticSources().saveFileWithDialog(bytes, {
      filename: fileName,
      filters: [{ name: SUPPORT_TEXTS.filterName, extensions: ['zip'] }],
      allowedExtensions: ['zip'],
    });
    if (!saved) logger.warn(SUPPORT_TEXTS.saveFailed);
  } catch {
    try {
      logger.warn(SUPPORT_TEXTS.saveFailed);
    } catch {
      // nothing left to tell
    }
  }
}
