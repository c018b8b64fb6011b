// The route rights of the editable roles: which menu areas each may open,
// within its row of the role table. Saving is asked of the access service,
// which refuses it in this local system; the rights in force stay those of
// the role table.
import { useCallback, useState } from 'react';
import { ROLE_ROUTES, loadStoreRouteOverrides, saveStoreRouteOverrides, type Session } from '../../access';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { EDITABLE_ROLES, USUARIOS_TEXTS, roleLabel, type EditableRole } from './usuarios-texts';

/** A section of the menu as the page table lists it; given by the route, so the page never imports the table. */
export interface MenuArea {
  label: string;
  items: readonly { path: string; label: string }[];
}

type Rights = Record<EditableRole, string[]>;

const roleRow = (role: EditableRole): string[] => [...ROLE_ROUTES[role]];
const defaultRights = (): Rights => ({ atendente: roleRow('atendente'), tecnico: roleRow('tecnico') });

export function RouteRightsCard({ session, menuSections }: { session: Session | null; menuSections: readonly MenuArea[] }) {
  const storeId = session?.storeId?.trim() ?? '';
  const [editable, setEditable] = useState<Rights>(defaultRights);
  const [editorRole, setEditorRole] = useState<EditableRole>('atendente');
  const [loadingRoutes, setLoadingRoutes] = useState(true);
  const [savingRoutes, setSavingRoutes] = useState(false);

  const readRights = useCallback(async () => {
    setLoadingRoutes(true);
    return storeId ? ((await loadStoreRouteOverrides(storeId)) as Partial<Rights> | null) : null;
  }, [storeId]);
  const loadRoutes = useLatestLoad(
    readRights,
    (overrides, error) => {
      setEditable(
        error ? defaultRights() : { atendente: overrides?.atendente ?? roleRow('atendente'), tecnico: overrides?.tecnico ?? roleRow('tecnico') },
      );
      setLoadingRoutes(false);
    },
    [],
    { storage: false, visibility: false },
  );

  const row = ROLE_ROUTES[editorRole];
  const selected = editable[editorRole];
  const grid = menuSections.map((s) => ({ label: s.label, items: s.items.filter((i) => row.includes(i.path)) })).filter((s) => s.items.length > 0);
  const togglePath = (path: string) => {
    if (!row.includes(path)) return;
    setEditable((e) => {
      const list = e[editorRole];
      return { ...e, [editorRole]: list.includes(path) ? list.filter((p) => p !== path) : [...list, path] };
    });
  };

  const onSaveRoutes = async () => {
    if (savingRoutes || loadingRoutes) return;
    if (!storeId) return showToast(USUARIOS_TEXTS.noStore, 'error');
    setSavingRoutes(true);
    try {
      const result = (await saveStoreRouteOverrides(storeId, {
        atendente: editable.atendente.filter((p) => ROLE_ROUTES.atendente.includes(p)),
        tecnico: editable.tecnico.filter((p) => ROLE_ROUTES.tecnico.includes(p)),
      })) as { ok: boolean; error?: string };
      if (!result.ok) {
        showToast(result.error || USUARIOS_TEXTS.noStore, 'error');
        return;
      }
      showToast(USUARIOS_TEXTS.routesSaved, 'success');
      await loadRoutes();
    } finally {
      setSavingRoutes(false);
    }
  };

  return (
    <section className="usuarios-card usuarios-rights" aria-label={USUARIOS_TEXTS.rightsTitle}>
      <div className="usuarios-card__head">
        <div>
          <h2>{USUARIOS_TEXTS.rightsTitle}</h2>
          <p className="usuarios-muted">{USUARIOS_TEXTS.rightsText}</p>
        </div>
        <div className="usuarios-badges">
          <span className="usuarios-badge usuarios-badge--warning">{USUARIOS_TEXTS.rightsAdminBadge}</span>
          <span className="usuarios-badge">{session?.storeName || USUARIOS_TEXTS.rightsStoreFallback}</span>
        </div>
      </div>
      <div className="usuarios-mode-grid">
        <div className="usuarios-subcard">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.adminCardKicker}</small>
          <h3>{USUARIOS_TEXTS.adminCardTitle}</h3>
          <p>{USUARIOS_TEXTS.adminCardText}</p>
        </div>
        <div className="usuarios-subcard">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.realCardKicker}</small>
          <h3>{USUARIOS_TEXTS.realCardTitle}</h3>
          <p>{USUARIOS_TEXTS.realCardText}</p>
        </div>
      </div>
      {loadingRoutes ? (
        <p className="usuarios-muted">{USUARIOS_TEXTS.routesLoading}</p>
      ) : (
        <div className="usuarios-editor">
          <div className="usuarios-chips" role="tablist">
            {EDITABLE_ROLES.map((r) => (
              <button
                key={r}
                type="button"
                role="tab"
                aria-selected={editorRole === r}
                className={editorRole === r ? 'usuarios-chip active' : 'usuarios-chip'}
                onClick={() => setEditorRole(r)}
              >
                <strong>{roleLabel(r)}</strong>
                <small>{r === 'atendente' ? USUARIOS_TEXTS.chipAtendente : USUARIOS_TEXTS.chipTecnico}</small>
              </button>
            ))}
            <span className="usuarios-areas" data-testid="areas-count">
              {USUARIOS_TEXTS.areas(selected.length)}
            </span>
          </div>
          <div className="usuarios-grid">
            {grid.map((section) => (
              <div key={section.label} className="usuarios-grid__section">
                <div className="usuarios-grid__head">
                  <strong>{section.label}</strong>
                  <span>
                    {section.items.filter((i) => selected.includes(i.path)).length}/{section.items.length}
                  </span>
                </div>
                {section.items.map((item) => (
                  <label key={item.path} className="usuarios-grid__item">
                    <input type="checkbox" checked={selected.includes(item.path)} onChange={() => togglePath(item.path)} />
                    <span>{item.label}</span>
                    <code>{item.path}</code>
                  </label>
                ))}
              </div>
            ))}
          </div>
          <div className="usuarios-editor__actions">
            <button type="button" className="btn btn-secondary" onClick={() => setEditable((e) => ({ ...e, [editorRole]: [...row] }))}>
              {USUARIOS_TEXTS.markAll}
            </button>
            <button type="button" className="btn btn-secondary" onClick={() => setEditable((e) => ({ ...e, [editorRole]: [] }))}>
              {USUARIOS_TEXTS.clearAll}
            </button>
            <button type="button" className="btn btn-primary" disabled={savingRoutes || loadingRoutes} onClick={() => void onSaveRoutes()}>
              {savingRoutes ? USUARIOS_TEXTS.savingRoutes : USUARIOS_TEXTS.saveRoutes}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
