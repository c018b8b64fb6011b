// The menu of narrow windows: an overlay under the top bar and a panel with
// the same visible sections as the sidebar.
import { NavLink, useLocation } from 'react-router';
import { Icon3D } from '../ui/Icon';
import type { MenuSection } from './menu';

const DRAWER_TEXTS = { title: 'Menu', close: 'Fechar' } as const;

interface MobileDrawerProps {
  onClose: () => void;
  sections: MenuSection[];
  // Marks of other owners (the update dot) per path; absent until they land.
  itemMarks?: Readonly<Record<string, { text: string; label: string } | undefined>>;
}

export function MobileDrawer({ onClose, sections, itemMarks }: MobileDrawerProps) {
  const { pathname } = useLocation();
  return (
    <>
      <div className="drawer-overlay" onClick={onClose} aria-hidden="true" />
      <aside className="drawer-menu" aria-label={DRAWER_TEXTS.title}>
        <div className="drawer-header">
          <h2>{DRAWER_TEXTS.title}</h2>
          <button type="button" className="drawer-close" aria-label={DRAWER_TEXTS.close} onClick={onClose}>
            ×
          </button>
        </div>
        <nav className="drawer-nav">
          {sections.map((section, index) => (
            <div key={section.label} className="drawer-group">
              {index > 0 ? <hr className="drawer-divider" /> : null}
              <div className="drawer-group-label">{section.label}</div>
              {section.items.map((item) => {
                const active = pathname === item.path || pathname.startsWith(`${item.path}/`);
                const mark = itemMarks?.[item.path];
                return (
                  <NavLink key={item.path} to={item.path} className={active ? 'drawer-item active' : 'drawer-item'} onClick={onClose}>
                    <Icon3D icon={item.icon} color={item.color} size="sm" className={active ? 'is-accent' : undefined} />
                    <span className="drawer-label">{item.label}</span>
                    {mark ? (
                      <span className="drawer-badge" aria-label={mark.label} title={mark.label}>
                        {mark.text}
                      </span>
                    ) : null}
                  </NavLink>
                );
              })}
            </div>
          ))}
        </nav>
      </aside>
    </>
  );
}
