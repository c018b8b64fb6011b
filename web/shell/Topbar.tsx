// The top bar: menu button on narrow windows, brand, shortcut tabs and page
// context on wide ones, the quick buttons of the attention centre, the clock
// and the account menu. It publishes its height as --topbar-height, which the
// drawer and sticky toolbars sit under.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router';
import { getCurrentUser } from '../access';
import { Icon } from '../ui/Icon';
import { BRAND_INITIALS, avatarInitials, clockDate, clockTime, pageContextFor, type WidthClass } from './layout-model';
import { ProfileDropdown } from './ProfileDropdown';
import { useNow } from './useNow';

const TOPBAR_TEXTS = {
  openMenu: 'Abrir menu',
  brandLink: 'Ir para o painel',
  brandTitle: 'KESTROVA PDV',
  brandSubtitle: 'Sistema de Gestão Comercial',
  shortcuts: 'Atalhos do sistema',
  dashboardTab: 'PAINEL',
  offlineTab: 'OFFLINE',
  context: 'Contexto da tela',
  quick: 'Alertas, notificações e ajuda rápida',
  clock: 'Horário e data do sistema',
  avatarTitle: 'Conta, sessão e sair',
  avatarLabel: 'Abrir menu da conta',
} as const;

const BRAND_IMAGE = '/icons/icon-192.png';
const TOPBAR_DEFAULT_HEIGHT = 56;
const SCROLLED_AFTER_PX = 6;

function publishHeight(el: HTMLElement | null): void {
  const h = el ? Math.round(el.getBoundingClientRect().height) : 0;
  document.documentElement.style.setProperty('--topbar-height', `${h > 0 ? h : TOPBAR_DEFAULT_HEIGHT}px`);
}

interface TopbarProps {
  onMenuToggle: () => void;
  widthClass?: WidthClass;
  // The attention centre's quick buttons and their panel; absent until it lands.
  quickButtons?: ReactNode;
  // Called when the account menu opens, so an open panel can close.
  onProfileOpen?: () => void;
}

export function Topbar({ onMenuToggle, widthClass = 'desktop', quickButtons, onProfileOpen }: TopbarProps) {
  const { pathname } = useLocation();
  const ref = useRef<HTMLElement>(null);
  const avatarRef = useRef<HTMLButtonElement>(null);
  const [brandFailed, setBrandFailed] = useState(false);
  const [profileOpen, setProfileOpen] = useState(false);
  const [scrolled, setScrolled] = useState(false);
  const now = useNow();
  const context = pageContextFor(pathname);
  const user = getCurrentUser();
  const desktop = widthClass === 'desktop';

  useEffect(() => {
    let frame = requestAnimationFrame(() => publishHeight(ref.current));
    const again = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => publishHeight(ref.current));
    };
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(again) : null;
    if (observer && ref.current) observer.observe(ref.current);
    window.addEventListener('resize', again);
    const onScroll = () => setScrolled(window.scrollY > SCROLLED_AFTER_PX);
    window.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener('resize', again);
      window.removeEventListener('scroll', onScroll);
    };
  }, []);

  const closeProfile = useCallback(() => setProfileOpen(false), []);

  return (
    <header ref={ref} className={`topbar topbar-saas topbar-compact-offline${scrolled ? ' scrolled' : ''}`}>
      <div className="topbar-left topbar-left-saas">
        {!desktop ? (
          <button type="button" className="menu-toggle" aria-label={TOPBAR_TEXTS.openMenu} onClick={onMenuToggle}>
            ☰
          </button>
        ) : null}
        <Link to="/painel" className="topbar-brand topbar-home-button" aria-label={TOPBAR_TEXTS.brandLink}>
          <span className="logo-mark">
            {brandFailed ? (
              <span className="logo-fallback">{BRAND_INITIALS}</span>
            ) : (
              <img src={BRAND_IMAGE} alt="" className="logo-image" onError={() => setBrandFailed(true)} />
            )}
          </span>
          <span className="topbar-brand-copy">
            <strong>{TOPBAR_TEXTS.brandTitle}</strong>
            <small>{TOPBAR_TEXTS.brandSubtitle}</small>
          </span>
        </Link>
        {desktop ? (
          <>
            <nav className="topbar-mode-tabs" aria-label={TOPBAR_TEXTS.shortcuts}>
              <Link to="/painel" className="topbar-mode-tab topbar-mode-tab--active">
                <Icon name="dashboard" size={16} /> {TOPBAR_TEXTS.dashboardTab}
              </Link>
              <span className="topbar-mode-tab">
                <Icon name="backup" size={16} /> {TOPBAR_TEXTS.offlineTab}
              </span>
            </nav>
            <div className="topbar-page-context" aria-label={TOPBAR_TEXTS.context}>
              <span className="topbar-page-row">
                <span className="topbar-context-icon">
                  <Icon name="settings" size={14} />
                </span>
                <span className="topbar-page-chip">{context.hint}</span>
              </span>
              <span className="topbar-page-hint" title={context.section}>
                {context.section}
              </span>
            </div>
          </>
        ) : null}
      </div>
      <div className="topbar-right topbar-right-saas topbar-right-compact">
        {quickButtons ? (
          <div className="topbar-action-cluster" aria-label={TOPBAR_TEXTS.quick}>
            {quickButtons}
          </div>
        ) : null}
        <div className="topbar-clock topbar-clock--compact" title={TOPBAR_TEXTS.clock} aria-label={TOPBAR_TEXTS.clock}>
          <strong className="clock-time">{clockTime(now)}</strong>
          <small className="clock-date">{clockDate(now)}</small>
        </div>
        <div className="profile-wrapper">
          <button
            ref={avatarRef}
            type="button"
            className="avatar-button"
            title={TOPBAR_TEXTS.avatarTitle}
            aria-label={TOPBAR_TEXTS.avatarLabel}
            aria-expanded={profileOpen}
            onClick={() => {
              const next = !profileOpen;
              setProfileOpen(next);
              if (next) onProfileOpen?.();
            }}
          >
            <span className="avatar-initials">{avatarInitials(user?.nome, user?.email)}</span>
          </button>
          <ProfileDropdown isOpen={profileOpen} onClose={closeProfile} anchorRef={avatarRef} />
        </div>
      </div>
    </header>
  );
}
