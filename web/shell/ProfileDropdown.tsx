// The account menu under the avatar: who is signed in, settings, interface
// sounds and the logout.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { Link, useNavigate } from 'react-router';
import { getCurrentUser, useAuth, type UserProfileView } from '../access';
import { EVENTS } from '../events';
import { Icon } from '../ui/Icon';
import { areSoundsEnabled, playSound, setSoundsEnabled } from '../ui/sounds';

const PROFILE_TEXTS = {
  fallbackName: 'Usuário',
  roleAdmin: '👑 Administrador',
  roleAtendente: '💼 Atendente',
  roleOther: '🔧 Técnico',
  settings: 'Configurações',
  sounds: 'Sons do sistema',
  soundsOn: 'Ligado',
  soundsOff: 'Desligado',
  testSound: 'Testar som',
  logoutTitle: 'Sair',
  logoutLabel: 'Sair do sistema',
  logoutHint: 'Sair do sistema e voltar para o login',
} as const;

const LOGIN_PATH = '/login';

function roleLine(role: string | null | undefined): string {
  if (role === 'admin') return PROFILE_TEXTS.roleAdmin;
  if (role === 'atendente') return PROFILE_TEXTS.roleAtendente;
  return PROFILE_TEXTS.roleOther;
}

interface ProfileDropdownProps {
  isOpen: boolean;
  onClose: () => void;
  // Presses inside this element (the avatar button) are not "outside".
  anchorRef?: RefObject<HTMLElement | null>;
}

export function ProfileDropdown({ isOpen, onClose, anchorRef }: ProfileDropdownProps) {
  const { signOut } = useAuth();
  const navigate = useNavigate();
  const ref = useRef<HTMLDivElement>(null);
  const [user, setUser] = useState<UserProfileView | null>(null);
  const [soundsOn, setSoundsOn] = useState(areSoundsEnabled);

  useEffect(() => {
    if (isOpen) setUser(getCurrentUser());
  }, [isOpen]);

  useEffect(() => {
    const sync = () => setSoundsOn(areSoundsEnabled());
    window.addEventListener(EVENTS.UI_SOUNDS_CHANGED, sync);
    return () => window.removeEventListener(EVENTS.UI_SOUNDS_CHANGED, sync);
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (t && (ref.current?.contains(t) || anchorRef?.current?.contains(t))) return;
      onClose();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [isOpen, onClose, anchorRef]);

  if (!isOpen) return null;
  return (
    <div ref={ref} className="profile-dropdown" role="menu">
      <div className="profile-header">
        <div className="profile-info">
          <strong className="profile-name">{user?.nome || PROFILE_TEXTS.fallbackName}</strong>
          <span className="profile-role">{roleLine(user?.role)}</span>
          {user?.email ? <span className="profile-email">{user.email}</span> : null}
        </div>
      </div>
      <div className="profile-menu">
        <Link to="/configuracoes" role="menuitem" className="profile-menu-item" onClick={onClose}>
          <span className="menu-icon" aria-hidden="true">
            ⚙️
          </span>{' '}
          {PROFILE_TEXTS.settings}
        </Link>
        <button
          type="button"
          role="menuitemcheckbox"
          aria-checked={soundsOn}
          className="profile-menu-item profile-sound-toggle"
          onClick={() => {
            const next = !soundsOn;
            setSoundsEnabled(next);
            setSoundsOn(next);
            if (next) playSound('success');
          }}
        >
          <span className="menu-icon" aria-hidden="true">
            ♪
          </span>
          <span className="profile-sound-toggle__text">{PROFILE_TEXTS.sounds}</span>
          <span className={soundsOn ? 'profile-sound-toggle__badge on' : 'profile-sound-toggle__badge'}>
            {soundsOn ? PROFILE_TEXTS.soundsOn : PROFILE_TEXTS.soundsOff}
          </span>
        </button>
        <button
          type="button"
          role="menuitem"
          className="profile-menu-item profile-sound-test"
          onClick={() => {
            setSoundsEnabled(true);
            setSoundsOn(true);
            playSound('success');
          }}
        >
          <span className="menu-icon" aria-hidden="true">
            ▶
          </span>{' '}
          {PROFILE_TEXTS.testSound}
        </button>
        <hr className="profile-divider" />
        <button
          type="button"
          role="menuitem"
          className="profile-menu-item profile-logout"
          title={PROFILE_TEXTS.logoutTitle}
          aria-label={PROFILE_TEXTS.logoutLabel}
          onClick={() => {
            signOut();
            onClose();
            // Replaced, not pushed: Back must not return into the signed-in area.
            navigate(LOGIN_PATH, { replace: true });
          }}
        >
          <Icon name="undo" size={18} />
          <span className="profile-logout-copy">
            <strong>{PROFILE_TEXTS.logoutTitle}</strong>
            <small>{PROFILE_TEXTS.logoutHint}</small>
          </span>
        </button>
      </div>
    </div>
  );
}
