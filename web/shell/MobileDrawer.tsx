// The menu of narrow windows: an overlay under the top bar and a panel with
// the same visible sections as the sidebar.
import { NavLink, useLocation } from 'react-router';
import { Icon3D } from '../ui/Icon';
import type { MenuSection } from './menu';

export const DRAWER_TEXTS = { title: 'Menu', close: 'Fechar' } as const;

export interface MobileDrawerProps {
  onClose: () => void;
  sections: MenuSection[];
  // Marks of other owners (the update dot) per path; absent until they land.
  itemMarks?: Readonly<Record<string, { text: string; label: string } | undefined>>;
}

export function MobileDrawer({ onClose, sections, itemMarks }: MobileDrawerProps) {
  const { pathname } = useLocation();
  return (
    <>
      <div className="mobile-drawer-overlay" onClick={onClose} aria-hidden="true" />
      <aside className="mobile-drawer" aria-label={DRAWER_TEXTS.title}>
        <div className="mobile-drawer__header">
          <h2>{DRAWER_TEXTS.title}</h2>
          <button type="button" className="mobile-drawer__close" aria-label={DRAWER_TEXTS.close} onClick={onClose}>
            ×
          </button>
        </div>
        <nav className="mobile-drawer__nav">
          {sections.map((section, index) => (
            <div key={section.label} className="mobile-drawer__section">
              {index > 0 ? <hr className="mobile-drawer__divider" /> : null}
              <div className="mobile-drawer__section-label">{section.label}</div>
              {section.items.map((item) => {
                const active = pathname === item.path || pathname.startsWith(`${item.path}/`);
                const mark = itemMarks?.[item.path];
                return (
                  <NavLink key={item.path} to={item.path} className={active ? 'mobile-drawer__item active' : 'mobile-drawer__item'} onClick={onClose}>
                    <Icon3D icon={item.icon} color={item.color} size="sm" className={active ? 'icon-3d-accent' : undefined} />
                    <span>{item.label}</span>
                    {mark ? (
                      <span className="mobile-drawer__mark" aria-label={mark.label} title={mark.label}>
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

export default MobileDrawer;
