// The first-run wizard of the online product is not needed offline: the
// page marks it done and moves on at once.
import { useEffect } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { markWizardDone } from '../../access';

const WIZARD_TEXTS = {
  title: '✅ Modo offline liberado',
  text: 'Este computador funciona no modo local (offline); você será levado ao painel.',
  enter: 'Entrar no sistema',
} as const;

export function WizardPage() {
  const navigate = useNavigate();
  const { state } = useLocation();
  const from = (state as { from?: unknown } | null)?.from;

  useEffect(() => {
    let alive = true;
    const target = typeof from === 'string' && from ? from : '/painel';
    markWizardDone()
      .catch(() => undefined)
      .then(() => {
        if (alive) navigate(target, { replace: true });
      });
    return () => {
      alive = false;
    };
  }, [from, navigate]);

  return (
    <div className="first-run-page">
      <div className="first-run-card">
        <h1 className="first-run-card__title">{WIZARD_TEXTS.title}</h1>
        <p>{WIZARD_TEXTS.text}</p>
        <button type="button" className="btn btn-primary" onClick={() => navigate('/painel', { replace: true })}>
          {WIZARD_TEXTS.enter}
        </button>
      </div>
    </div>
  );
}
