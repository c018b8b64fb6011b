// The purchase terms card: the text printed with the device and the
// signature lines, and the switch that pins it as the store's default
// (pinned terms are read-only).
interface CompraTermosProps {
  termos: string;
  pinned: boolean;
  busy: boolean;
  onChange: (value: string) => void;
  onToggle: () => void;
}

export function CompraTermos({ termos, pinned, busy, onChange, onToggle }: CompraTermosProps) {
  return (
    <section className="usados-card usados-card--spaced">
      <div className="usados-terms-header">
        <div>
          <h2>Termos de compra</h2>
          <p className="usados-muted usados-inline-note">Isso sai impresso junto com os dados do aparelho e uma linha de assinatura.</p>
        </div>
        <div className="usados-terms-actions">
          <button
            type="button"
            className="btn-secondary"
            disabled={busy}
            title={pinned ? 'Desfixar termos' : 'Fixar termos como padrão'}
            onClick={onToggle}
          >
            {pinned ? 'Desfixar padrão' : 'Fixar como padrão'}
          </button>
          {pinned ? <span className="usados-badge">Padrão ativo</span> : null}
        </div>
      </div>
      <div className="usados-section-block">
        <label className="usados-label">
          Termos de compra
          <textarea
            className="usados-textarea usados-terms-textarea"
            rows={8}
            placeholder="Ex.: Declaro que sou o(a) legítimo(a) proprietário(a) do aparelho descrito acima e autorizo a avaliação/compra nas condições informadas."
            readOnly={pinned}
            disabled={busy}
            value={termos}
            onChange={(e) => onChange(e.target.value)}
          />
        </label>
        <p className="usados-terms-footer usados-muted">Dica: deixe termos curtos e claros para um comprovante mais profissional.</p>
      </div>
    </section>
  );
}
