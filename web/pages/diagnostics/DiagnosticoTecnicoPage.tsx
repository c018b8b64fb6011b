// "Central de Diagnóstico": collects a snapshot on opening and after every
// announced diagnostic event (one refresh per burst, 400 ms after its last
// event), shows the health report and the raw facts, copies or exports the
// text, and keeps the regression baseline.
//
// Easy to get wrong: a refresh may start while another runs; only the newest
// one decides what is shown. Event refreshes are not held back by busy.
import { DiagnosticFacts } from './DiagnosticFacts';
import { DIAGNOSTICO_TEXTS } from './diagnostico-texts';
import { HealthReportSections } from './HealthReportSections';
import { useDiagnosticoTecnico } from './useDiagnosticoTecnico';

export { DIAGNOSTICO_TEXTS, canSaveBaseline, severityTone, statusTone } from './diagnostico-texts';

export function DiagnosticoTecnicoPage() {
  const t = DIAGNOSTICO_TEXTS;
  const { snapshot, report, busy, message, allowed, combined, refresh, onCopy, onExport, onSaveBaseline, onClearBaseline } = useDiagnosticoTecnico();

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

      <HealthReportSections report={report} />

      <DiagnosticFacts snapshot={snapshot} combined={combined} />
    </div>
  );
}
