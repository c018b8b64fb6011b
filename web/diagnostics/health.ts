// The health scan ("P10V"): one snapshot becomes a verdict support can act
// on — quick tests, prioritised issues with cause and action, four read-only
// scanners, module counts, the list-versus-database proof, a score and a
// text form. A function of its inputs and the clock; only the three baseline
// operations touch storage (local storage, no `kv` mirror).
//
// Easy to get wrong:
// - the recent-log window starts at the largest start marker `ts`, else 15
//   minutes before the collection;
// - de-duplication normalises UUIDs, ISO times and digits, cuts at 220 and
//   keeps the first; then the last 10 are kept;
// - issues are sorted by severity with a stable sort (raised order within one
//   severity); issue lines write "Evidência", scanner lines "Evidencia".
import { errorText } from '../platform';
import { readListDiagnostics } from './list-diagnostics';
import { appendDiagLog } from './logger';
import type { DiagLogEntry } from './logger';
import { STORE_FILE_TEXTS } from './persistence';
import type { TechnicalDiagnosticSnapshot } from './report';
import { storage } from '../platform/storage';

const HEALTH_VERSION = 'P10V';
const BASELINE_KEY = 'kestrova:p10v-diagnostic-baseline-v1';
const RECENT_WINDOW_MS = 900_000;
const UI_STALE_MS = 600_000;
const NORMALISED_LIMIT = 220;
const RECENT_LIMIT = 10;

export type Severity = 'P0' | 'P1' | 'P2' | 'P3';
type CheckStatus = 'ok' | 'warn' | 'critical';

interface DiagnosticIssue {
  id: string;
  severity: Severity;
  title: string;
  detail: string;
  likelyCause: string;
  action: string;
  evidence?: string;
}

interface QuickTest {
  id: string;
  label: string;
  status: CheckStatus;
  detail: string;
  checkedAt: string;
  durationMs: number;
}

interface ScannerResult {
  key: string;
  label: string;
  status: CheckStatus;
  value: string;
  message: string;
  evidence?: string;
}

interface ModuleCount {
  key: string;
  label: string;
  status: 'ok' | 'info' | 'critical';
  count: number;
  expectedTableKeys: string[];
  message: string;
}

interface UiModuleCheck {
  key: string;
  label: string;
  sqliteCount: number;
  totalCount: number | null;
  visibleCount: number | null;
  hasActiveFilter: boolean;
  filterSummary: string;
  route: string;
  updatedAt: number;
  stale: boolean;
  status: 'info' | 'ok' | 'warn' | 'critical';
  message: string;
}

interface DiagnosticBaseline {
  savedAt: string;
  storeId: string | null;
  deviceId: string | null;
  dbPath?: string;
  appVersion?: string;
  counts: Record<string, number>;
}

export interface HealthReport {
  version: typeof HEALTH_VERSION;
  generatedAt: string;
  score: number;
  status: CheckStatus;
  statusLabel: 'OPERACIONAL' | 'ATENÇÃO' | 'FALHA';
  summary: string;
  issueCounts: { P0: number; P1: number; P2: number; P3: number; OK: number };
  issues: DiagnosticIssue[];
  quickTests: QuickTest[];
  scanners: ScannerResult[];
  modules: ModuleCount[];
  uiModules: UiModuleCheck[];
  baseline: DiagnosticBaseline | null;
  recommendations: string[];
}

interface UiListEntry {
  key?: string;
  route?: string;
  totalCount?: unknown;
  visibleCount?: unknown;
  hasActiveFilter?: boolean;
  filterSummary?: string;
  updatedAt?: number;
}

const MODULE_GROUPS: ReadonlyArray<{ key: string; label: string; tableKeys: string[] }> = [
  { key: 'clientes', label: 'Clientes', tableKeys: ['clientes', 'customers'] },
  { key: 'produtos', label: 'Produtos', tableKeys: ['produtos', 'products', 'estoque'] },
  { key: 'vendas', label: 'Vendas', tableKeys: ['vendas', 'sales', 'vendas_itens', 'sale_items'] },
  { key: 'ordens', label: 'Ordens de Serviço', tableKeys: ['ordens', 'ordens_servico', 'os', 'service_orders', 'orders'] },
  { key: 'financeiro', label: 'Financeiro', tableKeys: ['financeiro', 'lancamentos', 'movimentacoes', 'cobrancas', 'finance'] },
  { key: 'fluxo', label: 'Fluxo de Caixa', tableKeys: ['fluxo_caixa', 'cashflow', 'caixa'] },
  { key: 'usados', label: 'Usados', tableKeys: ['usados', 'compra_usados', 'venda_usados', 'estoque_usados'] },
  { key: 'configuracoes', label: 'Configurações/Empresa', tableKeys: ['configuracoes', 'empresa', 'settings', 'company'] },
];

const UI_COMPARISONS = [
  { key: 'produtos', label: 'Produtos UI x SQLite' },
  { key: 'vendas', label: 'Vendas UI x SQLite' },
  { key: 'clientes', label: 'Clientes UI x SQLite' },
] as const;

const HEALTH_TEXTS = {
  baselineSaved: '[P10V] linha base salva para comparação de regressão',
  baselineSaveFailed: '[P10V] falha ao salvar linha base de diagnóstico',
  baselineCleared: '[P10V] linha base de regressão removida',
  statusLabels: { ok: 'OPERACIONAL', warn: 'ATENÇÃO', critical: 'FALHA' },
  summaries: {
    critical: 'Existe falha crítica. Não libere cliente final antes de analisar os alertas P0.',
    warn: 'Sistema utilizável para teste, mas há pontos que precisam de conferência antes do MSI final.',
    ok: 'Nenhuma falha crítica detectada no snapshot atual.',
  },
  recommendations: [
    'Criar Cliente e Produto de teste, atualizar a Central e verificar se as contagens aumentam.',
    'Fechar e abrir o app/MSI, voltar na Central e comparar store_id, device_id e DB ativo.',
    'Salvar linha base somente quando o sistema estiver correto, para detectar regressão futura.',
    'Exportar TXT/JSON antes de corrigir qualquer falha para manter prova do problema.',
  ],
  // Texts the issue table gives in words only.
  dbListingCause:
    'Permissão/listagem incompleta de AppData durante o diagnóstico, formato de retorno da ponte de arquivos ou falha não crítica na listagem da pasta.',
  deviceAction: 'Conferir secure/device_id e o device_id exibido no Diagnóstico antes de liberar.',
  releaseAction: 'Rodar a sincronização de versão do build e as checagens de release antes de gerar o instalador.',
  updateCause: 'DESKTOP_UPDATE_ENDPOINTS e/ou DESKTOP_UPDATE_PUBKEY não foram informados neste build.',
  recentErrorsCause: 'Exceção de script, erro SQLite, falha de escrita ou evento não tratado.',
  regressionDeviceAction: 'Conferir o arquivo secure/device_id e garantir que a tela use o device_id canônico do host.',
} as const;

// ---------------------------------------------------------------------------
// Baseline

export function loadBaseline(): DiagnosticBaseline | null {
  try {
    const text = storage()?.getItem(BASELINE_KEY);
    if (!text) return null;
    const value = JSON.parse(text) as unknown;
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as DiagnosticBaseline) : null;
  } catch {
    return null;
  }
}

export function saveBaseline(snapshot: TechnicalDiagnosticSnapshot): DiagnosticBaseline {
  const baseline: DiagnosticBaseline = {
    savedAt: new Date().toISOString(),
    storeId: snapshot.identity.storeId ?? null,
    deviceId: snapshot.identity.deviceId || null,
    counts: { ...(snapshot.tableCounts ?? {}) },
  };
  const dbPath = snapshot.persistence.currentStoreDb?.resolvedPath;
  if (dbPath) baseline.dbPath = dbPath;
  if (snapshot.app.packageVersion) baseline.appVersion = snapshot.app.packageVersion;
  try {
    const store = storage();
    if (!store) throw new Error('localStorage indisponível');
    store.setItem(BASELINE_KEY, JSON.stringify(baseline));
    appendDiagLog('info', HEALTH_TEXTS.baselineSaved, {
      storeId: baseline.storeId,
      deviceIdPresent: Boolean(baseline.deviceId),
      dbPath: baseline.dbPath,
      appVersion: baseline.appVersion,
    });
  } catch (error) {
    appendDiagLog('warn', HEALTH_TEXTS.baselineSaveFailed, { error: errorText(error) });
  }
  return baseline;
}

export function clearBaseline(): void {
  try {
    storage()?.removeItem(BASELINE_KEY);
    appendDiagLog('info', HEALTH_TEXTS.baselineCleared);
  } catch {
    // ignored
  }
}

// ---------------------------------------------------------------------------
// Definitions

function readsTrue(value: unknown): boolean {
  if (value === true) return true;
  if (typeof value === 'string' || typeof value === 'number') {
    const text = String(value).trim().toLowerCase();
    return text === '1' || text === 'true';
  }
  return false;
}

const textOf = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

export function normaliseLogMessage(message: string): string {
  return message
    .replace(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi, '<uuid>')
    .replace(/\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[^\s"]*/g, '<iso>')
    .replace(/\d+/g, '<n>')
    .slice(0, NORMALISED_LIMIT);
}

function dedupeLogs(entries: DiagLogEntry[]): DiagLogEntry[] {
  const seen = new Set<string>();
  const out: DiagLogEntry[] = [];
  for (const entry of entries) {
    const key = `${entry.level}|${normaliseLogMessage(textOf(entry.message))}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(entry);
  }
  return out;
}

const START_MARKERS = [
  /\[session\] P10U diagnóstico técnico ativo/i,
  /\[P10U\] listeners de diagnóstico instalados/i,
  /PersistenceStartup.*reason=post-hydrate/i,
];
const EXPECTED_REFUSALS = [/Produtos inválidos na venda/i, /Produto não encontrado na pré-validação/i, /Produto stale bloqueado/i];
const ROUTINE_WARNINGS = [
  /\[AutoBackup\] (Iniciando backup automático|Backup automático concluído|Executando catch-up)/i,
  /Refresh( de produtos)? retornou 0, preservando lista anterior/i,
  /produtoRecemSalvoPreservado|listaAnteriorPreservada/i,
];
const FALLBACK_SIGNS = /fallback|localStorage|preload falhou|SqliteLocalStore preload/i;

const isExpectedRefusal = (message: string) => EXPECTED_REFUSALS.some((re) => re.test(message));
const isRoutineWarning = (message: string) => isExpectedRefusal(message) || ROUTINE_WARNINGS.some((re) => re.test(message));

function logWindowStart(logs: DiagLogEntry[], collectedAt: string): number {
  let start = -Infinity;
  for (const entry of logs) {
    const message = textOf(entry.message);
    if (START_MARKERS.some((re) => re.test(message)) && typeof entry.ts === 'number' && entry.ts > start) start = entry.ts;
  }
  if (start !== -Infinity) return start;
  const collected = Date.parse(collectedAt);
  const base = Number.isNaN(collected) ? Date.now() : collected;
  return Math.max(0, base - RECENT_WINDOW_MS);
}

// ---------------------------------------------------------------------------
// List comparisons

function readUiDiagnostics(): Record<string, UiListEntry> {
  return readListDiagnostics() as Record<string, UiListEntry>;
}

function groupCount(counts: Record<string, number>, tableKeys: string[]): number {
  const wanted = new Set(tableKeys.map((k) => k.toLowerCase()));
  let sum = 0;
  for (const [key, n] of Object.entries(counts)) {
    if (wanted.has(key.toLowerCase()) && Number.isFinite(Number(n))) sum += Number(n);
  }
  return sum;
}

const asCount = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function compareUiCounts(key: string, label: string, sqliteCount: number, entry: UiListEntry | undefined, now: number): UiModuleCheck {
  const totalCount = asCount(entry?.totalCount);
  const visibleCount = asCount(entry?.visibleCount);
  const updatedAt = typeof entry?.updatedAt === 'number' ? entry.updatedAt : 0;
  const hasActiveFilter = Boolean(entry?.hasActiveFilter);
  const base = {
    key,
    label,
    sqliteCount,
    totalCount,
    visibleCount,
    hasActiveFilter,
    filterSummary: textOf(entry?.filterSummary),
    route: textOf(entry?.route),
    updatedAt,
  };
  const stale = !updatedAt || now - updatedAt > UI_STALE_MS;
  if (stale || totalCount === null || visibleCount === null) {
    return {
      ...base,
      stale: true,
      status: 'info',
      message: 'Tela ainda não informou contagem visível nesta sessão. Abra o módulo para comparar UI x SQLite.',
    };
  }
  const result = (status: UiModuleCheck['status'], message: string): UiModuleCheck => ({ ...base, stale: false, status, message });
  if (sqliteCount > 0 && visibleCount === 0) {
    return hasActiveFilter
      ? result('warn', 'Há registros no SQLite, mas os filtros/busca atuais ocultaram a lista visível.')
      : result('critical', 'Há registros no SQLite, mas a tela está mostrando 0 item visível. Isso indica falha de listagem/cache/filtro.');
  }
  if (sqliteCount > 0 && totalCount === 0) return result('critical', 'SQLite tem registros, mas a tela informou base total vazia.');
  if (totalCount < sqliteCount) {
    return result(
      'warn',
      hasActiveFilter
        ? 'A tela tem menos registros carregados que o SQLite e ainda possui filtro/busca ativo.'
        : 'A base total carregada pela tela está menor que a contagem real do SQLite. Pode haver filtro interno, regra de listagem ou cache ocultando registros.',
    );
  }
  return result('ok', 'Contagem visível da tela está coerente com a leitura real do SQLite.');
}

// ---------------------------------------------------------------------------
// The report

const SEVERITY_ORDER: Record<Severity, number> = { P0: 0, P1: 1, P2: 2, P3: 3 };

function compareBaseline(
  snapshot: TechnicalDiagnosticSnapshot,
  baseline: DiagnosticBaseline | null,
  counts: Record<string, number>,
): DiagnosticIssue[] {
  if (!baseline) {
    return [
      {
        id: 'baseline-ausente',
        severity: 'P3',
        title: 'Sem linha base de regressão salva',
        detail: 'A central ainda não tem uma foto anterior para comparar store_id, device_id, DB e contagens.',
        likelyCause: 'Primeira execução da Central de Diagnóstico ou linha base removida.',
        action: 'Depois de confirmar que o sistema está correto, clique em “Salvar linha base”.',
      },
    ];
  }
  const issues: DiagnosticIssue[] = [];
  const storeId = snapshot.identity.storeId;
  if (baseline.storeId && storeId && baseline.storeId !== storeId) {
    issues.push({
      id: 'regressao-store-id',
      severity: 'P1',
      title: 'Store ID mudou desde a linha base',
      detail: 'A loja ativa atual é diferente da loja usada quando a linha base foi salva.',
      likelyCause: 'Resolver de loja, restore, setup, cache antigo ou troca forçada de loja.',
      action: 'Não continue homologação até confirmar se a troca foi intencional. Compare os DBs no AppData.',
      evidence: `baseline=${baseline.storeId} atual=${storeId}`,
    });
  }
  const deviceId = snapshot.identity.deviceId;
  if (baseline.deviceId && deviceId && baseline.deviceId !== deviceId) {
    issues.push({
      id: 'regressao-device-id',
      severity: 'P1',
      title: 'Device ID mudou desde a linha base',
      detail: 'O device_id atual diverge do device_id salvo como referência.',
      likelyCause: 'Cache local divergente, arquivo secure/device_id alterado ou rotina de device recriando identidade.',
      action: HEALTH_TEXTS.regressionDeviceAction,
      evidence: `baseline=${baseline.deviceId} atual=${deviceId}`,
    });
  }
  const dbPath = snapshot.persistence.currentStoreDb?.resolvedPath;
  if (baseline.dbPath && dbPath && baseline.dbPath !== dbPath) {
    issues.push({
      id: 'regressao-db-path',
      severity: 'P1',
      title: 'Caminho do banco ativo mudou',
      detail: 'A tela está usando outro arquivo SQLite em relação à linha base.',
      likelyCause: 'store_id diferente, AppData diferente, migração/restore ou fallback de caminho.',
      action: 'Conferir se o DB novo contém os dados esperados antes de liberar cliente final.',
      evidence: `baseline=${baseline.dbPath} atual=${dbPath}`,
    });
  }
  for (const [tableKey, before] of Object.entries(baseline.counts ?? {})) {
    if (!(Number(before) > 0)) continue;
    if (Number(counts[tableKey] ?? 0) > 0) continue;
    issues.push({
      id: `regressao-contagem-${tableKey}`,
      severity: 'P2',
      title: `Contagem zerou na tabela ${tableKey}`,
      detail: `A linha base tinha ${before} registro(s), mas agora a leitura voltou 0.`,
      likelyCause: 'Leitura em outro DB, restore, filtro de store_id ou regressão na persistência.',
      action: 'Abrir o diagnóstico exportado, confirmar DB ativo e repetir o teste de fechar/abrir.',
    });
  }
  return issues;
}

// ---------------------------------------------------------------------------
// Facts every check reads, derived once from the snapshot

interface HealthFacts {
  snapshot: TechnicalDiagnosticSnapshot;
  now: number;
  storeId: TechnicalDiagnosticSnapshot['identity']['storeId'];
  resolvedPath: string;
  counts: Record<string, number>;
  hasCounts: boolean;
  flags: NonNullable<TechnicalDiagnosticSnapshot['browserFlags']>;
  sqliteError: string;
  pending: number;
  isDbProven: boolean;
  dbHealth: 'ok' | 'warning' | 'critical';
  integrity: NonNullable<TechnicalDiagnosticSnapshot['persistence']['currentStoreDb']>['integrityCheck'] | undefined;
  integrityText: string;
  logs: DiagLogEntry[];
  recentErrors: DiagLogEntry[];
  recentWarnings: DiagLogEntry[];
  pendingUpdate: { version?: string; url?: string; downloadUrl?: string } | null;
}

function readHealthFacts(snapshot: TechnicalDiagnosticSnapshot, now: number): HealthFacts {
  const p = snapshot.persistence;
  const current = p.currentStoreDb;
  const counts = snapshot.tableCounts ?? {};
  const hasCounts = Object.keys(counts).length > 0;
  const flags = snapshot.browserFlags ?? {};
  const storeId = snapshot.identity.storeId;
  const resolvedPath = current?.resolvedPath ?? '';
  const sqliteError = textOf(flags.sqliteError).trim();
  const pending = Array.isArray(snapshot.guard?.pendingWrites) ? snapshot.guard.pendingWrites.length : 0;
  const isDbProven =
    readsTrue(flags.sqliteReady) &&
    !sqliteError &&
    !readsTrue(flags.dbCorrupted) &&
    Boolean(resolvedPath) &&
    (!storeId || resolvedPath.toLowerCase().includes(storeId.toLowerCase()) || current?.requestedStoreId === storeId) &&
    hasCounts;
  const dbHealth: 'ok' | 'warning' | 'critical' = isDbProven ? 'ok' : p.dbStatus === 'ok' || p.dbStatus === 'warning' ? p.dbStatus : 'critical';

  const logs = snapshot.logs ?? [];
  const windowStart = logWindowStart(logs, snapshot.collectedAt);
  const recent = logs.filter((e) => typeof e.ts === 'number' && e.ts >= windowStart);
  const recentErrors = dedupeLogs(recent.filter((e) => e.level === 'error' && !isExpectedRefusal(textOf(e.message)))).slice(-RECENT_LIMIT);
  const recentWarnings = dedupeLogs(recent.filter((e) => e.level === 'warn' && !isRoutineWarning(textOf(e.message)))).slice(-RECENT_LIMIT);
  const integrity = current?.integrityCheck;
  const integrityText = integrity ? ('result' in integrity ? integrity.result : integrity.error) : '';
  return {
    snapshot,
    now,
    storeId,
    resolvedPath,
    counts,
    hasCounts,
    flags,
    sqliteError,
    pending,
    isDbProven,
    dbHealth,
    integrity,
    integrityText,
    logs,
    recentErrors,
    recentWarnings,
    pendingUpdate: snapshot.release.updatePending as HealthFacts['pendingUpdate'],
  };
}

// ---------------------------------------------------------------------------
// Quick tests

function quickTests(f: HealthFacts, startedAt: number): QuickTest[] {
  const checkedAt = new Date(f.now).toISOString();
  const quick = (id: string, label: string, status: CheckStatus, detail: string): QuickTest => ({
    id,
    label,
    status,
    detail,
    checkedAt,
    durationMs: Math.max(1, Math.round(Date.now() - startedAt)),
  });
  const { storeId, dbHealth, isDbProven, resolvedPath, integrity, integrityText, hasCounts, counts, pending, recentErrors, recentWarnings } = f;
  const integrityOk = Boolean(integrity && integrity.ok);
  return [
    quick(
      'identity-store',
      'Store ID presente',
      storeId ? 'ok' : 'critical',
      storeId ? `Store ID atual: ${storeId}` : 'Store ID ausente; risco alto de dados irem para DB errado.',
    ),
    quick(
      'identity-device',
      'Device ID presente',
      f.snapshot.identity.deviceIdPresent ? 'ok' : 'warn',
      f.snapshot.identity.deviceIdPresent ? 'Device ID disponível.' : 'Device ID ausente no snapshot.',
    ),
    quick(
      'sqlite-active',
      'SQLite ativo',
      dbHealth === 'ok' ? 'ok' : dbHealth === 'warning' ? 'warn' : 'critical',
      isDbProven && resolvedPath
        ? `DB ativo confirmado por leitura real: ${resolvedPath}`
        : resolvedPath
          ? `DB ativo: ${resolvedPath}`
          : 'DB ativo não foi confirmado.',
    ),
    quick(
      'sqlite-integrity',
      'Integridade SQLite',
      integrityOk ? 'ok' : 'critical',
      integrityOk ? 'PRAGMA integrity_check retornou OK.' : `Integridade não confirmada: ${integrityText || 'sem resultado'}.`,
    ),
    quick(
      'counts-readable',
      'Contagens reais legíveis',
      hasCounts ? 'ok' : 'warn',
      hasCounts ? `${Object.keys(counts).length} tabela(s) com contagem.` : 'Nenhuma contagem retornou do SQLite.',
    ),
    quick(
      'pending-writes',
      'Writes pendentes',
      pending > 0 ? 'warn' : 'ok',
      pending > 0 ? `${pending} escrita(s) pendente(s).` : 'Nenhuma escrita pendente no momento.',
    ),
    quick(
      'runtime-errors',
      'Erros recentes',
      recentErrors.length > 0 ? 'critical' : recentWarnings.length > 0 ? 'warn' : 'ok',
      recentErrors.length > 0
        ? `${recentErrors.length} erro(s) recente(s) no log.`
        : recentWarnings.length > 0
          ? `${recentWarnings.length} aviso(s) recente(s) no log.`
          : 'Sem erros recentes no log de diagnóstico.',
    ),
  ];
}

// ---------------------------------------------------------------------------
// Health checks: each answers the issues it raises, in the order raised

function checkStoreIdPresent({ storeId }: HealthFacts): DiagnosticIssue[] {
  if (storeId) return [];
  return [
    {
      id: 'store-id-ausente',
      severity: 'P0',
      title: 'Store ID ausente',
      detail: 'O sistema não informou uma loja ativa para associar o banco e os dados.',
      likelyCause: 'Falha no StoreResolver, cache local vazio, setup incompleto ou preload DesktopKV indisponível.',
      action: 'Não criar MSI final. Corrigir store_id antes de testar vendas, OS e financeiro.',
    },
  ];
}

function checkStoreFileIncident({ snapshot }: HealthFacts): DiagnosticIssue[] {
  const incident = snapshot.persistence.storeFileIncident;
  if (!incident) return [];
  return [
    {
      id: incident.problem === 'empty' ? 'db-loja-vazio' : 'db-loja-ilegivel',
      severity: 'P0',
      title: STORE_FILE_TEXTS.title(incident),
      detail: STORE_FILE_TEXTS.what(incident),
      likelyCause: STORE_FILE_TEXTS.cause(incident),
      action: STORE_FILE_TEXTS.healthAction(incident),
      evidence: [incident.keptAs ?? incident.fileName, incident.error].filter(Boolean).join(' | '),
    },
  ];
}

function checkSqliteActive({ dbHealth, resolvedPath, isDbProven }: HealthFacts): DiagnosticIssue[] {
  if ((dbHealth === 'critical' || !resolvedPath) && !isDbProven) {
    return [
      {
        id: 'sqlite-nao-confirmado',
        severity: 'P0',
        title: 'SQLite ativo não confirmado',
        detail: 'A Central não conseguiu provar o arquivo SQLite da loja atual.',
        likelyCause: 'Falha no plugin SQLite, ACL, AppData, DB não criado ou fallback web/localStorage.',
        action: 'Verificar logs de sqlite-ready/sqlite-failed e rodar novamente em MSI diagnóstico.',
      },
    ];
  }
  if (dbHealth === 'warning' && !isDbProven) {
    return [
      {
        id: 'sqlite-warning',
        severity: 'P1',
        title: 'SQLite com alerta',
        detail: 'O banco existe, mas a prova de abertura/listagem não ficou completa.',
        likelyCause: 'DB em abertura, PRAGMA indisponível, falha parcial ou permissão instável.',
        action: 'Reabrir o app, atualizar diagnóstico e conferir se database_list aparece.',
        evidence: resolvedPath,
      },
    ];
  }
  return [];
}

function checkSqliteIntegrity({ integrity, integrityText, resolvedPath }: HealthFacts): DiagnosticIssue[] {
  if (integrity && !integrity.ok) {
    return [
      {
        id: 'sqlite-integrity-check-falhou',
        severity: 'P0',
        title: 'Integrity check do SQLite falhou',
        detail: 'O PRAGMA integrity_check não retornou OK para o banco ativo.',
        likelyCause: 'Corrupção física/lógica no SQLite, WAL inconsistente ou arquivo DB danificado.',
        action: 'Não liberar release. Exportar diagnóstico, fazer backup e avaliar restore a partir do backup mais recente.',
        evidence: integrityText || resolvedPath,
      },
    ];
  }
  if (!integrity && resolvedPath) {
    return [
      {
        id: 'sqlite-integrity-sem-prova',
        severity: 'P2',
        title: 'Integrity check do SQLite sem prova',
        detail: 'O diagnóstico abriu o DB, mas não recebeu resultado de PRAGMA integrity_check.',
        likelyCause: 'Plugin SQLite retornou formato inesperado, consulta interrompida ou permissão parcial.',
        action: 'Atualizar a Central e conferir se o resultado aparece antes do MSI final.',
        evidence: resolvedPath,
      },
    ];
  }
  return [];
}

function checkDbListing({ isDbProven, snapshot, resolvedPath }: HealthFacts): DiagnosticIssue[] {
  if (!isDbProven || (snapshot.persistence.dbFiles ?? []).length > 0) return [];
  return [
    {
      id: 'db-listagem-indisponivel-sqlite-ok',
      severity: 'P3',
      title: 'Listagem de arquivos DB não retornou itens',
      detail: 'Não foi possível listar arquivos DB, mas SQLite respondeu e contagens reais foram lidas.',
      likelyCause: HEALTH_TEXTS.dbListingCause,
      action: 'Manter acompanhamento. Não tratar como P0 enquanto sqliteReady, caminho do DB e contagens reais estiverem corretos.',
      evidence: resolvedPath,
    },
  ];
}

function checkStoreIdAgreement({ snapshot, storeId, flags }: HealthFacts): DiagnosticIssue[] {
  const issues: DiagnosticIssue[] = [];
  const persisted = snapshot.identity.persistedStoreId;
  if (persisted && storeId && persisted !== storeId) {
    issues.push({
      id: 'store-persistido-divergente',
      severity: 'P1',
      title: 'Store persistido diferente do Store ativo',
      detail: 'O store_id salvo no KV diverge do store_id usado em runtime.',
      likelyCause: 'Migração parcial, cache antigo, force setStoreId ou restore de outro ambiente.',
      action: 'Conferir store_id no Diagnóstico e bloquear troca silenciosa antes do release.',
      evidence: `persistido=${persisted} ativo=${storeId}`,
    });
  }
  const raw = snapshot.identity.rawStoreId;
  if (raw && storeId && raw !== storeId) {
    issues.push({
      id: 'raw-store-divergente',
      severity: 'P2',
      title: 'Store bruto diverge do Store ativo',
      detail: 'Há sinal de store antigo/bruto diferente da loja atual.',
      likelyCause: 'Query string antiga, cache legado, rota antiga /s/:storeId ou restore.',
      action: 'Confirmar que o desktop ignora rotas multi-loja antigas.',
      evidence: `raw=${raw} ativo=${storeId}`,
    });
  }
  const globalStore = textOf(flags.singleStoreGlobal).trim();
  if (globalStore && storeId && globalStore !== storeId) {
    issues.push({
      id: 'global-store-divergente',
      severity: 'P1',
      title: 'Global single-store diferente da loja ativa',
      detail: 'A variável global de loja fixa diverge do store_id atual.',
      likelyCause: 'Bootstrap carregou um valor e o runtime resolveu outro.',
      action: 'Não liberar antes de alinhar __KESTROVA_SINGLE_STORE_ID com getCurrentStoreId.',
      evidence: `global=${globalStore} ativo=${storeId}`,
    });
  }
  return issues;
}

function checkDeviceId({ snapshot }: HealthFacts): DiagnosticIssue[] {
  if (snapshot.identity.deviceId) return [];
  return [
    {
      id: 'device-id-ausente',
      severity: 'P1',
      title: 'Device ID ausente',
      detail: 'Não foi possível confirmar o identificador do PC.',
      likelyCause: 'Falha no arquivo seguro do device, DesktopKV ou fallback do front.',
      action: HEALTH_TEXTS.deviceAction,
    },
  ];
}

function checkPendingWrites({ pending }: HealthFacts): DiagnosticIssue[] {
  if (pending <= 0) return [];
  return [
    {
      id: 'writes-pendentes',
      severity: 'P1',
      title: 'Há escritas pendentes',
      detail: `Foram encontradas ${pending} escrita(s) pendente(s) no guard.`,
      likelyCause: 'Operação em andamento, promise travada, fechamento recente ou erro não finalizado.',
      action: 'Aguardar, atualizar diagnóstico e evitar fechar o sistema até drenar.',
    },
  ];
}

function checkLocalBackup({ snapshot }: HealthFacts): DiagnosticIssue[] {
  const backup = snapshot.persistence.backup;
  if (backup?.status === 'critical') {
    return [
      {
        id: 'backup-local-critico',
        severity: 'P1',
        title: 'Backup local crítico',
        detail: backup.message,
        likelyCause: 'Backup corrompido, vazio ou falha de escrita em AppData/backups.',
        action: 'Gerar backup manual antes de qualquer update, restore ou release para cliente.',
        evidence: backup.latest ? `${backup.latest.path} (${backup.latest.size} bytes)` : backup.dir,
      },
    ];
  }
  if (backup?.status === 'warning') {
    return [
      {
        id: 'backup-local-atencao',
        severity: 'P2',
        title: 'Backup local ausente ou antigo',
        detail: backup.message,
        likelyCause: 'Cliente ainda não gerou backup recente ou permissão de AppData/backups não foi confirmada.',
        action: 'Abrir Backup e gerar um ZIP/JSON recente antes de release/update.',
        evidence: backup.latest ? `${backup.latest.path} (${backup.latest.ageHours ?? '?'}h)` : backup.dir,
      },
    ];
  }
  return [];
}

function checkSecurityFindings({ snapshot }: HealthFacts): DiagnosticIssue[] {
  return (snapshot.persistence.security?.findings ?? []).map((finding) => ({
    id: finding.id,
    severity: finding.severity,
    title: finding.title,
    detail: finding.detail,
    likelyCause: 'Arquivo sensível ou artefato de release apareceu em pasta local operacional.',
    action: 'Remover do pacote/fluxo do cliente e manter segredos apenas no PC admin ou cofre apropriado.',
    evidence: finding.path,
  }));
}

function checkRelease({ snapshot, pendingUpdate }: HealthFacts): DiagnosticIssue[] {
  const issues: DiagnosticIssue[] = [];
  const release = snapshot.release;
  if (!release.versionAligned) {
    issues.push({
      id: 'release-versao-desalinhada',
      severity: 'P0',
      title: 'Versão de release desalinhada',
      detail: 'package/env e buildInfo não estão sincronizados.',
      likelyCause: 'Faltou rodar prebuild/sync de versão ou algum arquivo ficou com versão antiga.',
      action: HEALTH_TEXTS.releaseAction,
      evidence: `package=${release.packageVersion || 'n/a'} buildBase=${release.buildBaseVersion || 'n/a'}`,
    });
  }
  if (snapshot.app.isDesktop && snapshot.app.isProd && !release.updateConfigured) {
    issues.push({
      id: 'release-update-nao-configurado',
      severity: 'P2',
      title: 'Auto-update não configurado no build desktop',
      detail: 'A Central não encontrou endpoint/chave pública do updater neste build.',
      likelyCause: HEALTH_TEXTS.updateCause,
      action: 'Configurar updater antes de publicar MSI final, ou documentar release manual sem auto-update.',
    });
  }
  if (pendingUpdate) {
    const url = pendingUpdate.downloadUrl || pendingUpdate.url;
    issues.push({
      id: 'release-update-pendente',
      severity: 'P3',
      title: 'Atualização pendente detectada',
      detail: `Há uma atualização pendente para ${pendingUpdate.version || 'versão não informada'}.`,
      likelyCause: 'O updater já detectou versão nova e ainda não instalou.',
      action: 'Fazer backup e concluir update antes de salvar nova linha base.',
      ...(url ? { evidence: url } : {}),
    });
  }
  return issues;
}

function checkBrowserFlags({ flags, sqliteError }: HealthFacts): DiagnosticIssue[] {
  const issues: DiagnosticIssue[] = [];
  if (readsTrue(flags.dbCorrupted)) {
    issues.push({
      id: 'db-corrompido-flag',
      severity: 'P0',
      title: 'Flag de banco corrompido ativa',
      detail: 'O front marcou o banco como corrompido.',
      likelyCause: 'Erro SQLite crítico, falso positivo antigo ou falha de recovery.',
      action: 'Exportar diagnóstico, fazer backup e não rodar restore destrutivo sem análise.',
    });
  }
  if (sqliteError) {
    issues.push({
      id: 'sqlite-error-flag',
      severity: 'P0',
      title: 'Erro SQLite registrado no browser',
      detail: sqliteError,
      likelyCause: 'Plugin/ACL/DB/caminho falhou durante preload ou gravação.',
      action: 'Copiar log completo e revisar primeiro erro sqlite-failed/sqlite-write-failed.',
    });
  }
  return issues;
}

function checkCountsPresent({ hasCounts }: HealthFacts): DiagnosticIssue[] {
  if (hasCounts) return [];
  return [
    {
      id: 'sem-contagens',
      severity: 'P2',
      title: 'Sem contagens por tabela',
      detail: 'O SQLite não retornou agrupamento de registros por tableKey.',
      likelyCause: 'Banco limpo, tabela records vazia, leitura antes do preload ou DB errado.',
      action: 'Criar um cliente/produto de teste e atualizar a Central para confirmar persistência.',
    },
  ];
}

function readUiModules({ counts, now }: HealthFacts): UiModuleCheck[] {
  const ui = readUiDiagnostics();
  return UI_COMPARISONS.map(({ key, label }) => {
    const group = MODULE_GROUPS.find((g) => g.key === key)!;
    return compareUiCounts(key, label, groupCount(counts, group.tableKeys), ui[key], now);
  });
}

function checkUiAgainstSqlite(uiModules: UiModuleCheck[]): DiagnosticIssue[] {
  const issues: DiagnosticIssue[] = [];
  for (const check of uiModules) {
    const evidence = `sqlite=${check.sqliteCount} totalUI=${check.totalCount ?? 'n/a'} visivelUI=${check.visibleCount ?? 'n/a'} filtros=${check.filterSummary || 'n/a'}`;
    if (check.stale && check.sqliteCount > 0 && (check.key === 'produtos' || check.key === 'vendas')) {
      issues.push({
        id: `ui-${check.key}-pendente`,
        severity: 'P3',
        title: `${check.label} ainda não confirmado`,
        detail: check.message,
        likelyCause: 'A tela ainda não foi aberta nesta sessão ou a telemetria visual está antiga.',
        action: 'Abra Produtos/Vendas, confirme os registros visíveis e atualize a Central antes de salvar linha base.',
        evidence: `sqlite=${check.sqliteCount} UI=pendente`,
      });
    } else if (check.status === 'critical') {
      issues.push({
        id: `ui-${check.key}-invisivel`,
        severity: 'P2',
        title: `${check.label} divergente`,
        detail: check.message,
        likelyCause: 'Filtro, cache da tela, preload instável ou listagem usando fonte diferente da Central.',
        action: 'Abrir o módulo, limpar filtros/busca e confirmar se a contagem visível acompanha o SQLite antes de salvar linha base.',
        evidence,
      });
    } else if (check.status === 'warn') {
      issues.push(
        check.hasActiveFilter
          ? {
              id: `ui-${check.key}-filtrado`,
              severity: 'P3',
              title: `${check.label} oculto por filtro`,
              detail: check.message,
              likelyCause: 'Busca/filtro ativo na página está escondendo registros que existem no SQLite.',
              action: 'Usar “Limpar busca/filtros” para confirmar a lista completa antes de salvar linha base.',
              evidence,
            }
          : {
              id: `ui-${check.key}-menor-que-sqlite`,
              severity: 'P3',
              title: `${check.label} menor que SQLite`,
              detail: check.message,
              likelyCause: 'Filtro interno, regra de listagem, cache ou diferença entre registros ativos e registros totais no banco.',
              action: 'Abrir a tela, limpar filtros, conferir inativos/excluídos e validar se a diferença é esperada antes de salvar linha base.',
              evidence,
            },
      );
    }
  }
  return issues;
}

function checkStoreDbCount({ snapshot }: HealthFacts): DiagnosticIssue[] {
  const storeDbs = (snapshot.persistence.dbFiles ?? []).filter((f) => f.name.toLowerCase().endsWith('.db') && !f.name.includes('__global__'));
  if (storeDbs.length <= 1) return [];
  return [
    {
      id: 'multiplos-dbs-loja',
      severity: 'P2',
      title: 'Mais de um banco de loja encontrado',
      detail: `Foram encontrados ${storeDbs.length} arquivos .db de loja no AppData.`,
      likelyCause: 'store_id mudou em algum momento ou há backup/restauração antiga no mesmo diretório.',
      action: 'Comparar o DB ativo com os DBs maiores/mais recentes para localizar dados “sumidos”.',
      evidence: storeDbs.map((f) => `${f.name} (${f.size} bytes)`).join(', '),
    },
  ];
}

function checkFallbackInLogs({ logs }: HealthFacts): DiagnosticIssue[] {
  const fallback = logs.find((e) => FALLBACK_SIGNS.test(`${textOf(e.message)} ${JSON.stringify(e.meta ?? '')}`));
  if (!fallback) return [];
  return [
    {
      id: 'fallback-localstorage',
      severity: 'P2',
      title: 'Sinal de fallback/localStorage nos logs',
      detail: 'A Central achou log indicando fallback ou falha de preload SQLite.',
      likelyCause: 'SQLite não ficou pronto a tempo ou houve falha temporária de plugin.',
      action: 'Repetir teste em MSI diagnóstico e confirmar se o dado foi gravado no DB ativo.',
      evidence: textOf(fallback.message),
    },
  ];
}

function checkRecentLogs({ recentErrors, recentWarnings }: HealthFacts): DiagnosticIssue[] {
  if (recentErrors.length > 0) {
    return [
      {
        id: 'erros-recentes',
        severity: 'P1',
        title: 'Erros recentes nos logs',
        detail: `Existem ${recentErrors.length} erro(s) recentes no log de diagnóstico.`,
        likelyCause: HEALTH_TEXTS.recentErrorsCause,
        action: 'Exportar diagnóstico completo antes de fechar o app.',
        evidence: recentErrors
          .map((e) => textOf(e.message))
          .join(' | ')
          .slice(0, 500),
      },
    ];
  }
  if (recentWarnings.length >= 5) {
    return [
      {
        id: 'muitos-warnings',
        severity: 'P2',
        title: 'Muitos avisos recentes',
        detail: `Foram encontrados ${recentWarnings.length} aviso(s) recentes.`,
        likelyCause: 'Sistema funcionando, mas com sinais de instabilidade ou fallback.',
        action: 'Revisar avisos antes de liberar MSI para cliente final.',
      },
    ];
  }
  return [];
}

// The order here is the order issues are raised in, which breaks ties
// within one severity in the sorted report.
const SNAPSHOT_CHECKS: ReadonlyArray<(f: HealthFacts) => DiagnosticIssue[]> = [
  checkStoreIdPresent,
  checkStoreFileIncident,
  checkSqliteActive,
  checkSqliteIntegrity,
  checkDbListing,
  checkStoreIdAgreement,
  checkDeviceId,
  checkPendingWrites,
  checkLocalBackup,
  checkSecurityFindings,
  checkRelease,
  checkBrowserFlags,
  checkCountsPresent,
];

function sortBySeverity(issues: DiagnosticIssue[]): DiagnosticIssue[] {
  return issues
    .map((issue, index) => ({ issue, index }))
    .sort((a, b) => SEVERITY_ORDER[a.issue.severity] - SEVERITY_ORDER[b.issue.severity] || a.index - b.index)
    .map((x) => x.issue);
}

// ---------------------------------------------------------------------------
// Scanners

function scanIntegrity({ integrity, integrityText }: HealthFacts): ScannerResult {
  return {
    key: 'sqlite-integrity',
    label: 'Integridade SQLite',
    ...(!integrity
      ? { status: 'warn' as const, value: 'sem prova', message: 'PRAGMA integrity_check ainda não retornou resultado para o banco ativo.' }
      : integrity.ok
        ? { status: 'ok' as const, value: 'OK', message: 'PRAGMA integrity_check confirmou o banco ativo.' }
        : { status: 'critical' as const, value: 'falha', message: 'PRAGMA integrity_check retornou falha ou erro no banco ativo.' }),
    ...(integrityText ? { evidence: integrityText } : {}),
  };
}

function scanBackup({ snapshot }: HealthFacts): ScannerResult {
  const backup = snapshot.persistence.backup;
  const latest = backup?.latest;
  const backupEvidence = latest ? `${latest.name} (${latest.size} bytes)` : backup?.dir;
  return {
    key: 'backup',
    label: 'Backup local',
    status: backup?.status === 'ok' ? 'ok' : backup?.status === 'critical' ? 'critical' : 'warn',
    value: latest ? `${latest.ageHours ?? '?'}h` : 'ausente',
    message: backup?.message || 'Backup local ainda não verificado.',
    ...(backupEvidence ? { evidence: backupEvidence } : {}),
  };
}

function scanSecurity({ snapshot }: HealthFacts): ScannerResult {
  const security = snapshot.persistence.security;
  const findings = security?.findings ?? [];
  const securityEvidence = findings
    .slice(0, 3)
    .map((f) => `${f.severity}: ${f.path}`)
    .join(' | ');
  return {
    key: 'security',
    label: 'Segurança local',
    status: security?.status === 'critical' ? 'critical' : security?.status === 'ok' ? 'ok' : 'warn',
    value: `${findings.length} achado(s)`,
    message: security?.message || 'Scanner de segurança local ainda não executado.',
    ...(securityEvidence ? { evidence: securityEvidence } : {}),
  };
}

function scanRelease({ snapshot, pendingUpdate }: HealthFacts): ScannerResult {
  const release = snapshot.release;
  const endpoints = (release.updateEndpoints ?? []).join(', ');
  return {
    key: 'release',
    label: 'Release/update',
    ...(!release.versionAligned
      ? { status: 'critical' as const, message: 'Versão do app e buildInfo estão desalinhadas.' }
      : pendingUpdate
        ? { status: 'warn' as const, message: `Há atualização pendente: ${pendingUpdate.version || 'versão não informada'}.` }
        : release.updateConfigured
          ? { status: 'ok' as const, message: 'Auto-update configurado neste build.' }
          : { status: 'warn' as const, message: 'Auto-update não configurado neste build; ok para DEV, exige conferência antes do MSI final.' }),
    value: release.buildBaseVersion || 'n/a',
    ...(endpoints ? { evidence: endpoints } : {}),
  };
}

// ---------------------------------------------------------------------------
// Modules

function moduleCounts({ dbHealth, resolvedPath, counts }: HealthFacts): ModuleCount[] {
  const usable = dbHealth === 'ok' && Boolean(resolvedPath);
  return MODULE_GROUPS.map((group) => {
    const count = groupCount(counts, group.tableKeys);
    const base = { key: group.key, label: group.label, count, expectedTableKeys: [...group.tableKeys] };
    if (!usable) return { ...base, status: 'critical', message: 'Banco ativo indisponível; não dá para confiar na leitura deste módulo.' };
    return count > 0
      ? { ...base, status: 'ok', message: 'Há registros reais no SQLite para este módulo ou aliases compatíveis.' }
      : {
          ...base,
          status: 'info',
          message: 'Nenhum registro encontrado. Isso é normal em base limpa; vira alerta se você acabou de cadastrar algo e não apareceu.',
        };
  });
}

export function buildHealthReport(snapshot: TechnicalDiagnosticSnapshot, now: number = Date.now()): HealthReport {
  const startedAt = now;
  const facts = readHealthFacts(snapshot, now);
  const quick = quickTests(facts, startedAt);
  const uiModules = readUiModules(facts);
  const baseline = loadBaseline();
  const issues = sortBySeverity([
    ...SNAPSHOT_CHECKS.flatMap((check) => check(facts)),
    ...checkUiAgainstSqlite(uiModules),
    ...checkStoreDbCount(facts),
    ...checkFallbackInLogs(facts),
    ...checkRecentLogs(facts),
    ...compareBaseline(snapshot, baseline, facts.counts),
  ]);
  const issueCounts = { P0: 0, P1: 0, P2: 0, P3: 0, OK: 0 };
  for (const issue of issues) issueCounts[issue.severity] += 1;

  const score = Math.max(0, Math.min(100, 100 - 35 * issueCounts.P0 - 18 * issueCounts.P1 - 8 * issueCounts.P2 - 2 * issueCounts.P3));
  const status: CheckStatus = issueCounts.P0 > 0 ? 'critical' : issueCounts.P1 > 0 || score < 75 ? 'warn' : 'ok';
  return {
    version: HEALTH_VERSION,
    generatedAt: new Date(now).toISOString(),
    score,
    status,
    statusLabel: HEALTH_TEXTS.statusLabels[status],
    summary: HEALTH_TEXTS.summaries[status],
    issueCounts,
    issues,
    quickTests: quick,
    scanners: [scanIntegrity(facts), scanBackup(facts), scanSecurity(facts), scanRelease(facts)],
    modules: moduleCounts(facts),
    uiModules,
    baseline,
    recommendations: [...HEALTH_TEXTS.recommendations],
  };
}

export function formatHealthReport(report: HealthReport): string {
  const lines: string[] = [
    '=== KESTROVA PDV - CENTRAL DE DIAGNOSTICO INTELIGENTE P10V ===',
    `Gerado em: ${report.generatedAt}`,
    `Score: ${report.score}/100`,
    `Status: ${report.statusLabel}`,
    `Resumo: ${report.summary}`,
    '',
    '--- ALERTAS POR PRIORIDADE ---',
    `P0: ${report.issueCounts.P0}`,
    `P1: ${report.issueCounts.P1}`,
    `P2: ${report.issueCounts.P2}`,
    `P3: ${report.issueCounts.P3}`,
    '',
    '--- ALERTAS / CAUSA PROVAVEL / ACAO ---',
  ];
  if (report.issues.length === 0) lines.push('Nenhum alerta relevante.');
  for (const issue of report.issues) {
    lines.push(
      `[${issue.severity}] ${issue.title}`,
      `Detalhe: ${issue.detail}`,
      `Causa provável: ${issue.likelyCause}`,
      `Ação recomendada: ${issue.action}`,
    );
    if (issue.evidence) lines.push(`Evidência: ${issue.evidence}`);
  }
  lines.push('', '--- TESTES RAPIDOS ---');
  for (const t of report.quickTests) lines.push(`[${t.status.toUpperCase()}] ${t.label}: ${t.detail}`);
  lines.push('', '--- SCAN COMPLETO ---');
  for (const s of report.scanners)
    lines.push(`[${s.status.toUpperCase()}] ${s.label}: ${s.value}. ${s.message}${s.evidence ? ` Evidencia: ${s.evidence}` : ''}`);
  lines.push('', '--- MODULOS ---');
  for (const m of report.modules) lines.push(`[${m.status.toUpperCase()}] ${m.label}: ${m.count} registro(s). ${m.message}`);
  lines.push('', '--- UI X SQLITE ---');
  if (report.uiModules.length === 0) lines.push('Nenhuma telemetria de UI disponível.');
  for (const u of report.uiModules) {
    lines.push(
      `[${u.status.toUpperCase()}] ${u.label}: SQLite=${u.sqliteCount} | UI total=${u.totalCount ?? 'n/a'} | UI visível=${u.visibleCount ?? 'n/a'} | ${u.message}`,
    );
  }
  lines.push('', '--- LINHA BASE ---');
  const b = report.baseline;
  lines.push(
    b ? `Salva em ${b.savedAt} | store=${b.storeId || 'n/a'} | device=${b.deviceId || 'n/a'} | db=${b.dbPath || 'n/a'}` : 'Nenhuma linha base salva.',
  );
  lines.push('', '--- RECOMENDACOES ---', ...report.recommendations.map((r) => `- ${r}`));
  return lines.join('\n');
}
