// The health report as the diagnostic centre shows it: verdict and score,
// issues by priority, quick tests, scanners, module counts, the list-versus-
// database proof and the test roadmap.
import type { HealthReport, Severity } from '../../diagnostics';
import { DIAGNOSTICO_TEXTS as t, severityTone, statusTone } from './diagnostico-texts';

const SEVERITIES: Severity[] = ['P0', 'P1', 'P2', 'P3'];

export function HealthReportSections({ report }: { report: HealthReport | null }) {
  return (
    <>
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
    </>
  );
}
