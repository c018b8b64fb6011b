// The wide-window menu: the store's brand with the logo change, the visible
// sections and the footer. A plain click on another item is taken over so the
// page module starts loading in the same tick as the navigation.
//
// Easy to get wrong: the logo button is only marked disabled (aria-disabled)
// for non-admins, because their click must still explain itself with a toast;
// `saveCompany` checks the role again.
import { useRef, useState, type MouseEvent } from 'react';
import { NavLink, useLocation, useNavigate } from 'react-router';
import { shownCompanyName } from '../access/company';
import { useCompany } from '../access/CompanyProvider';
import { emitEvent } from '../events';
import { Icon, resolveIconName } from '../ui/Icon';
import { showToast } from '../ui/toast';
import { LOGO_ACCEPT, LOGO_TEXTS, companyDisplayName, logoInitials, pendingLabel, sidebarBadgeText, type CropSettings } from './layout-model';
import { COMPANY_LOGO_CHANGED_EVENT, loadLogoFile, renderCroppedLogo, saveCompanyLogo, LogoError, type LoadedLogo } from './logo';
import { LogoCropEditor } from './LogoCropEditor';
import type { MenuSection } from './menu';
import { prefetchRoute, prefetchRouteNow } from './prefetch';

const SIDEBAR_TEXTS = {
  brand: 'Console da loja',
  brandLink: 'Ir para o painel da loja',
  kicker: 'Console Loja',
  logoTitle: 'Clique para trocar o logo da empresa',
  logoLabel: 'Trocar logo da empresa',
  footer: 'Kestrova Offline',
} as const;

const SIDEBAR_CLICK_WARM_MS = 120;

interface SidebarAttention {
  count: number;
  tone: string;
  title: string;
}

export interface SidebarItemMark {
  text: string;
  label: string;
  title?: string;
}

interface SidebarProps {
  sections: MenuSection[];
  role: string | null | undefined;
  // Filled by the attention centre; absent until it lands.
  attentionFor?: (path: string) => SidebarAttention | null;
  // Marks of other owners per path (backup "!", update "●").
  itemMarks?: Readonly<Record<string, SidebarItemMark | undefined>>;
}

function isPlainPrimaryClick(e: MouseEvent): boolean {
  return !e.defaultPrevented && e.button === 0 && !e.metaKey && !e.altKey && !e.ctrlKey && !e.shiftKey;
}

export function Sidebar({ sections, role, attentionFor, itemMarks }: SidebarProps) {
  const { company, refresh } = useCompany();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const fileRef = useRef<HTMLInputElement>(null);
  const [logoFailed, setLogoFailed] = useState<string | null>(null);
  const [editing, setEditing] = useState<LoadedLogo | null>(null);
  const [applying, setApplying] = useState(false);
  const isAdmin = role === 'admin';
  const shownName = shownCompanyName(company);
  const logoUrl = company?.logo_url && company.logo_url !== logoFailed ? company.logo_url : null;

  const onLogoClick = () => {
    if (!isAdmin) {
      showToast(LOGO_TEXTS.adminOnly, 'warning');
      return;
    }
    fileRef.current?.click();
  };

  const onFileChosen = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const loaded = await loadLogoFile(file);
    if (!loaded.ok) {
      showToast(loaded.error, 'error');
      return;
    }
    setEditing(loaded.logo);
  };

  const apply = async (crop: CropSettings) => {
    if (!editing || applying) return;
    setApplying(true);
    try {
      const png = renderCroppedLogo(editing.image, crop);
      const saved = await saveCompanyLogo(company, shownName, png);
      if (!saved.ok) {
        showToast(saved.error, 'error');
        return;
      }
      setEditing(null);
      await refresh();
      emitEvent(COMPANY_LOGO_CHANGED_EVENT);
      showToast(LOGO_TEXTS.applied, 'success');
    } catch (err) {
      const message = err instanceof LogoError ? err.message : '';
      showToast(message || LOGO_TEXTS.applyFailed, 'error');
    } finally {
      setApplying(false);
    }
  };

  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <div className="sidebar-brand" aria-label={SIDEBAR_TEXTS.brand}>
          <button
            type="button"
            className="sidebar-brand-mark sidebar-brand-mark--clickable"
            title={SIDEBAR_TEXTS.logoTitle}
            aria-label={SIDEBAR_TEXTS.logoLabel}
            aria-disabled={!isAdmin || undefined}
            onClick={onLogoClick}
          >
            {logoUrl ? (
              <img src={logoUrl} alt="" className="sidebar-brand-logo" onError={() => setLogoFailed(logoUrl)} />
            ) : (
              <span className="sidebar-brand-fallback">{logoInitials(companyDisplayName(company))}</span>
            )}
          </button>
          <input
            ref={fileRef}
            type="file"
            accept={LOGO_ACCEPT}
            hidden
            className="sidebar-logo-input"
            onChange={(e) => void onFileChosen(e.currentTarget)}
          />
          <div className="sidebar-brand-copy">
            <NavLink to="/painel" className="sidebar-brand-copy-link" aria-label={SIDEBAR_TEXTS.brandLink}>
              <small className="sidebar-brand-kicker">{SIDEBAR_TEXTS.kicker}</small>
              <strong className="sidebar-brand-text" title={shownName}>
                {shownName}
              </strong>
            </NavLink>
          </div>
        </div>
      </div>
      <nav className="sidebar-nav">
        {sections.map((section) => (
          <div key={section.label} className="sidebar-group">
            <div className="sidebar-group-label">{section.label}</div>
            {section.items.map((item) => {
              const attention = attentionFor?.(item.path) ?? null;
              const mark = itemMarks?.[item.path];
              const classes = ['sidebar-item'];
              if (attention) classes.push('sidebar-item--attention', `sidebar-item--attention-${attention.tone}`);
              return (
                <NavLink
                  key={item.path}
                  to={item.path}
                  className={({ isActive }) => (isActive ? [...classes, 'active'] : classes).join(' ')}
                  title={attention?.title}
                  onPointerEnter={() => prefetchRoute(item.path, 'sidebar')}
                  onFocus={() => prefetchRoute(item.path, 'sidebar')}
                  onPointerDown={() => prefetchRoute(item.path, 'sidebar')}
                  onClick={(e) => {
                    if (!isPlainPrimaryClick(e) || item.path === pathname) return;
                    e.preventDefault();
                    void prefetchRouteNow(item.path, 'sidebar-click', SIDEBAR_CLICK_WARM_MS);
                    navigate(item.path);
                  }}
                >
                  <span className={`sidebar-icon c-${item.color}`}>
                    <Icon name={resolveIconName(item.icon)} size={18} />
                  </span>
                  <span className="sidebar-label">{item.label}</span>
                  {attention && attention.count > 0 ? (
                    <span className="sidebar-attention-badge" aria-label={pendingLabel(attention.count)}>
                      {sidebarBadgeText(attention.count)}
                    </span>
                  ) : !attention && mark ? (
                    <span className="sidebar-attention-badge" aria-label={mark.label} title={mark.title ?? mark.label}>
                      {mark.text}
                    </span>
                  ) : null}
                </NavLink>
              );
            })}
          </div>
        ))}
      </nav>
      <div className="sidebar-footer">{SIDEBAR_TEXTS.footer}</div>
      {editing ? <LogoCropEditor logo={editing} applying={applying} onCancel={() => setEditing(null)} onApply={(c) => void apply(c)} /> : null}
    </aside>
  );
}
