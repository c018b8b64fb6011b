// "Central de Diagnóstico": collects a snapshot on opening and after every
// announced diagnostic event (one refresh per burst, 400 ms after its last
// event), shows the health report and the raw facts, copies or exports the
// text, and keeps the regression baseline.
//
// Easy to get wrong: a refresh may start while another runs; only the newest
// one decides what is shown. Event refreshes are not held back by busy.
import { errorText } from '../../platform';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  buildHealthReport,
  clearBaseline,
  collectDiagnosticSnapshot,
  copyTextWithFallback,
  exportDiagnosticReport,
  formatDiagnosticReport,
  formatHealthReport,
  P10U_DIAGNOSTIC_UPDATED_EVENT,
  redactExportText,
  saveBaseline,
} from '../../diagnostics';
import type { HealthReport, Severity, TechnicalDiagnosticSnapshot } from '../../diagnostics';
import { useLatestLoad } from '../../ui/useLatestLoad';

export const DIAGNOSTICO_TEXTS = {
  kicker: 'P10V · diagnóstico, testes e regressão',
  title: 'Central de Diagnóstico',
  lead: 'Diagnóstico Técnico evoluído: encontra falhas, regressões, dados sumidos, logs estranhos, SQLite ativo, store_id e device_id.',
  refresh: 'Atualizar',
  copy: 'Copiar diagnóstico',
  export: 'Exportar diagnóstico',
  saveBaseline: 'Salvar linha base',
  clearBaseline: 'Limpar linha base',
  saveAllowed: 'Salvar linha base segura',
  saveBlockedTip: 'Resolva P0/P1/P2 e confirme Produtos/Vendas na UI x SQLite antes',
  refreshing: (reason: string) => `Atualizando diagnóstico (${reason})...`,
  refreshed: (at: string) => `Diagnóstico atualizado: ${at}`,
  refreshFailed: (msg: string) => `Erro ao coletar diagnóstico: ${msg}`,
  copied: 'Diagnóstico completo P10V/P10U copiado. Pode colar no chat.',
  copyFailed: 'Não consegui copiar automaticamente. Use Exportar diagnóstico.',
  exported: (path: string) => `Exportado em: ${path}`,
  exportFallback: (err: string) => `Fallback de exportação acionado. Erro AppData: ${err}`,
  baselineBlocked: 'Linha base bloqueada: resolva P0/P1/P2 relevantes e confirme Produtos/Vendas na UI x SQLite antes de salvar.',
  baselineSaved: (at: string) => `Linha base salva para regressão: ${at}`,
  baselineCleared: 'Linha base de regressão removida.',
  heroKicker: 'P10V · central inteligente',
  collecting: 'COLETANDO',
  collectingSummary: 'Coletando dados do sistema, banco e logs.',
  severityStrip: 'Alertas por prioridade',
  issuesTitle: 'Alertas inteligentes',
  issuesNote: 'P0/P1 bloqueiam release final. P2/P3 ajudam a encontrar comportamento estranho.',
  noIssues: 'Nenhum alerta inteligente gerado ainda.',
  testsTitle: 'Testes rápidos seguros',
  testsNote: 'Testes de leitura/estado. Não apagam AppData, não trocam loja e não expõem segredo.',
  scanTitle: 'Scan completo',
  scanNote: 'Varredura somente leitura de integridade SQLite, backup, segurança local e release/update.',
  modulesTitle: 'Módulos monitorados',
  modulesNote: 'Ajuda a saber se o dado sumiu do banco ou só não apareceu na tela/listagem.',
  uiTitle: 'Prova UI x SQLite',
  uiNote: 'Compara dados reais do banco com a quantidade visível nas telas abertas nesta sessão.',
  roadmapTitle: 'Roteiro de teste real',
  roadmapNote: 'Use este roteiro antes de gerar MSI final.',
  roadmap: [
    'Atualizar esta Central e confirmar aumento nas contagens.',
    'Trocar de aba, voltar e confirmar que os dados seguem visíveis.',
    'Fechar o app, abrir novamente e comparar store_id/device_id/DB ativo.',
    'Salvar linha base quando estiver correto e usar para detectar regressão após update.',
    'Exportar diagnóstico TXT/JSON se algo sumir, travar ou aparecer estranho.',
  ],
  noCounts: 'Nenhuma contagem disponível ainda.',
  noDbFiles: 'Nenhum arquivo .db listado.',
  logTitle: 'Log ao vivo / texto para suporte',
} as const;

const LIVE_REFRESH_MS = 400;
const SEVERITIES: Severity[] = ['P0', 'P1', 'P2', 'P3'];

export function statusTone(status: string | undefined): string {
  return status === 'ok' ? 'ok' : status === 'warn' ? 'warn' : status === 'critical' ? 'danger' : 'neutral';
}
function dbTone(status: string | undefined): string {
  return status === 'ok' ? 'ok' : status === 'warning' ? 'warn' : status === 'critical' ? 'danger' : 'neutral';
}
export function severityTone(severity: string): string {
  return severity === 'P0' ? 'danger' : severity === 'P1' ? 'warn' : severity === 'P2' ? 'caution' : severity === 'P3' ? 'neutral' : 'ok';
}

/** Saving a baseline needs no P0–P2 issue and confirmed (or empty) product and sale lists. */
export function canSaveBaseline(report: HealthReport | null): boolean {
  if (!report) return false;
  if (report.issues.some((i) => i.severity === 'P0' || i.severity === 'P1' || i.severity === 'P2')) return false;
  return ['produtos', 'vendas'].every((key) => {
    const check = report.uiModules.find((u) => u.key === key);
    return !check || check.sqliteCount === 0 || (!check.stale && check.status === 'ok');
  });
}

function ptBr(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString('pt-BR');
}

function Field({ label, value, mono }: { label: string; value: unknown; mono?: boolean }) {
  const text = value === undefined || value === null || value === '' ? 'n/a' : String(value);
  return (
    <div className="p10u-field">
      <span>{label}</span>
      <strong className={mono ? 'p10u-mono' : undefined}>{text}</strong>
    </div>
  );
}

export function DiagnosticoTecnicoPage() {
  const t = DIAGNOSTICO_TEXTS;
  const [snapshot, setSnapshot] = useState<TechnicalDiagnosticSnapshot | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const reason = useRef('abertura');

  const recarregar = useLatestLoad(
    () => {
      setBusy(true);
      setMessage(t.refreshing(reason.current));
      return collectDiagnosticSnapshot();
    },
    (next, error) => {
      setBusy(false);
      if (next) {
        setSnapshot(next);
        setMessage(t.refreshed(ptBr(next.collectedAt)));
      } else {
        setMessage(t.refreshFailed(errorText(error)));
      }
    },
    [P10U_DIAGNOSTIC_UPDATED_EVENT],
    { debounceMs: LIVE_REFRESH_MS, storage: false, visibility: false },
  );

  const refresh = useCallback(
    (why: string) => {
      reason.current = why;
      return recarregar();
    },
    [recarregar],
  );

  // An update says why it came; the reload that follows names it.
  useEffect(() => {
    const onEvent = (event: Event) => {
      reason.current = (event as CustomEvent<{ reason?: string }>).detail?.reason || 'evento';
    };
    window.addEventListener(P10U_DIAGNOSTIC_UPDATED_EVENT, onEvent);
    return () => window.removeEventListener(P10U_DIAGNOSTIC_UPDATED_EVENT, onEvent);
  }, []);

  const report = useMemo(() => (snapshot ? buildHealthReport(snapshot) : null), [snapshot]);
  const allowed = canSaveBaseline(report);
  const combined = useMemo(
    () => (snapshot && report ? redactExportText(`${formatHealthReport(report)}\n\n${formatDiagnosticReport(snapshot)}`) : ''),
    [snapshot, report],
  );
  const sortedCounts = useMemo(() => Object.entries(snapshot?.tableCounts ?? {}).sort(([a], [b]) => a.localeCompare(b)), [snapshot]);

  // A refused clipboard falls back to the copy command with the same combined
  // text, so the success message is true of both parts.
  const onCopy = async () => {
    if (!snapshot) return;
    setMessage((await copyTextWithFallback(combined)) ? t.copied : t.copyFailed);
  };

  const onExport = async () => {
    if (!snapshot) return;
    setBusy(true);
    try {
      const result = await exportDiagnosticReport(snapshot);
      setMessage(result.ok ? t.exported(result.textPath ?? '') : t.exportFallback(result.error || 'desconhecido'));
      await copyTextWithFallback(combined).catch(() => false);
    } finally {
      setBusy(false);
    }
  };

  const onSaveBaseline = () => {
    if (!snapshot) return;
    if (!allowed) {
      setMessage(t.baselineBlocked);
      return;
    }
    const saved = saveBaseline(snapshot);
    setMessage(t.baselineSaved(ptBr(saved.savedAt)));
    void refresh('linha-base-salva').then(() => setMessage(t.baselineSaved(ptBr(saved.savedAt))));
  };

  const onClearBaseline = () => {
    clearBaseline();
    setMessage(t.baselineCleared);
    void refresh('linha-base-removida').then(() => setMessage(t.baselineCleared));
  };

  const current = snapshot?.persistence.currentStoreDb;
  const guardState = (snapshot?.guard.state ?? {}) as { closeDrainInProgress?: boolean };
  const flags = snapshot?.browserFlags ?? {};
  const dbFiles = snapshot?.persistence.dbFiles ?? [];

  return (
    <div className="p10u-page">
      <header className="p10u-header">
        <div>
          <span className="p10u-kicker">{t.kicker}</span>
          <h1>{t.title}</h1>
          <p>{t.lead}</p>
        </div>
        <div className="p10u-actions">
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void refresh('botao')}>
            {t.refresh}
          </button>
          <button type="button" className="btn" disabled={!snapshot || busy} onClick={() => void onCopy()}>
            {t.copy}
          </button>
          <button type="button" className="btn" disabled={!snapshot || busy} onClick={() => void onExport()}>
            {t.export}
          </button>
          <button
            type="button"
            className="btn"
            disabled={!snapshot || busy || !allowed}
            title={allowed ? t.saveAllowed : t.saveBlockedTip}
            onClick={onSaveBaseline}
          >
            {t.saveBaseline}
          </button>
          <button type="button" className="btn" disabled={busy} onClick={onClearBaseline}>
            {t.clearBaseline}
          </button>
        </div>
      </header>

      {message && <p className="p10u-message">{message}</p>}

      <section className={`p10v-hero p10v-hero--${statusTone(report?.status)}`}>
        <div>
          <span className="p10u-kicker">{t.heroKicker}</span>
          <h2>{report?.statusLabel ?? t.collecting}</h2>
          <p>{report?.summary ?? t.collectingSummary}</p>
        </div>
        <div className="p10v-score">
          <strong>{report ? report.score : '--'}</strong>
          <span>/100</span>
        </div>
        <div className="p10v-severity-strip" aria-label={t.severityStrip}>
          {SEVERITIES.map((s) => (
            <div key={s} className={`p10v-severity p10v-severity--${severityTone(s)}`}>
              <span>{s}</span>
              <strong>{report?.issueCounts[s] ?? 0}</strong>
            </div>
          ))}
        </div>
      </section>

      <section className="p10v-section">
        <h2>{t.issuesTitle}</h2>
        <p>{t.issuesNote}</p>
        {report && report.issues.length > 0 ? (
          report.issues.map((issue) => (
            <article key={issue.id} className={`p10v-issue p10v-issue--${severityTone(issue.severity)}`}>
              <header>
                <span>{issue.severity}</span>
                <strong>{issue.title}</strong>
              </header>
              <p>{issue.detail}</p>
              <p>
                <strong>Causa provável:</strong> {issue.likelyCause}
              </p>
              <p>
                <strong>Ação recomendada:</strong> {issue.action}
              </p>
              {issue.evidence && <code>{issue.evidence}</code>}
            </article>
          ))
        ) : (
          <p className="p10v-empty">{t.noIssues}</p>
        )}
      </section>

      <section className="p10v-section">
        <h2>{t.testsTitle}</h2>
        <p>{t.testsNote}</p>
        <div className="p10v-grid">
          {report?.quickTests.map((q) => (
            <div key={q.id} className={`p10v-test p10v-test--${statusTone(q.status)}`} data-test-id={q.id}>
              <strong>{q.label}</strong>
              <span>{q.status.toUpperCase()}</span>
              <p>{q.detail}</p>
            </div>
          ))}
        </div>
      </section>

      <section className="p10v-section">
        <h2>{t.scanTitle}</h2>
        <p>{t.scanNote}</p>
        <div className="p10v-grid">
          {report?.scanners.map((s) => (
            <div key={s.key} className={`p10v-scanner p10v-scanner--${statusTone(s.status)}`}>
              <strong>{s.label}</strong>
              <span>{s.value}</span>
              <p>{s.message}</p>
              {s.evidence && <code>{s.evidence}</code>}
            </div>
          ))}
        </div>
      </section>

      <section className="p10v-section">
        <h2>{t.modulesTitle}</h2>
        <p>{t.modulesNote}</p>
        <div className="p10v-grid">
          {report?.modules.map((m) => (
            <div key={m.key} className={`p10v-module p10v-module--${statusTone(m.status === 'info' ? 'neutral' : m.status)}`} data-module={m.key}>
              <strong>{m.label}</strong>
              <span>{m.count}</span>
              <p>{m.message}</p>
              <small>{m.expectedTableKeys.join(' · ')}</small>
            </div>
          ))}
        </div>
      </section>

      <section className="p10v-section">
        <h2>{t.uiTitle}</h2>
        <p>{t.uiNote}</p>
        <div className="p10v-grid">
          {report?.uiModules.map((u) => (
            <div key={u.key} className={`p10v-module p10v-module--${statusTone(u.status === 'info' ? 'neutral' : u.status)}`}>
              <strong>{u.label}</strong>
              <span>{u.visibleCount ?? '—'}</span>
              <p>{u.message}</p>
              <small>
                {`SQLite: ${u.sqliteCount} · UI total: ${u.totalCount ?? 'n/a'} · UI visível: ${u.visibleCount ?? 'n/a'}`}
                {u.filterSummary ? ` · ${u.filterSummary}` : ''}
              </small>
            </div>
          ))}
        </div>
      </section>

      <section className="p10v-section p10v-section--compact">
        <h2>{t.roadmapTitle}</h2>
        <p>{t.roadmapNote}</p>
        <ol className="p10v-roadmap">
          <li>
            Criar Cliente e Produto com prefixo <strong>TESTE-P10V</strong>.
          </li>
          {t.roadmap.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ol>
      </section>

      <div className="p10u-grid">
        <div className="p10u-card">
          <h3>Identidade</h3>
          <Field label="Store ID" value={snapshot?.identity.storeId || 'ausente'} mono />
          <Field label="Origem" value={snapshot?.identity.storeIdSource} />
          <Field label="Store persistido" value={snapshot?.identity.persistedStoreId || 'ausente'} mono />
          <Field label="Device ID" value={snapshot?.identity.deviceId || 'ausente'} mono />
        </div>
        <div className="p10u-card">
          <h3>SQLite ativo</h3>
          <span className={`p10u-status ${dbTone(snapshot?.persistence.dbStatus)}`}>{snapshot?.persistence.dbStatus ?? 'coletando'}</span>
          <Field label="DB atual" value={current?.fileName} mono />
          <Field label="Origem" value={current?.pickedFrom} />
          <Field label="Caminho" value={current?.resolvedPath} mono />
          <Field label="KV" value={current?.kvCount} />
        </div>
        <div className="p10u-card">
          <h3>Fechamento seguro</h3>
          <Field label="Writes pendentes" value={snapshot?.guard.pendingWrites.length ?? 0} />
          <Field label="Drain ativo" value={guardState.closeDrainInProgress ? 'sim' : 'não'} />
          <Field label="Erro SQLite" value={flags.sqliteError ? String(flags.sqliteError) : 'sem erro'} />
          <Field label="DB corrompido" value={flags.dbCorrupted === true || flags.dbCorrupted === '1' ? 'sim' : 'não'} />
        </div>
        <div className="p10u-card p10u-wide">
          <h3>Contagens reais por tabela</h3>
          {sortedCounts.length > 0 ? (
            <div className="p10u-counts">
              {sortedCounts.map(([key, n]) => (
                <div key={key} className="p10u-count">
                  <span>{key}</span>
                  <strong>{Number.isFinite(Number(n)) ? n : 0}</strong>
                </div>
              ))}
            </div>
          ) : (
            <p>{t.noCounts}</p>
          )}
        </div>
        <div className="p10u-card p10u-wide">
          <h3>Arquivos de banco encontrados</h3>
          <div className="p10u-table-wrap">
            <table className="p10u-table">
              <thead>
                <tr>
                  <th>Arquivo</th>
                  <th>Tamanho</th>
                  <th>Caminho</th>
                </tr>
              </thead>
              <tbody>
                {dbFiles.length > 0 ? (
                  dbFiles.map((f) => (
                    <tr key={f.path}>
                      <td>{f.name}</td>
                      <td>{f.size}</td>
                      <td className="p10u-mono">{f.path}</td>
                    </tr>
                  ))
                ) : (
                  <tr>
                    <td colSpan={3}>{t.noDbFiles}</td>
                  </tr>
                )}
              </tbody>
            </table>
          </div>
        </div>
        <div className="p10u-card p10u-wide">
          <h3>{t.logTitle}</h3>
          <textarea className="p10u-log" readOnly spellCheck={false} value={combined} />
        </div>
      </div>
    </div>
  );
}

export default DiagnosticoTecnicoPage;
