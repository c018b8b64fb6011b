// The greeting shown once per sign-in. Its "seen" mark is in session
// storage, so it comes back after every sign-in and every restart; when
// session storage is blocked the greeting shows (and closing still works).
import { useCallback, useEffect, useState } from 'react';
import type { Session } from '../access';
import { useCompany } from '../access/CompanyProvider';
import { WELCOME_PERIODS, companyDisplayName, welcomeDisplayName, welcomePeriodFor, welcomeStorageKey, type WelcomePeriod } from './layout-model';

const WELCOME_TEXTS = {
  close: 'Fechar mensagem de boas-vindas',
  body: 'Que seu atendimento hoje seja leve, produtivo e cheio de bons resultados. Trabalhe com foco, alegria e confiança: cada cliente é uma nova oportunidade de fazer bem feito.',
  blessing: 'Deus abençoe seu dia.',
  start: 'Começar atendimento',
} as const;

function wasSeen(key: string): boolean {
  try {
    return sessionStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

function markSeen(key: string): void {
  try {
    sessionStorage.setItem(key, '1');
  } catch {
    // A blocked session storage only means the greeting may come back.
  }
}

function Sky({ period }: { period: WelcomePeriod }) {
  if (period === 'morning') {
    return (
      <div className="welcome-after-login-weather welcome-after-login-weather--morning" aria-hidden="true">
        <span className="weather-cloud weather-cloud--back" />
        <span className="weather-cloud weather-cloud--front" />
      </div>
    );
  }
  if (period === 'afternoon') {
    return (
      <div className="welcome-after-login-weather welcome-after-login-weather--afternoon" aria-hidden="true">
        <span className="weather-sun">
          {['one', 'two', 'three', 'four'].map((n) => (
            <span key={n} className={`weather-ray weather-ray--${n}`} />
          ))}
        </span>
      </div>
    );
  }
  return (
    <div className="welcome-after-login-weather welcome-after-login-weather--night" aria-hidden="true">
      <span className="weather-moon" />
      {['one', 'two', 'three'].map((n) => (
        <span key={n} className={`weather-star weather-star--${n}`} />
      ))}
    </div>
  );
}

export function WelcomeAfterLoginModal({ session }: { session: Session | null }) {
  const { company } = useCompany();
  const key = session ? welcomeStorageKey(session) : null;
  const [open, setOpen] = useState(() => (key ? !wasSeen(key) : false));
  const [period] = useState(() => welcomePeriodFor(new Date().getHours()));

  useEffect(() => {
    setOpen(key ? !wasSeen(key) : false);
  }, [key]);

  const dismiss = useCallback(() => {
    if (key) markSeen(key);
    setOpen(false);
  }, [key]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') dismiss();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, dismiss]);

  if (!open || !session) return null;
  const { greeting, badge } = WELCOME_PERIODS[period];
  const name = welcomeDisplayName({
    companyName: companyDisplayName(company),
    storeName: session.storeName,
    username: session.username,
    email: session.email,
  });
  return (
    <div className="welcome-after-login-overlay" onClick={dismiss}>
      <div
        className={`welcome-after-login-box welcome-after-login-box--${period}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="welcome-title"
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" className="welcome-after-login-close" aria-label={WELCOME_TEXTS.close} onClick={dismiss}>
          ×
        </button>
        <span className="welcome-after-login-badge">{badge}</span>
        <Sky period={period} />
        <h2 id="welcome-title">
          {greeting}, {name}!
        </h2>
        <p>{WELCOME_TEXTS.body}</p>
        <p className="welcome-after-login-blessing">{WELCOME_TEXTS.blessing}</p>
        <button type="button" className="btn btn-primary welcome-after-login-action" onClick={dismiss} autoFocus>
          {WELCOME_TEXTS.start}
        </button>
      </div>
    </div>
  );
}
