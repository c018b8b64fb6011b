// What each role may do and which pages it may open. All answers refer to
// the current session; without one every right is false.
//
// Two matchers on purpose: `canAccessRoute` (menu, buttons) matches whole
// path segments, while the route guard matches a plain text prefix.

import { getCurrentSession } from './session';

export type Role = 'admin' | 'atendente' | 'tecnico';
export type Action = 'create' | 'edit' | 'delete' | 'view' | 'manage_users';

const ROLE_ACTIONS: Readonly<Record<Role, readonly Action[]>> = {
  admin: ['create', 'edit', 'delete', 'view', 'manage_users'],
  atendente: ['create', 'edit', 'view'],
  tecnico: ['create', 'edit', 'view'],
};

export const ROLE_ROUTES: Readonly<Record<Role, readonly string[]>> = {
  admin: [
    '/painel',
    '/clientes',
    '/vendas',
    '/produtos',
    '/ordens',
    '/compra-usados',
    '/venda-usados',
    '/financeiro',
    '/relatorios',
    '/fluxo-caixa',
    '/cobrancas',
    '/recibo',
    '/simular-taxas',
    '/estoque',
    '/encomendas',
    '/fornecedores',
    '/devolucao',
    '/codigos',
    '/imei',
    '/atualizacoes',
    '/backup',
    '/configuracoes',
    '/configuracoes-termos-garantia',
    '/usuarios',
    '/autoajuda',
    '/ajuda',
    // The self-test page is for administrators only.
    '/auto-teste',
  ],
  atendente: [
    '/painel',
    '/clientes',
    '/vendas',
    '/produtos',
    '/ordens',
    '/compra-usados',
    '/venda-usados',
    '/cobrancas',
    '/recibo',
    '/simular-taxas',
    '/estoque',
    '/encomendas',
    '/fornecedores',
    '/devolucao',
    '/codigos',
    '/imei',
    '/autoajuda',
    '/ajuda',
  ],
  tecnico: ['/painel', '/clientes', '/produtos', '/ordens', '/estoque', '/codigos', '/imei', '/autoajuda', '/ajuda'],
};

export const ADMIN_ONLY_ROUTES: readonly string[] = [
  '/financeiro',
  '/fluxo-caixa',
  '/relatorios',
  '/backup',
  '/configuracoes',
  '/configuracoes-termos-garantia',
  '/usuarios',
  '/atualizacoes',
  '/lojas',
  '/permissoes-loja',
  '/supabase-test',
  '/sync-status',
  '/diagnostico-sync',
  '/admin',
];

export const ALWAYS_ALLOWED_ROUTES: readonly string[] = ['/compra-usados', '/venda-usados', '/ajuda', '/autoajuda', '/diagnostico-tecnico'];

const PUBLIC_ROUTES: readonly string[] = ['/login', '/setup', '/configurar-loja', '/wizard'];
const PUBLIC_PREFIX = '/s/';

const STORE_ACCESS_CHANGED_EVENT = 'kestrova:store-access-changed';
const ROUTE_OVERRIDES_DISABLED = 'Modo local: permissões por loja desativadas';

function normalizeRoutePath(path: string): string {
  const p = String(path ?? '')
    .trim()
    .toLowerCase();
  if (p === '') return '/';
  return p.startsWith('/') ? p : `/${p}`;
}

function matchesSegment(path: string, route: string): boolean {
  return path === route || path.startsWith(`${route}/`);
}

function isAdminOnlyRoute(path: string): boolean {
  const p = normalizeRoutePath(path);
  return ADMIN_ONLY_ROUTES.some((r) => matchesSegment(p, r));
}

export function isPublicRoute(path: string): boolean {
  return PUBLIC_ROUTES.includes(path) || path.startsWith(PUBLIC_PREFIX);
}

function isKnownRole(role: string): role is Role {
  return Object.prototype.hasOwnProperty.call(ROLE_ROUTES, role);
}

export function hasFullAccess(): boolean {
  const s = getCurrentSession();
  return !!s && (s.isSuperAdmin === true || s.role === 'admin');
}

export function hasPermission(action: Action): boolean {
  const s = getCurrentSession();
  if (!s?.role) return false;
  if (s.isSuperAdmin === true || s.role === 'admin') return true;
  return isKnownRole(s.role) && ROLE_ACTIONS[s.role].includes(action);
}

export const canCreate = (): boolean => hasPermission('create');
export const canEdit = (): boolean => hasPermission('edit');
export const canDelete = (): boolean => hasPermission('delete');
export const canView = (): boolean => hasPermission('view');
export const canManageUsers = (): boolean => hasFullAccess();

function getRoleRoutes(role: string, _storeId?: string | null): string[] {
  return isKnownRole(role) ? [...ROLE_ROUTES[role]] : [];
}

export async function getRoleRoutesAsync(role: string, storeId?: string | null): Promise<string[]> {
  return getRoleRoutes(role, storeId);
}

/** Per-store route lists are switched off in this local-only system. */
export async function loadStoreRouteOverrides(_storeId: string): Promise<null> {
  return null;
}

export async function saveStoreRouteOverrides(
  _storeId: string,
  _routes: { atendente: string[]; tecnico: string[] },
): Promise<{ ok: false; error: string }> {
  return { ok: false, error: ROUTE_OVERRIDES_DISABLED };
}

export function onStoreAccessChange(callback: (detail: { storeId: string; routes: unknown }) => void): () => void {
  const listener = (e: Event) => callback((e as CustomEvent).detail);
  globalThis.addEventListener?.(STORE_ACCESS_CHANGED_EVENT, listener);
  return () => globalThis.removeEventListener?.(STORE_ACCESS_CHANGED_EVENT, listener);
}

export function canAccessRoute(path: string): boolean {
  const s = getCurrentSession();
  if (!s?.role) return false;
  const p = normalizeRoutePath(path);
  if (s.isSuperAdmin === true || s.role === 'admin') return true;
  if (isAdminOnlyRoute(p)) return false;
  return getRoleRoutes(s.role, s.storeId).some((r) => matchesSegment(p, normalizeRoutePath(r)));
}
