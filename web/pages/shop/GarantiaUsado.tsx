// The sale's warranty card: the period (none, or 1 to 12 months) and the
// terms, with the buttons that pin, unpin or save them in the store settings.
import { mesesLabel } from './venda-usados-model';
import type { useGarantia } from './useVendaUsados';

export function GarantiaUsado({ garantia }: { garantia: ReturnType<typeof useGarantia> }) {
  const { meses, termos, termosFixo, termsBusy } = garantia;
  return (
    <section className="usados-card">
      <h2>🛡️ Garantia</h2>
      <div className="usados-form">
        <label className="usados-label">
          Prazo (0 = sem, 1 a 12 meses)
          <select className="usados-input" value={String(meses)} onChange={(e) => garantia.escolherMeses(e.target.value)}>
            <option value="0">Sem garantia</option>
            {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
              <option key={n} value={String(n)}>
                {mesesLabel(n)}
              </option>
            ))}
          </select>
        </label>
        <label className="usados-label usados-label--spaced">
          Termos da garantia (opcional)
          <textarea
            className="usados-textarea"
            rows={6}
            placeholder="Ex: Garantia cobre defeitos de fabricação. Não cobre quedas, líquido ou mau uso."
            value={termos}
            onChange={(e) => garantia.digitarTermos(e.target.value)}
          />
        </label>
        <div className="usados-terms-actions-row">
          <button
            type="button"
            className="btn-secondary"
            disabled={termsBusy}
            onClick={() => void garantia.termosAcao(termosFixo ? 'desfixar' : 'fixar')}
          >
            {termosFixo ? 'Desfixar' : 'Fixar'}
          </button>
          <button type="button" className="btn-secondary" disabled={termsBusy} onClick={() => void garantia.termosAcao('salvar')}>
            Salvar
          </button>
          {termosFixo ? <span className="muted">Padrão fixo</span> : null}
        </div>
      </div>
    </section>
  );
}
