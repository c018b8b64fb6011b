// @vitest-environment jsdom
// The diagnostics centre and the self-test page: the opening state, one
// refresh per burst of events, the baseline permission, and the self-test's
// verdict; the collection itself is replaced by a fixture.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HealthReport, TechnicalDiagnosticSnapshot } from '../../diagnostics';

const collect = vi.fn<() => Promise<TechnicalDiagnosticSnapshot>>();

vi.mock('../../diagnostics', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../diagnostics')>();
  return { ...real, collectDiagnosticSnapshot: () => collect() };
});

const { DiagnosticoTecnicoPage, canSaveBaseline, DIAGNOSTICO_TEXTS } = await import('./DiagnosticoTecnicoPage');

const STORE = '90909090-9090-4909-8909-909090909090';

function fixture(): TechnicalDiagnosticSnapshot {
  const build = { packageVersion: '1.0.0', buildVersion: '1', buildBaseVersion: '1.0.0', buildId: 'b', buildDate: 'd', buildCommit: 'c' };
  return {
    version: 'P10U',
    collectedAt: new Date().toISOString(),
    app: {
      ...build,
      buildMode: 'desktop',
      isDev: false,
      isProd: true,
      isDesktop: true,
      diagnosticBuild: false,
      diagnosticsEnabled: false,
      route: '/',
      userAgent: 'ua',
    },
    identity: { storeId: STORE, deviceId: 'dev', deviceIdPresent: true },
    persistence: {
      platform: 'desktop',
      dbStatus: 'ok',
      dbFiles: [],
      currentStoreDb: {
        requestedStoreId: STORE,
        fileName: 'x.db',
        resolvedPath: `/d/${STORE}.db`,
        pickedFrom: 'x',
        databaseList: [],
        integrityCheck: { ok: true, result: 'ok' },
        tableCounts: { clientes: 1 },
        kvCount: 0,
      },
      backup: { status: 'warning', files: [], message: 'Nenhum backup encontrado em AppData/backups.', dir: '/d/backups' },
    },
    guard: { state: { closeDrainInProgress: true }, pendingWrites: [] },
    browserFlags: { sqliteReady: true },
    tableCounts: { clientes: 1 },
    logs: [],
    release: { ...build, versionAligned: true, updateConfigured: true, updateEndpoints: [], updateTarget: 't', updatePending: null },
  };
}

beforeEach(() => {
  localStorage.clear();
  collect.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('DiagnosticoTecnicoPage', () => {
  it('shows COLETANDO with the buttons off until the first snapshot, then the backup alert and the drain', async () => {
    let resolve: (s: TechnicalDiagnosticSnapshot) => void = () => {};
    collect.mockReturnValueOnce(new Promise((r) => (resolve = r)));
    render(<DiagnosticoTecnicoPage />);
    expect(screen.getByText('COLETANDO')).toBeTruthy();
    expect(screen.getByText('Atualizando diagnóstico (abertura)...')).toBeTruthy();
    expect((screen.getByText(DIAGNOSTICO_TEXTS.copy) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => resolve(fixture()));
    expect(await screen.findByText('Backup local ausente ou antigo')).toBeTruthy();
    const save = screen.getByText(DIAGNOSTICO_TEXTS.saveBaseline) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(save.title).toBe(DIAGNOSTICO_TEXTS.saveBlockedTip);
    expect(screen.getByText('Drain ativo').nextSibling?.textContent).toBe('sim');
  });

  it('refreshes once for ten events within 300 ms, with the reason of the last', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    collect.mockImplementation(async () => fixture());
    render(<DiagnosticoTecnicoPage />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(collect).toHaveBeenCalledTimes(1);
    await act(async () => {
      for (let i = 0; i < 10; i += 1) {
        window.dispatchEvent(new CustomEvent('kestrova:p10u-diagnostic-updated', { detail: { reason: `r${i}`, ts: i } }));
        await vi.advanceTimersByTimeAsync(30);
      }
      await vi.advanceTimersByTimeAsync(400);
    });
    expect(collect).toHaveBeenCalledTimes(2);
    expect(screen.getByText(/^Diagnóstico atualizado: /)).toBeTruthy();
  });

  it('copies the combined text through the copy command when the clipboard refuses', async () => {
    collect.mockImplementation(async () => fixture());
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('não')) } });
    let copied = '';
    document.execCommand = vi.fn(() => {
      copied = (document.activeElement as HTMLTextAreaElement).value;
      return true;
    });
    render(<DiagnosticoTecnicoPage />);
    await screen.findByText('Backup local ausente ou antigo');
    fireEvent.click(screen.getByText(DIAGNOSTICO_TEXTS.copy));
    await screen.findByText(DIAGNOSTICO_TEXTS.copied);
    expect(copied).toContain('CENTRAL DE DIAGNOSTICO INTELIGENTE P10V');
    expect(copied).toContain('DIAGNOSTICO TECNICO P10U');
  });
});

describe('canSaveBaseline', () => {
  const report = (patch: Partial<HealthReport>): HealthReport =>
    ({
      issues: [],
      uiModules: [
        { key: 'produtos', sqliteCount: 0, stale: true, status: 'info' },
        { key: 'vendas', sqliteCount: 0, stale: true, status: 'info' },
      ],
      ...patch,
    }) as HealthReport;
  it.each<[string, HealthReport | null, boolean]>([
    ['no report', null, false],
    ['a clean report with empty lists', report({}), true],
    ['a P2 issue', report({ issues: [{ severity: 'P2' } as never] }), false],
    ['a P3 issue only', report({ issues: [{ severity: 'P3' } as never] }), true],
    [
      'products in the database, list not confirmed',
      report({ uiModules: [{ key: 'produtos', sqliteCount: 5, stale: true, status: 'info' } as never] }),
      false,
    ],
    ['products confirmed', report({ uiModules: [{ key: 'produtos', sqliteCount: 5, stale: false, status: 'ok' } as never] }), true],
  ])('with %s answers %s', (_name, r, expected) => {
    expect(canSaveBaseline(r)).toBe(expected);
  });
});

describe('SelfTestPage', () => {
  it('shows ATENÇÃO and 3/4 for a stored result with one failed check', async () => {
    const { freshInstallation, signInAs } = await import('../../test-support/access-fixtures');
    await freshInstallation();
    await signInAs('admin');
    localStorage.setItem(
      'kestrova:selfTest:last',
      JSON.stringify({
        ok: false,
        createdAt: '2026-06-20T12:00:00.000Z',
        checks: [
          { id: 'a', name: 'A', ok: true },
          { id: 'b', name: 'B', ok: false, details: 'falhou' },
          { id: 'c', name: 'C', ok: true },
          { id: 'd', name: 'D', ok: true },
        ],
      }),
    );
    const { SelfTestPage } = await import('./SelfTestPage');
    render(
      <MemoryRouter initialEntries={['/auto-teste']}>
        <SelfTestPage />
      </MemoryRouter>,
    );
    expect(await screen.findByText('ATENÇÃO', undefined, { timeout: 8000 })).toBeTruthy();
    expect(screen.getByText(/^3\/4 verificações passaram • /)).toBeTruthy();
    expect(screen.getByText('falhou')).toBeTruthy();
    const before = screen.getByText(/verificações passaram/).textContent;
    fireEvent.click(screen.getByText('Executar auto-teste'));
    await waitFor(() => expect(screen.getByText(/verificações passaram/).textContent).not.toBe(before));
    expect(JSON.parse(localStorage.getItem('kestrova:selfTest:last')!).checks).toHaveLength(4);
  });
});

describe('the settings diagnostics panel cards', () => {
  it('warns without a chosen printer and reads the database tone from the summary', async () => {
    const { summaryCards } = await import('./SettingsDiagnosticsPanel');
    const cards = summaryCards({
      runtime: 'desktop',
      build: { version: '1.0.0.1' },
      persistence: { status: 'danger', storage: 'SQLite local / AppData', dbStatus: 'critical' },
      printer: { paper: '80mm', printerName: 'Não selecionada' },
      support: { lowEndMode: false },
    } as never);
    expect(cards.map((c) => [c.label, c.value, c.tone])).toEqual([
      ['Runtime', 'Desktop (GTK + WebKitGTK)', 'ok'],
      ['Versão', '1.0.0.1', 'info'],
      ['Banco', 'critical', 'danger'],
      ['Impressão', '80mm', 'warn'],
      ['PC lento', 'Desativado', 'info'],
    ]);
  });
});
