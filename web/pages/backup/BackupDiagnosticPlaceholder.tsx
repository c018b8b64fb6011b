// The database check's card while its first read runs: the same frame, lines
// and boxes as the finished card, so the cards below it do not move when the
// figures arrive.
const PLACEHOLDER_BOXES = 8;

const BACKUP_DIAGNOSTIC_PLACEHOLDER_TEXTS = {
  kicker: 'Diagnóstico do banco',
  title: 'Conferindo o banco…',
  lead: 'Confira se o sistema está usando o banco correto antes de fazer backup, restaurar ou atualizar.',
  figures: ['Banco', 'Registros', 'Store'],
  actions: ['Copiar diagnóstico', 'Recarregar', 'Ver detalhes'],
} as const;

export function BackupDiagnosticPlaceholder() {
  const t = BACKUP_DIAGNOSTIC_PLACEHOLDER_TEXTS;
  return (
    <section className="backup-diagnostic-card backup-diagnostic-card--loading" aria-busy="true">
      <div className="backup-diagnostic-main">
        <div className="backup-diagnostic-head">
          <span className="backup-diagnostic-kicker">{t.kicker}</span>
          <h2>{t.title}</h2>
          <p>{t.lead}</p>
        </div>
        <div className="backup-diagnostic-status">
          {t.figures.map((label) => (
            <div key={label}>
              <span>{label}</span>
              <strong>—</strong>
            </div>
          ))}
        </div>
        <div className="backup-diagnostic-actions">
          {t.actions.map((label) => (
            <button key={label} type="button" className="btn-secondary" disabled>
              {label}
            </button>
          ))}
        </div>
      </div>
      <div className="backup-diagnostic-mini-grid" aria-hidden="true">
        {Array.from({ length: PLACEHOLDER_BOXES }, (_, i) => (
          <div key={i} className="backup-diagnostic-mini">
            <span>&nbsp;</span>
            <strong>—</strong>
          </div>
        ))}
      </div>
    </section>
  );
}
