// The narrow-window navigation. Not filtered by role on purpose: the route
// guard answers a refused path by sending the user to the dashboard.
import { NavLink } from 'react-router';
import { Icon } from '../ui/Icon';

const BOTTOM_NAV_ITEMS = [
  { path: '/painel', label: 'Painel', icon: 'dashboard', title: undefined },
  { path: '/vendas', label: 'Vendas', icon: 'shopping', title: undefined },
  { path: '/ordens', label: 'OS', icon: 'wrench', title: 'Ordens de serviço' },
  { path: '/financeiro', label: 'Financeiro', icon: 'banknote', title: undefined },
] as const;

const BOTTOM_NAV_MORE = { label: 'Mais', ariaLabel: 'Mais opções' } as const;

export function BottomNav({ onOpenMenu }: { onOpenMenu: () => void }) {
  return (
    <nav className="bottom-nav">
      {BOTTOM_NAV_ITEMS.map((i) => (
        <NavLink
          key={i.path}
          to={i.path}
          className={({ isActive }) => (isActive ? 'bottom-nav-item active' : 'bottom-nav-item')}
          title={i.title}
          aria-label={i.title}
        >
          <span className="icon">
            <Icon name={i.icon} size={20} />
          </span>
          <span className="label">{i.label}</span>
        </NavLink>
      ))}
      <button type="button" className="bottom-nav-item bottom-nav-more" aria-label={BOTTOM_NAV_MORE.ariaLabel} onClick={onOpenMenu}>
        <span className="icon">
          <Icon name="more" size={20} />
        </span>
        <span className="label">{BOTTOM_NAV_MORE.label}</span>
      </button>
    </nav>
  );
}
