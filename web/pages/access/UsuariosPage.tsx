// /usuarios: the local users of the signed-in scope, their roles, status and
// passwords, and the route rights of the roles. The rules live in the access
// services; this page only asks and shows their answers.
//
// Easy to get wrong: the page's own checks word their toasts differently from
// the services ("Informe um e-mail válido." here, the service's unaccented
// text when it refuses); the route editor's count includes /autoajuda, which
// has no menu item; saving route rights is refused in this local system, and
// the rights in force stay those of the role table.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import {
  RouteGuard,
  ROLE_ROUTES,
  createUser,
  getCurrentSession,
  listUsers,
  loadStoreRouteOverrides,
  resetUserPassword,
  saveStoreRouteOverrides,
  toggleUserActive,
  updateUserRole,
  type PublicLocalUser,
  type Session,
} from '../../access';
import { MENU_SECTIONS, menuLabelFor } from '../page-table';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';

export const ROLE_LABELS: Readonly<Record<string, string>> = { admin: 'Admin', atendente: 'Atendente', tecnico: 'Técnico' };
export const roleLabel = (role: string) => ROLE_LABELS[role] ?? role;
const ROLES = ['admin', 'atendente', 'tecnico'] as const;
type EditableRole = 'atendente' | 'tecnico';
const EDITABLE_ROLES: readonly EditableRole[] = ['atendente', 'tecnico'];
const MIN_PASSWORD = 6;

export const ROLE_HELP: Readonly<Record<string, { title: string; description: string; tone: 'warning' | 'success' | 'info' }>> = {
  admin: { title: 'Acesso total da loja', description: 'Gerencia usuários, configurações e toda a operação da loja.', tone: 'warning' },
  atendente: {
    title: 'Atendimento e vendas',
    description: 'Ideal para balcão, clientes, vendas e rotinas do dia a dia da loja.',
    tone: 'success',
  },
  tecnico: {
    title: 'Assistência técnica',
    description: 'Ideal para ordens de serviço e funções técnicas liberadas pelo admin.',
    tone: 'info',
  },
};

export const USUARIOS_TEXTS = {
  loadFailed: 'Não foi possível carregar os usuários.',
  invalidEmail: 'Informe um e-mail válido.',
  shortPassword: 'A senha precisa ter pelo menos 6 caracteres.',
  createFailed: 'Não foi possível criar o usuário.',
  created: 'Usuário local criado com sucesso.',
  roleFailed: 'Não foi possível alterar o perfil.',
  roleChanged: 'Perfil atualizado.',
  statusFailed: 'Não foi possível alterar o status.',
  deactivated: 'Usuário desativado.',
  reactivated: 'Usuário reativado.',
  shortNewPassword: 'A nova senha precisa ter pelo menos 6 caracteres.',
  resetFailed: 'Não foi possível redefinir a senha.',
  resetDone: 'Senha redefinida com sucesso.',
  noStore: 'Não foi possível identificar a loja atual.',
  routesSaved: 'Permissões da loja atualizadas com sucesso.',
  kicker: 'Modo local/offline',
  titlePrincipal: 'Contas do sistema',
  title: 'Usuários da loja',
  subtitle: 'Gerencie usuários locais, perfis e permissões deste computador sem depender da internet.',
  currentTitle: 'Conta atual',
  currentHint: 'Esta é a sessão que está controlando este painel.',
  email: 'E-mail',
  profile: 'Perfil',
  scope: 'Escopo',
  superAdmin: 'SuperAdmin',
  principalScope: 'Conta principal do sistema',
  modeKicker: 'Modo ativo',
  modeTitle: 'Local/offline',
  modeText:
    'Os usuários e permissões desta loja são gerenciados neste computador. Login, senha local e regras de acesso continuam funcionando sem internet.',
  protectionKicker: 'Proteção',
  protectionTitle: 'Admin local protegido',
  protectionText: 'A conta principal não pode ser desativada nesta tela e usuários comuns não alteram permissões críticas.',
  securityTitle: 'Segurança offline aplicada',
  securityText: 'As permissões não são apenas visuais: menu, rotas e ações perigosas usam regras locais.',
  securityBadge: 'Offline seguro',
  routesNoteTitle: 'Rotas protegidas',
  routesNoteText: 'Financeiro, backup, usuários e configurações ficam restritos a administradores.',
  actionsNoteTitle: 'Ações sensíveis',
  actionsNoteText: 'Excluir registros, cancelar vendas e alterar segurança passam por permissões no código.',
  adminNoteTitle: 'Admin preservado',
  adminNoteText: 'O último administrador local não deve ser removido, rebaixado ou desativado acidentalmente.',
  rightsTitle: 'Permissões por função',
  rightsText: 'Admin tem acesso total. Aqui você define o que atendente e técnico podem acessar na loja.',
  rightsAdminBadge: 'Admin sem restrição',
  rightsStoreFallback: 'Loja atual',
  adminCardKicker: 'Admin',
  adminCardTitle: 'Acesso total da loja',
  adminCardText: 'Gerencia usuários, configurações e toda a operação da loja, sem limites por função.',
  realCardKicker: 'Permissão real',
  realCardTitle: 'Menu, rota e ações sensíveis',
  realCardText: 'As opções abaixo afetam menu e navegação; ações críticas continuam protegidas por regras de admin no código.',
  routesLoading: 'Carregando permissões da loja...',
  chipAtendente: 'Atendimento, vendas e operação de balcão.',
  chipTecnico: 'Assistência técnica e rotinas operacionais da bancada.',
  areas: (n: number) => `${n} área(s) liberada(s)`,
  markAll: 'Marcar tudo',
  clearAll: 'Limpar tudo',
  saveRoutes: 'Salvar permissões',
  savingRoutes: 'Salvando...',
  newTitle: 'Novo usuário local',
  newHintPrincipal: 'O novo usuário será criado localmente para a loja atual deste computador.',
  newHint: 'Crie usuários que operam somente dentro da sua loja.',
  emailPlaceholder: 'usuario@loja.com',
  initialPassword: 'Senha inicial',
  passwordPlaceholder: 'Mínimo de 6 caracteres',
  adminExtra: 'Use este perfil apenas para quem realmente vai administrar a loja.',
  create: 'Criar usuário',
  creating: 'Criando...',
  listTitle: 'Usuários locais cadastrados',
  listHintPrincipal: 'Visão local do escopo atual liberada para a conta principal.',
  listHint: 'Lista de usuários da loja atual.',
  listLoading: 'Carregando usuários...',
  listEmpty: 'Nenhum usuário local cadastrado neste escopo.',
  active: 'Ativo',
  inactive: 'Desativado',
  currentSession: 'Sessão atual',
  localScope: 'Escopo local',
  storeScope: (id: string) => `Loja ${id}`,
  principalNote: 'A conta principal do sistema fica protegida e não pode ser desativada ou rebaixada nesta tela.',
  newPassword: 'Nova senha',
  resetPassword: 'Redefinir senha',
  status: 'Status',
  deactivate: 'Desativar',
  reactivate: 'Reativar',
  pagerMany: 'usuários locais',
} as const;

export function userScopeText(user: Pick<PublicLocalUser, 'isSuperAdmin' | 'storeId' | 'storeName'>): string {
  if (user.isSuperAdmin === true) return USUARIOS_TEXTS.principalScope;
  if (user.storeName && user.storeId) return `${user.storeName} • ${user.storeId}`;
  if (user.storeId) return USUARIOS_TEXTS.storeScope(user.storeId);
  return USUARIOS_TEXTS.localScope;
}

function sessionScopeText(session: Session): string {
  if (session.isSuperAdmin === true) return USUARIOS_TEXTS.principalScope;
  return session.storeName ? `${session.storeName} • ${session.storeId}` : session.storeId;
}

const roleRow = (role: EditableRole): string[] => [...ROLE_ROUTES[role]];
const defaultEditable = (): Record<EditableRole, string[]> => ({ atendente: roleRow('atendente'), tecnico: roleRow('tecnico') });

function UsuariosContent() {
  const session = useMemo(() => getCurrentSession(), []);
  const isPrincipalSession = session?.isSuperAdmin === true;
  const storeId = session?.storeId?.trim() ?? '';

  const [users, setUsers] = useState<PublicLocalUser[]>([]);
  const [loadingUsers, setLoadingUsers] = useState(true);
  const [form, setForm] = useState({ email: '', password: '', role: 'atendente' });
  const [creating, setCreating] = useState(false);
  const [newPasswords, setNewPasswords] = useState<Record<string, string>>({});
  const [editable, setEditable] = useState<Record<EditableRole, string[]>>(defaultEditable);
  const [editorRole, setEditorRole] = useState<EditableRole>('atendente');
  const [loadingRoutes, setLoadingRoutes] = useState(true);
  const [savingRoutes, setSavingRoutes] = useState(false);
  const pager = usePagination(users, { itemsPerPage: 8 });

  const loadUsers = useCallback(async () => {
    setLoadingUsers(true);
    try {
      const result = await listUsers();
      if (result.success) setUsers(result.users);
      else showToast(result.error || USUARIOS_TEXTS.loadFailed, 'error');
    } catch {
      showToast(USUARIOS_TEXTS.loadFailed, 'error');
    } finally {
      setLoadingUsers(false);
    }
  }, []);

  const loadRoutes = useCallback(async () => {
    setLoadingRoutes(true);
    try {
      const overrides = storeId ? ((await loadStoreRouteOverrides(storeId)) as Partial<Record<EditableRole, string[]>> | null) : null;
      setEditable({
        atendente: overrides?.atendente ?? roleRow('atendente'),
        tecnico: overrides?.tecnico ?? roleRow('tecnico'),
      });
    } catch {
      setEditable(defaultEditable());
    } finally {
      setLoadingRoutes(false);
    }
  }, [storeId]);

  useEffect(() => {
    void loadUsers();
    void loadRoutes();
  }, [loadUsers, loadRoutes]);

  const onCreate = async (e: FormEvent) => {
    e.preventDefault();
    if (creating) return;
    const email = form.email.trim().toLowerCase();
    if (!email || !email.includes('@')) return showToast(USUARIOS_TEXTS.invalidEmail, 'error');
    if (form.password.length < MIN_PASSWORD) return showToast(USUARIOS_TEXTS.shortPassword, 'error');
    setCreating(true);
    try {
      const result = await createUser(email, form.password, form.role, {
        email,
        storeId: session?.storeId,
        storeName: session?.storeName,
      });
      if (!result.success) {
        showToast(result.error || USUARIOS_TEXTS.createFailed, 'error');
        return;
      }
      showToast(USUARIOS_TEXTS.created, 'success');
      setForm({ email: '', password: '', role: 'atendente' });
      await loadUsers();
    } catch {
      showToast(USUARIOS_TEXTS.createFailed, 'error');
    } finally {
      setCreating(false);
    }
  };

  const onRoleChange = async (user: PublicLocalUser, role: string) => {
    const result = await updateUserRole(user.id, role).catch(() => ({ success: false, error: '' }));
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.roleFailed, 'error');
    showToast(USUARIOS_TEXTS.roleChanged, 'success');
    await loadUsers();
  };

  const onToggle = async (user: PublicLocalUser) => {
    const next = user.active === false;
    const result = await toggleUserActive(user.id, next).catch(() => ({ success: false, error: '' }));
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.statusFailed, 'error');
    showToast(next ? USUARIOS_TEXTS.reactivated : USUARIOS_TEXTS.deactivated, 'success');
    await loadUsers();
  };

  const onReset = async (user: PublicLocalUser) => {
    const typed = newPasswords[user.id] ?? '';
    if (typed.length < MIN_PASSWORD) return showToast(USUARIOS_TEXTS.shortNewPassword, 'error');
    const result = await resetUserPassword(user.id, typed).catch(() => ({ success: false, error: '' }));
    if (!result.success) return showToast(result.error || USUARIOS_TEXTS.resetFailed, 'error');
    setNewPasswords((p) => ({ ...p, [user.id]: '' }));
    showToast(USUARIOS_TEXTS.resetDone, 'success');
  };

  const row = ROLE_ROUTES[editorRole];
  const selected = editable[editorRole];
  const grid = MENU_SECTIONS.map((s) => ({ label: s.label, items: s.items.filter((i) => row.includes(i.path)) })).filter((s) => s.items.length > 0);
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

  const help = ROLE_HELP[form.role];

  return (
    <div className="usuarios-page">
      <PageHeader
        kicker={USUARIOS_TEXTS.kicker}
        title={isPrincipalSession ? USUARIOS_TEXTS.titlePrincipal : USUARIOS_TEXTS.title}
        subtitle={USUARIOS_TEXTS.subtitle}
      />

      <section className="usuarios-card usuarios-current">
        <h2>{USUARIOS_TEXTS.currentTitle}</h2>
        <p className="usuarios-muted">{USUARIOS_TEXTS.currentHint}</p>
        {session ? (
          <dl className="usuarios-facts">
            <div>
              <dt>{USUARIOS_TEXTS.email}</dt>
              <dd>{session.email || session.username}</dd>
            </div>
            <div>
              <dt>{USUARIOS_TEXTS.profile}</dt>
              <dd>{isPrincipalSession ? USUARIOS_TEXTS.superAdmin : roleLabel(session.role)}</dd>
            </div>
            <div>
              <dt>{USUARIOS_TEXTS.scope}</dt>
              <dd>{sessionScopeText(session)}</dd>
            </div>
          </dl>
        ) : null}
      </section>

      <div className="usuarios-mode-grid">
        <section className="usuarios-card">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.modeKicker}</small>
          <h3>{USUARIOS_TEXTS.modeTitle}</h3>
          <p>{USUARIOS_TEXTS.modeText}</p>
        </section>
        <section className="usuarios-card">
          <small className="usuarios-kicker">{USUARIOS_TEXTS.protectionKicker}</small>
          <h3>{USUARIOS_TEXTS.protectionTitle}</h3>
          <p>{USUARIOS_TEXTS.protectionText}</p>
        </section>
      </div>

      <section className="usuarios-card usuarios-security">
        <div className="usuarios-card__head">
          <div>
            <h2>{USUARIOS_TEXTS.securityTitle}</h2>
            <p className="usuarios-muted">{USUARIOS_TEXTS.securityText}</p>
          </div>
          <span className="usuarios-badge usuarios-badge--success">{USUARIOS_TEXTS.securityBadge}</span>
        </div>
        <div className="usuarios-notes">
          {[
            [USUARIOS_TEXTS.routesNoteTitle, USUARIOS_TEXTS.routesNoteText],
            [USUARIOS_TEXTS.actionsNoteTitle, USUARIOS_TEXTS.actionsNoteText],
            [USUARIOS_TEXTS.adminNoteTitle, USUARIOS_TEXTS.adminNoteText],
          ].map(([title, text]) => (
            <div key={title} className="usuarios-note">
              <strong>{title}</strong>
              <p>{text}</p>
            </div>
          ))}
        </div>
      </section>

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
                      <span>{menuLabelFor(item.path) ?? item.path}</span>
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

      <section className="usuarios-card usuarios-new">
        <h2>{USUARIOS_TEXTS.newTitle}</h2>
        <p className="usuarios-muted">{isPrincipalSession ? USUARIOS_TEXTS.newHintPrincipal : USUARIOS_TEXTS.newHint}</p>
        <form className="usuarios-form" onSubmit={(e) => void onCreate(e)} noValidate>
          <label className="form-field">
            <span className="field-label">{USUARIOS_TEXTS.email}</span>
            <input
              type="email"
              name="email"
              value={form.email}
              placeholder={USUARIOS_TEXTS.emailPlaceholder}
              autoComplete="off"
              onChange={(e) => setForm((f) => ({ ...f, email: e.target.value }))}
            />
          </label>
          <label className="form-field">
            <span className="field-label">{USUARIOS_TEXTS.profile}</span>
            <select name="role" value={form.role} onChange={(e) => setForm((f) => ({ ...f, role: e.target.value }))}>
              {ROLES.map((r) => (
                <option key={r} value={r}>
                  {roleLabel(r)}
                </option>
              ))}
            </select>
          </label>
          <label className="form-field">
            <span className="field-label">{USUARIOS_TEXTS.initialPassword}</span>
            <input
              type="password"
              name="password"
              value={form.password}
              placeholder={USUARIOS_TEXTS.passwordPlaceholder}
              autoComplete="new-password"
              onChange={(e) => setForm((f) => ({ ...f, password: e.target.value }))}
            />
          </label>
          {help ? (
            <div className={`usuarios-role-help usuarios-role-help--${help.tone}`}>
              <strong>{help.title}</strong>
              <p>{help.description}</p>
              {form.role === 'admin' ? <p>{USUARIOS_TEXTS.adminExtra}</p> : null}
            </div>
          ) : null}
          <button type="submit" className="btn btn-primary" disabled={creating}>
            {creating ? USUARIOS_TEXTS.creating : USUARIOS_TEXTS.create}
          </button>
        </form>
      </section>

      <section className="usuarios-card usuarios-list" aria-label={USUARIOS_TEXTS.listTitle}>
        <h2>{USUARIOS_TEXTS.listTitle}</h2>
        <p className="usuarios-muted">{isPrincipalSession ? USUARIOS_TEXTS.listHintPrincipal : USUARIOS_TEXTS.listHint}</p>
        {loadingUsers && users.length === 0 ? (
          <p className="usuarios-muted">{USUARIOS_TEXTS.listLoading}</p>
        ) : users.length === 0 ? (
          <p className="usuarios-muted">{USUARIOS_TEXTS.listEmpty}</p>
        ) : (
          <div className="usuarios-user-list">
            {pager.paginatedItems.map((user) => {
              const principal = user.isSuperAdmin === true;
              const own = session?.userId === user.id;
              return (
                <article key={user.id} className="usuarios-user" data-user={user.email || user.username}>
                  <div className="usuarios-user__head">
                    <strong className="usuarios-user__email">{user.email || user.username}</strong>
                    <span className={user.active === false ? 'usuarios-badge usuarios-badge--danger' : 'usuarios-badge usuarios-badge--success'}>
                      {user.active === false ? USUARIOS_TEXTS.inactive : USUARIOS_TEXTS.active}
                    </span>
                    <span className="usuarios-badge">{principal ? USUARIOS_TEXTS.superAdmin : roleLabel(user.role)}</span>
                    {own ? <span className="usuarios-badge usuarios-badge--info">{USUARIOS_TEXTS.currentSession}</span> : null}
                  </div>
                  <small className="usuarios-user__scope">{userScopeText(user)}</small>
                  {principal ? <p className="usuarios-muted">{USUARIOS_TEXTS.principalNote}</p> : null}
                  <div className="usuarios-user__controls">
                    {!principal ? (
                      <label className="form-field">
                        <span className="field-label">{USUARIOS_TEXTS.profile}</span>
                        <select value={user.role} onChange={(e) => void onRoleChange(user, e.target.value)}>
                          {ROLES.map((r) => (
                            <option key={r} value={r}>
                              {roleLabel(r)}
                            </option>
                          ))}
                        </select>
                      </label>
                    ) : null}
                    {!principal || isPrincipalSession ? (
                      <div className="form-field">
                        <span className="field-label">{USUARIOS_TEXTS.newPassword}</span>
                        <div className="usuarios-inline">
                          <input
                            type="password"
                            placeholder={USUARIOS_TEXTS.newPassword}
                            aria-label={`${USUARIOS_TEXTS.newPassword} ${user.email || user.username}`}
                            autoComplete="new-password"
                            value={newPasswords[user.id] ?? ''}
                            onChange={(e) => setNewPasswords((p) => ({ ...p, [user.id]: e.target.value }))}
                          />
                          <button type="button" className="btn btn-secondary" onClick={() => void onReset(user)}>
                            {USUARIOS_TEXTS.resetPassword}
                          </button>
                        </div>
                      </div>
                    ) : null}
                    {!principal ? (
                      <div className="form-field">
                        <span className="field-label">{USUARIOS_TEXTS.status}</span>
                        <button type="button" className={user.active === false ? 'btn btn-primary' : 'btn btn-danger'} onClick={() => void onToggle(user)}>
                          {user.active === false ? USUARIOS_TEXTS.reactivate : USUARIOS_TEXTS.deactivate}
                        </button>
                      </div>
                    ) : null}
                  </div>
                </article>
              );
            })}
          </div>
        )}
        <Pagination pager={pager} itemLabelPlural={USUARIOS_TEXTS.pagerMany} />
      </section>
    </div>
  );
}

export function UsuariosPage() {
  return (
    <RouteGuard requireRole="admin">
      <UsuariosContent />
    </RouteGuard>
  );
}

export default UsuariosPage;
