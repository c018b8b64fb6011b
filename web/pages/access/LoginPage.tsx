// The login page (/login, outside the signed-in area). Thin: the rules live
// in web/access. It composes `useLoginForm` (the fields, the submit and the
// start-up animation) shown by `LoginForm`; at the very first start it asks
// for the principal account's password instead (`FirstStartForm`).
//
// Easy to get wrong:
// - the form's state lives here, not in `LoginForm`: after the first start
//   the principal account is offered in the form that follows;
// - a store the start could not read (a full or closed disk) shows why and
//   what to do, never the first-access form.
import { useEffect, useState } from 'react';
import { hasPrincipalAccount, localUsersSettled } from '../../access';
import { storageGet } from '../../access/storage';
import { forgetStoreLost, STORAGE_START_TEXTS, storageStartFault, type StorageFault } from '../../data';
import { markSinceStart } from '../../diagnostics';
import { APP_BASE_VERSION } from '../../updates';
import { THEME_KEY } from '../../ui/theme';
import { FirstStartForm } from './FirstStartForm';
import { LoginForm } from './LoginForm';
import { LOGIN_PAGE_TEXTS, PRINCIPAL_LOGIN } from './login-texts';
import { useLoginForm } from './useLoginForm';

function applyStoredTheme(): void {
  try {
    const theme = storageGet(THEME_KEY) === 'light' ? 'light' : 'dark';
    document.documentElement.setAttribute('data-theme', theme);
  } catch {
    // the start document already set dark
  }
}

export function LoginPage() {
  const form = useLoginForm();
  // A store that could not be read at start is never a first start.
  const [startFault, setStartFault] = useState<StorageFault | null>(storageStartFault);
  const [firstStart, setFirstStart] = useState(() => {
    try {
      return storageStartFault() === null && !hasPrincipalAccount();
    } catch {
      return false;
    }
  });

  useEffect(() => {
    applyStoredTheme();
    let second = 0;
    const first = requestAnimationFrame(() => {
      markSinceStart('login_visible');
      second = requestAnimationFrame(() => markSinceStart('login_interactive'));
    });
    return () => {
      cancelAnimationFrame(first);
      if (second) cancelAnimationFrame(second);
    };
  }, []);

  // At start the page shows before the users are loaded; the form follows them.
  useEffect(() => {
    let live = true;
    localUsersSettled()
      .then(() => {
        if (!live) return;
        const fault = storageStartFault();
        setStartFault(fault);
        setFirstStart(fault === null && !hasPrincipalAccount());
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  // The shop read that its data vanished and starts over (to restore a backup).
  const startAnew = async () => {
    try {
      await forgetStoreLost();
    } catch {
      return; // the note stays: the next start says it again
    }
    setStartFault(null);
    setFirstStart(!hasPrincipalAccount());
  };

  return (
    <div className="login-page">
      <div className="login-titlebar">
        <img className="login-titlebar__icon" src="/icons/favicon-32.png" alt="" width={16} height={16} />
        <span>{LOGIN_PAGE_TEXTS.windowTitle}</span>
      </div>
      <div className="login-main">
        <section className="login-brand">
          <span className="login-brand__kicker">{LOGIN_PAGE_TEXTS.kicker}</span>
          <img className="login-brand__icon" src="/icons/icon-192.png" alt="" width={72} height={72} />
          <h1 className="login-brand__title">{LOGIN_PAGE_TEXTS.brandTitle}</h1>
          <p className="login-brand__subtitle">{LOGIN_PAGE_TEXTS.brandSubtitle}</p>
          <p className="login-brand__text">{LOGIN_PAGE_TEXTS.brandText}</p>
        </section>
        <section className="login-card">
          {startFault ? (
            <div className="login-form">
              <h2 className="login-card__title">{STORAGE_START_TEXTS.title}</h2>
              <div className="login-alert" role="alert">
                {STORAGE_START_TEXTS[startFault]}
              </div>
              {startFault === 'gone' && (
                <button type="button" className="btn btn-secondary" onClick={() => void startAnew()}>
                  {STORAGE_START_TEXTS.startAnew}
                </button>
              )}
            </div>
          ) : firstStart ? (
            <FirstStartForm
              onDone={() => {
                setFirstStart(false);
                form.offerPrincipal(PRINCIPAL_LOGIN);
              }}
            />
          ) : (
            <LoginForm form={form} />
          )}
        </section>
      </div>
      <footer className="login-statusbar">
        <span>
          {LOGIN_PAGE_TEXTS.version} <strong>{APP_BASE_VERSION}</strong>
        </span>
        <span>
          {LOGIN_PAGE_TEXTS.environment} <strong>{LOGIN_PAGE_TEXTS.production}</strong>
        </span>
      </footer>
    </div>
  );
}
