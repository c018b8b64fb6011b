// The technical diagnostics snapshot ("P10U") and its plain-text report.
//
// Easy to get wrong: the report shows only the last 80 ring entries while the
// snapshot's JSON carries up to 200; empty values have their own fill-in
// texts, which support reads for ("ausente", "n/a", …); the texts are kept
// without accents, as support's tools search for them.
import type { DiagLogEntry } from './logger';
import type { PersistenceInfo } from './persistence';

export const P10U_VERSION = 'P10U';
const REPORT_LOG_LINES = 80;
export const SNAPSHOT_LOG_ENTRIES = 200;

const REPORT_TEXTS = {
  heading: '=== KESTROVA PDV - DIAGNOSTICO TECNICO P10U ===',
  buildModeLabel: 'Modo build: ',
  desktopLabel: 'Desktop: ',
  yes: 'sim',
  no: 'nao',
  noCounts: 'sem contagem disponivel',
  noDbFiles: 'nenhum arquivo .db listado',
  noLogs: 'sem logs',
} as const;

export interface TechnicalDiagnosticSnapshot {
  version: typeof P10U_VERSION;
  collectedAt: string;
  app: {
    packageVersion: string;
    buildVersion: string;
    buildBaseVersion: string;
    buildId: string;
    buildDate: string;
    buildCommit: string;
    buildMode: 'desktop';
    isDev: false;
    isProd: true;
    isDesktop: boolean;
    diagnosticBuild: boolean;
    diagnosticsEnabled: boolean;
    route: string;
    userAgent: string;
  };
  identity: {
    storeId: string | null;
    storeIdSource?: string;
    persistedStoreId?: string;
    rawStoreId?: string;
    deviceId: string;
    deviceIdPresent: boolean;
  };
  persistence: PersistenceInfo;
  guard: { state: unknown; pendingWrites: unknown[] };
  browserFlags: {
    sqliteReady?: unknown;
    sqliteError?: unknown;
    dbCorrupted?: unknown;
    directRender?: unknown;
    singleStoreGlobal?: unknown;
  };
  tableCounts: Record<string, number>;
  logs: DiagLogEntry[];
  release: {
    packageVersion: string;
    buildVersion: string;
    buildBaseVersion: string;
    buildId: string;
    buildDate: string;
    buildCommit: string;
    versionAligned: boolean;
    updateConfigured: boolean;
    updateEndpoints: string[];
    updateTarget: string;
    updatePending: { version?: string } | null;
  };
}

const or = (value: unknown, fill: string): string => (value === undefined || value === null || value === '' ? fill : String(value));
const yesNo = (flag: unknown): string => (flag ? REPORT_TEXTS.yes : REPORT_TEXTS.no);

function isoOf(ts: number): string {
  const date = new Date(ts);
  return Number.isNaN(date.getTime()) ? String(ts) : date.toISOString();
}

export function formatDiagnosticReport(snapshot: TechnicalDiagnosticSnapshot): string {
  const { app, identity, persistence: p, guard, browserFlags: flags, release } = snapshot;
  const current = p.currentStoreDb;
  const global = p.globalDb;
  const counts = Object.keys(snapshot.tableCounts ?? {}).sort((a, b) => a.localeCompare(b));
  const files = p.dbFiles ?? [];
  const logs = (snapshot.logs ?? []).slice(-REPORT_LOG_LINES);
  const pending = Array.isArray(guard.pendingWrites) ? guard.pendingWrites.length : 0;
  const lines = [
    REPORT_TEXTS.heading,
    `Coletado em: ${snapshot.collectedAt}`,
    `Versao P10U: ${snapshot.version}`,
    '',
    '--- APP ---',
    `Versao app: ${or(app.packageVersion, 'nao informado')}`,
    `Build base: ${or(app.buildBaseVersion, 'n/a')}`,
    `Build completo: ${or(app.buildVersion, 'n/a')}`,
    `Commit build: ${or(app.buildCommit, 'n/a')}`,
    `${REPORT_TEXTS.buildModeLabel}${app.buildMode}`,
    `${REPORT_TEXTS.desktopLabel}${yesNo(app.isDesktop)}`,
    `Build diagnostico: ${yesNo(app.diagnosticBuild)}`,
    `Diagnostico ligado: ${yesNo(app.diagnosticsEnabled)}`,
    `Rota: ${app.route}`,
    '',
    '--- IDENTIDADE ---',
    `Store ID: ${or(identity.storeId, 'ausente')}`,
    `Origem store_id: ${or(identity.storeIdSource, 'desconhecida')}`,
    `Store persistido: ${or(identity.persistedStoreId, 'ausente')}`,
    `Device ID: ${or(identity.deviceId, 'ausente')}`,
    '',
    '--- BANCO DE DADOS ---',
    `Status DB: ${or(p.dbStatus, 'desconhecido')}`,
    `AppData: ${or(p.appDataDir, 'n/a')}`,
    `AppLocalData: ${or(p.appLocalDataDir, 'n/a')}`,
    `Pasta DB: ${or(p.dbDir, 'n/a')}`,
    `DB atual arquivo: ${or(current?.fileName, 'n/a')}`,
    `DB atual caminho: ${or(current?.resolvedPath, 'n/a')}`,
    `DB atual origem: ${or(current?.pickedFrom, 'n/a')}`,
    `DB global arquivo: ${or(global?.fileName, 'n/a')}`,
    `DB global caminho: ${or(global?.resolvedPath, 'n/a')}`,
    `KV atual: ${current ? String(current.kvCount) : 'n/a'}`,
    '',
    '--- CONTAGENS REAIS POR TABELA ---',
    ...(counts.length > 0 ? counts.map((key) => `${key}: ${snapshot.tableCounts[key]}`) : [REPORT_TEXTS.noCounts]),
    '',
    '--- GUARD / FECHAMENTO ---',
    `Writes pendentes: ${pending}`,
    `Estado guard: ${JSON.stringify(guard.state)}`,
    '',
    '--- FLAGS DO BROWSER ---',
    `SQLite ready: ${String(flags.sqliteReady)}`,
    `SQLite error: ${flags.sqliteError === undefined ? '' : String(flags.sqliteError)}`,
    `DB corrompido: ${String(flags.dbCorrupted)}`,
    `Render direto: ${String(flags.directRender)}`,
    '',
    '--- ARQUIVOS DB ENCONTRADOS ---',
    ...(files.length > 0 ? files.map((f) => `${f.name} | ${f.size} bytes | ${f.path}`) : [REPORT_TEXTS.noDbFiles]),
    '',
    '--- ULTIMOS LOGS ---',
    ...(logs.length > 0 ? logs.map((e) => `[${isoOf(e.ts)}] ${String(e.level).toUpperCase()} ${e.message}`) : [REPORT_TEXTS.noLogs]),
    '',
    '--- RELEASE / UPDATE ---',
    `Versao package/env: ${or(release.packageVersion, 'n/a')}`,
    `Build base: ${or(release.buildBaseVersion, 'n/a')}`,
    `Build completo: ${or(release.buildVersion, 'n/a')}`,
    `Versoes alinhadas: ${yesNo(release.versionAligned)}`,
    `Update configurado: ${yesNo(release.updateConfigured)}`,
    `Update target: ${or(release.updateTarget, 'n/a')}`,
    `Update endpoints: ${release.updateEndpoints?.length ? release.updateEndpoints.join(', ') : 'n/a'}`,
    `Update pendente: ${release.updatePending ? or(release.updatePending.version, REPORT_TEXTS.yes) : REPORT_TEXTS.no}`,
  ];
  return lines.join('\n');
}

/** The export stamp: ISO 8601 (UTC) with every ":" and "." replaced by "-". */
function reportStamp(at: Date): string {
  return at.toISOString().replace(/[:.]/g, '-');
}

export function reportFileNames(at: Date): { textFileName: string; jsonFileName: string } {
  const stamp = reportStamp(at);
  return {
    textFileName: `kestrova-p10u-diagnostico-${stamp}.txt`,
    jsonFileName: `kestrova-p10u-diagnostico-${stamp}.json`,
  };
}
