// The diagnostics report: its fill-in texts for empty values, the 80-line
// log window, sorted counts, and the export stamp.
import { describe, expect, it } from 'vitest';
import { formatDiagnosticReport, reportFileNames, type TechnicalDiagnosticSnapshot } from './report';

function snapshot(over: Partial<TechnicalDiagnosticSnapshot> = {}): TechnicalDiagnosticSnapshot {
  const build = { packageVersion: '', buildVersion: '1.2.0+1', buildBaseVersion: '1.2.0', buildId: '1', buildDate: 'd', buildCommit: '' };
  return {
    version: 'P10U',
    collectedAt: '2026-06-20T03:09:21.892Z',
    app: {
      ...build,
      buildMode: 'desktop',
      isDev: false,
      isProd: true,
      isDesktop: true,
      diagnosticBuild: false,
      diagnosticsEnabled: true,
      route: '/diagnostico-tecnico',
      userAgent: 'ua',
    },
    identity: { storeId: null, deviceId: '', deviceIdPresent: false },
    persistence: { platform: 'desktop', dbStatus: 'critical' },
    guard: { state: { pendingWrites: 0 }, pendingWrites: [] },
    browserFlags: {},
    tableCounts: {},
    logs: [],
    release: { ...build, versionAligned: true, updateConfigured: false, updateEndpoints: [], updateTarget: 'linux-x86_64', updatePending: null },
    ...over,
  };
}

describe('formatDiagnosticReport', () => {
  it('fills empty values with their own texts', () => {
    const lines = formatDiagnosticReport(snapshot()).split('\n');
    for (const line of [
      '=== KESTROVA PDV - DIAGNOSTICO TECNICO P10U ===',
      'Versao app: nao informado',
      'Commit build: n/a',
      'Desktop: sim',
      'Store ID: ausente',
      'Origem store_id: desconhecida',
      'Device ID: ausente',
      'KV atual: n/a',
      'sem contagem disponivel',
      'nenhum arquivo .db listado',
      'sem logs',
      'SQLite ready: undefined',
      'SQLite error: ',
      'Update endpoints: n/a',
      'Update pendente: nao',
    ]) {
      expect(lines).toContain(line);
    }
  });

  it('shows the last 80 of 200 log entries, sorted counts and every db file', () => {
    const logs = Array.from({ length: 200 }, (_, i) => ({ ts: Date.UTC(2026, 0, 1, 0, 0, i), level: 'info', message: `linha ${i}` }));
    const text = formatDiagnosticReport(
      snapshot({
        logs,
        tableCounts: { vendas: 2, clientes: 5 },
        persistence: {
          platform: 'desktop',
          dbStatus: 'ok',
          dbFiles: [{ name: 'a.db', path: '/d/a.db', size: 10, modifiedAt: 1, source: 'dir' }],
        },
        release: { ...snapshot().release, updatePending: { version: '1.3.0' } },
      }),
    );
    const logLines = text.split('\n').filter((l) => l.includes(' INFO linha '));
    expect(logLines).toHaveLength(80);
    expect(logLines[0]).toBe('[2026-01-01T00:02:00.000Z] INFO linha 120');
    expect(text).toContain('--- CONTAGENS REAIS POR TABELA ---\nclientes: 5\nvendas: 2\n');
    expect(text).toContain('a.db | 10 bytes | /d/a.db');
    expect(text).toContain('Update pendente: 1.3.0');
  });
});

describe('report file names', () => {
  it('stamp both files with the UTC time, colons and dots replaced', () => {
    expect(reportFileNames(new Date('2026-06-20T03:09:21.892Z'))).toEqual({
      textFileName: 'kestrova-p10u-diagnostico-2026-06-20T03-09-21-892Z.txt',
      jsonFileName: 'kestrova-p10u-diagnostico-2026-06-20T03-09-21-892Z.json',
    });
  });
});
