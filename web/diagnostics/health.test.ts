// @vitest-environment jsdom
// The health scan over small snapshot fixtures: which issues each raises, the
// score and status, the recent-log window, de-duplication, the list
// comparisons, the module aliases and the baseline.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { TechnicalDiagnosticSnapshot } from './report';
import type { DiagLogEntry } from './logger';
import { publishListDiagnostics } from './list-diagnostics';
import { buildHealthReport, formatHealthReport, saveBaseline, clearBaseline, loadBaseline, normaliseLogMessage } from './health';

const STORE = '12121212-1212-4121-8121-121212121212';
const NOW = Date.parse('2026-06-20T15:00:00.000Z');
const PATH = `/d/db/kestrova_${STORE}.db`;

type Patch = (s: TechnicalDiagnosticSnapshot) => void;

function snapshot(...patches: Patch[]): TechnicalDiagnosticSnapshot {
  const build = { packageVersion: '1.0.0', buildVersion: '1.0.0.1', buildBaseVersion: '1.0.0', buildId: 'b', buildDate: 'd', buildCommit: 'c' };
  const s: TechnicalDiagnosticSnapshot = {
    version: 'P10U',
    collectedAt: new Date(NOW).toISOString(),
    app: {
      ...build,
      buildMode: 'desktop',
      isDev: false,
      isProd: true,
      isDesktop: true,
      diagnosticBuild: false,
      diagnosticsEnabled: true,
      route: '/',
      userAgent: 'ua',
    },
    identity: { storeId: STORE, deviceId: 'device-1', deviceIdPresent: true, persistedStoreId: STORE, rawStoreId: STORE },
    persistence: {
      platform: 'desktop',
      dbStatus: 'ok',
      dbFiles: [{ name: `kestrova_${STORE}.db`, path: PATH, size: 10, source: 'dir' }],
      currentStoreDb: {
        requestedStoreId: STORE,
        fileName: `kestrova_${STORE}.db`,
        resolvedPath: PATH,
        pickedFrom: 'x',
        databaseList: [{ seq: 0, name: 'main' }],
        integrityCheck: { ok: true, result: 'ok' },
        tableCounts: {},
        kvCount: 0,
      },
      backup: { status: 'ok', files: [], message: 'ok' },
      security: { status: 'ok', findings: [], checkedRoots: [], message: 'ok' },
    },
    guard: { state: {}, pendingWrites: [] },
    browserFlags: { sqliteReady: true },
    tableCounts: {},
    logs: [],
    release: { ...build, versionAligned: true, updateConfigured: true, updateEndpoints: [], updateTarget: 'linux-x86_64', updatePending: null },
  };
  for (const patch of patches) patch(s);
  return s;
}

const counts =
  (c: Record<string, number>): Patch =>
  (s) => {
    s.tableCounts = c;
    s.persistence.currentStoreDb!.tableCounts = c;
  };
const log = (level: DiagLogEntry['level'], message: string, minutesAgo: number): DiagLogEntry =>
  ({ ts: NOW - minutesAgo * 60_000, level, message }) as DiagLogEntry;
const logs =
  (...entries: DiagLogEntry[]): Patch =>
  (s) => {
    s.logs = entries;
  };
const baselineSaved: Patch = () => {
  localStorage.setItem(
    'kestrova:p10v-diagnostic-baseline-v1',
    JSON.stringify({ savedAt: 'x', storeId: STORE, deviceId: 'device-1', dbPath: PATH, counts: {} }),
  );
};
const ui =
  (key: string, entry: Record<string, unknown>): Patch =>
  () => {
    const w = window as unknown as { __KESTROVA_UI_DIAGNOSTICS__?: Record<string, unknown> };
    w.__KESTROVA_UI_DIAGNOSTICS__ = { ...(w.__KESTROVA_UI_DIAGNOSTICS__ ?? {}), [key]: entry };
  };
const storeFile =
  (problem: 'empty' | 'unreadable', backup: boolean): Patch =>
  (s) => {
    s.persistence.storeFileIncident = {
      storeId: STORE,
      problem,
      fileName: `kestrova-${STORE}.db`,
      keptAs: `/d/db/kestrova-${STORE}.db.${problem === 'empty' ? 'vazio' : 'ilegivel'}-20260620-120000`,
      detectedAt: NOW,
      lastKnownCount: 42,
      newestBackup: backup
        ? { name: 'backup-kestrova-cli-2026-06-19.zip', path: '/d/backups/backup-kestrova-cli-2026-06-19.zip', modifiedAt: NOW - 86_400_000 }
        : null,
    };
  };
const backupOld: Patch = (s) => {
  s.persistence.backup = { status: 'warning', files: [], message: 'Nenhum backup encontrado em AppData/backups.', dir: '/d/backups' };
};

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  delete (window as unknown as { __KESTROVA_UI_DIAGNOSTICS__?: unknown }).__KESTROVA_UI_DIAGNOSTICS__;
});
afterEach(() => localStorage.clear());

describe('buildHealthReport', () => {
  it.each<[string, Patch[], string[], number, string]>([
    ['an empty store without a baseline', [], ['sem-contagens', 'baseline-ausente'], 90, 'ok'],
    ['a proven store with a baseline', [counts({ clientes: 1 }), baselineSaved], [], 100, 'ok'],
    ['no store identifier', [counts({ clientes: 1 }), baselineSaved, (s) => void (s.identity.storeId = null)], ['store-id-ausente'], 65, 'critical'],
    ['no backup for days', [counts({ clientes: 1 }), baselineSaved, backupOld], ['backup-local-atencao'], 92, 'ok'],
    [
      'two P1 issues',
      [counts({ clientes: 1 }), baselineSaved, (s) => void (s.identity.deviceId = ''), (s) => void (s.guard.pendingWrites = [{}])],
      ['device-id-ausente', 'writes-pendentes'],
      64,
      'warn',
    ],
    [
      'four P2 issues',
      [
        baselineSaved,
        backupOld,
        (s) => void (s.release.updateConfigured = false),
        (s) => void (s.identity.rawStoreId = 'outro'),
        (s) => void (s.persistence.currentStoreDb!.tableCounts = {}),
      ],
      ['raw-store-divergente', 'backup-local-atencao', 'release-update-nao-configurado', 'sem-contagens'],
      68,
      'warn',
    ],
    [
      'a failed integrity check and a corrupted flag, sorted first',
      [
        counts({ clientes: 1 }),
        baselineSaved,
        (s) => void (s.persistence.currentStoreDb!.integrityCheck = { ok: false, error: 'malformed' }),
        (s) => void (s.browserFlags.dbCorrupted = '1'),
      ],
      ['sqlite-integrity-check-falhou', 'db-corrompido-flag'],
      30,
      'critical',
    ],
    [
      'two store databases beside the shared one',
      [
        counts({ clientes: 1 }),
        baselineSaved,
        (s) =>
          void (s.persistence.dbFiles = [
            { name: 'kestrova___global__.db', path: '/g', size: 1, source: 'dir' },
            { name: 'a.db', path: '/a', size: 2, source: 'dir' },
            { name: 'B.DB', path: '/b', size: 3, source: 'dir' },
          ]),
      ],
      ['multiplos-dbs-loja'],
      92,
      'ok',
    ],
    [
      'products published 11 minutes ago with 50 in the database',
      [counts({ produtos: 50 }), baselineSaved, ui('produtos', { totalCount: 50, visibleCount: 50, updatedAt: NOW - 11 * 60_000 })],
      ['ui-produtos-pendente'],
      98,
      'ok',
    ],
    ['customers never published with 50 in the database', [counts({ clientes: 50 }), baselineSaved], [], 100, 'ok'],
    [
      'products all hidden by a search',
      [counts({ produtos: 50 }), baselineSaved, ui('produtos', { totalCount: 50, visibleCount: 0, hasActiveFilter: true, updatedAt: NOW })],
      ['ui-produtos-filtrado'],
      98,
      'ok',
    ],
    [
      'products all hidden without a search',
      [counts({ produtos: 50 }), baselineSaved, ui('produtos', { totalCount: 50, visibleCount: 0, updatedAt: NOW })],
      ['ui-produtos-invisivel'],
      92,
      'ok',
    ],
    [
      'a baseline count that fell to 0',
      [
        counts({ clientes: 1 }),
        () =>
          localStorage.setItem('kestrova:p10v-diagnostic-baseline-v1', JSON.stringify({ savedAt: 'x', storeId: STORE, counts: { products: 12 } })),
      ],
      ['regressao-contagem-products'],
      92,
      'ok',
    ],
    [
      'a baseline of another store',
      [
        counts({ clientes: 1 }),
        () => localStorage.setItem('kestrova:p10v-diagnostic-baseline-v1', JSON.stringify({ savedAt: 'x', storeId: 'outra', counts: {} })),
      ],
      ['regressao-store-id'],
      82,
      'warn',
    ],
    ['an error 20 minutes ago without start markers', [counts({ clientes: 1 }), baselineSaved, logs(log('error', 'falhou', 20))], [], 100, 'ok'],
    [
      'the same error after the listeners were installed',
      [counts({ clientes: 1 }), baselineSaved, logs(log('info', '[P10U] listeners de diagnóstico instalados', 30), log('error', 'falhou', 20))],
      ['erros-recentes'],
      82,
      'warn',
    ],
    [
      'expected refusals and routine warnings',
      [
        counts({ clientes: 1 }),
        baselineSaved,
        logs(log('error', 'Produto stale bloqueado', 1), ...[1, 2, 3, 4, 5].map(() => log('warn', '[AutoBackup] Backup automático concluído', 1))),
      ],
      [],
      100,
      'ok',
    ],
    [
      'a fallback sign anywhere in the log',
      [counts({ clientes: 1 }), baselineSaved, logs(log('info', 'preload falhou', 500))],
      ['fallback-localstorage'],
      92,
      'ok',
    ],
    ['a store file found empty and set aside', [counts({ clientes: 1 }), baselineSaved, storeFile('empty', true)], ['db-loja-vazio'], 65, 'critical'],
    [
      'a store file found unreadable, no backup',
      [counts({ clientes: 1 }), baselineSaved, storeFile('unreadable', false)],
      ['db-loja-ilegivel'],
      65,
      'critical',
    ],
  ])('raises the right issues for %s', (_name, patches, ids, score, status) => {
    const report = buildHealthReport(snapshot(...patches), NOW);
    expect(report.issues.map((i) => i.id)).toEqual(ids);
    expect(report.score).toBe(score);
    expect(report.status).toBe(status);
  });

  it('passes "sqlite-active" for an empty store with the path only, and counts aliases per module', () => {
    const empty = buildHealthReport(snapshot(), NOW);
    expect(empty.quickTests.find((t) => t.id === 'sqlite-active')).toMatchObject({ status: 'ok', detail: `DB ativo: ${PATH}` });
    const report = buildHealthReport(snapshot(counts({ orders: 3, finance: 2, Clientes: 1 }), baselineSaved), NOW);
    const byKey = Object.fromEntries(report.modules.map((m) => [m.key, [m.status, m.count]]));
    expect(byKey).toMatchObject({ ordens: ['ok', 3], financeiro: ['ok', 2], clientes: ['ok', 1], usados: ['info', 0] });
  });

  it('names the way back of a store file found empty: the newest backup, the backup page and the kept file', () => {
    const issue = buildHealthReport(snapshot(counts({ clientes: 1 }), baselineSaved, storeFile('empty', true)), NOW).issues[0];
    expect(issue).toMatchObject({ id: 'db-loja-vazio', severity: 'P0', title: 'Arquivo do banco da loja vazio' });
    expect(issue.detail).toContain('estava vazio (0 bytes) quando antes tinha 42 registro(s)');
    expect(issue.action).toBe(
      `Abrir Backup (/backup) e restaurar o backup mais recente: backup-kestrova-cli-2026-06-19.zip. O arquivo original ficou em /d/db/kestrova-${STORE}.db.vazio-20260620-120000.`,
    );
  });

  it('counts two errors that differ only in a UUID or a number as one recent error', () => {
    const report = buildHealthReport(
      snapshot(
        counts({ clientes: 1 }),
        baselineSaved,
        logs(log('error', `falha ${STORE} item 12`, 1), log('error', 'falha 34343434-3434-4343-8343-343434343434 item 99', 1)),
      ),
      NOW,
    );
    expect(report.quickTests.find((t) => t.id === 'runtime-errors')?.detail).toBe('1 erro(s) recente(s) no log.');
    expect(normaliseLogMessage('em 2026-06-20T10:00:00.000Z "x" 42')).toBe('em <iso> "x" <n>');
  });

  it('formats issues with "Evidência" and scanners with "Evidencia"', () => {
    const text = formatHealthReport(buildHealthReport(snapshot(backupOld), NOW));
    expect(text.split('\n')[0]).toBe('=== KESTROVA PDV - CENTRAL DE DIAGNOSTICO INTELIGENTE P10V ===');
    expect(text).toContain('Evidência: /d/backups');
    expect(text).toContain('[WARN] Backup local: ausente. Nenhum backup encontrado em AppData/backups. Evidencia: /d/backups');
    expect(text).toContain('Nenhuma linha base salva.');
  });
});

describe('the baseline', () => {
  it('saves, loads and clears the photograph; an unparsable value reads as none', () => {
    const saved = saveBaseline(snapshot(counts({ clientes: 2 })));
    expect(loadBaseline()).toEqual(saved);
    expect(saved).toMatchObject({ storeId: STORE, deviceId: 'device-1', dbPath: PATH, appVersion: '1.0.0', counts: { clientes: 2 } });
    clearBaseline();
    expect(loadBaseline()).toBeNull();
    localStorage.setItem('kestrova:p10v-diagnostic-baseline-v1', '[1]');
    expect(loadBaseline()).toBeNull();
  });
});

describe('list counts reported by the pages', () => {
  const forgetWindow = () => delete (window as unknown as { __KESTROVA_UI_DIAGNOSTICS__?: unknown }).__KESTROVA_UI_DIAGNOSTICS__;
  const vendas = (totalCount: number) =>
    publishListDiagnostics({
      key: 'vendas',
      route: '/vendas',
      totalCount,
      visibleCount: totalCount,
      hasActiveFilter: false,
      filterSummary: 'sem filtro',
    });

  it('a sales list opened before the document was loaded again still confirms its count', () => {
    vendas(2);
    forgetWindow();
    const report = buildHealthReport(snapshot(counts({ sales: 2 }), baselineSaved), Date.now());
    expect(report.uiModules.find((u) => u.key === 'vendas')).toMatchObject({ stale: false, status: 'ok', totalCount: 2 });
    expect(report.issues.map((i) => i.id)).not.toContain('ui-vendas-pendente');
  });

  it('the newest report of a list wins, whether kept on the window or in the session', () => {
    vendas(1);
    forgetWindow();
    vendas(3);
    const report = buildHealthReport(snapshot(counts({ sales: 3 }), baselineSaved), Date.now());
    expect(report.uiModules.find((u) => u.key === 'vendas')?.totalCount).toBe(3);
  });
});
