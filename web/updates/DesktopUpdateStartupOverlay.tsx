// The mandatory-update overlay: over every route, the login included, and
// above the toasts; no close control, no Escape, no click outside. It comes
// up only once the host's own check has confirmed the update (the page's
// unsigned manifest read alone could lock the shop out of a program that
// cannot install it) and goes when a later check no longer reports one.
// After a failed install it also offers "Continuar sem atualizar": the shop
// works on until the next start or the next check the host confirms.
import { useEffect, useRef } from 'react';
import { useUpdates } from './UpdateProvider';

export const OVERLAY_TEXTS = {
  kicker: 'Atualização assinada disponível',
  title: 'Atualização obrigatória',
  current: 'Versão atual',
  next: 'Nova versão',
  none: '—',
  explain:
    'Para continuar usando, instale a nova versão. O sistema prepara gravações pendentes, faz checkpoint no SQLite e salva backup de segurança antes de iniciar o instalador assinado.',
  install: 'Atualizar agora',
  retry: 'Tentar novamente',
  installing: 'Instalando atualização...',
  continueWithout: 'Continuar sem atualizar',
} as const;

const OVERLAY_NOTE_LINES = 4;

export function DesktopUpdateStartupOverlay() {
  const {
    desktopAutoUpdateConfigured,
    updateAvailable,
    desktopNativeUpdate: info,
    desktopUpdateConfirmed,
    desktopUpdateError,
    desktopInstallInProgress,
    desktopInstallFailed,
    desktopUpdateDeferred,
    installDesktopUpdateNow,
    continueWithoutUpdate,
  } = useUpdates();
  const shown = desktopAutoUpdateConfigured && updateAvailable && !!info?.available && desktopUpdateConfirmed && !desktopUpdateDeferred;
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!shown) return;
    buttonRef.current?.focus();
    // Nothing below may react to keys while the overlay holds the window.
    const swallow = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener('keydown', swallow, true);
    return () => window.removeEventListener('keydown', swallow, true);
  }, [shown, info?.version]);

  if (!shown || !info) return null;
  const notes = String(info.body ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l.length > 0)
    .slice(0, OVERLAY_NOTE_LINES);
  const label = desktopInstallInProgress ? OVERLAY_TEXTS.installing : desktopUpdateError ? OVERLAY_TEXTS.retry : OVERLAY_TEXTS.install;

  return (
    <div className="update-overlay" role="dialog" aria-modal="true" aria-labelledby="update-overlay-title">
      <div className="update-overlay-card">
        <p className="update-overlay-kicker">{OVERLAY_TEXTS.kicker}</p>
        <h2 id="update-overlay-title" className="update-overlay-title">
          {OVERLAY_TEXTS.title}
        </h2>
        <div className="update-overlay-versions">
          <div className="update-overlay-version">
            <span>{OVERLAY_TEXTS.current}</span>
            <strong data-testid="update-overlay-current">{info.currentVersion || OVERLAY_TEXTS.none}</strong>
          </div>
          <div className="update-overlay-version update-overlay-version--next">
            <span>{OVERLAY_TEXTS.next}</span>
            <strong data-testid="update-overlay-next">{info.version || OVERLAY_TEXTS.none}</strong>
          </div>
        </div>
        <p className="update-overlay-explain">{OVERLAY_TEXTS.explain}</p>
        {notes.length > 0 ? (
          <ul className="update-overlay-notes">
            {notes.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        ) : null}
        {desktopUpdateError ? (
          <div className="update-overlay-error" role="alert">
            {desktopUpdateError}
          </div>
        ) : null}
        <button
          ref={buttonRef}
          type="button"
          className="btn btn-primary update-overlay-button"
          disabled={desktopInstallInProgress}
          onClick={installDesktopUpdateNow}
        >
          {label}
        </button>
        {desktopInstallFailed && !desktopInstallInProgress ? (
          <button type="button" className="btn btn-secondary update-overlay-continue" onClick={continueWithoutUpdate}>
            {OVERLAY_TEXTS.continueWithout}
          </button>
        ) : null}
      </div>
    </div>
  );
}
