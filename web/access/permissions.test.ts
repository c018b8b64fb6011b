// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { ADMIN_ONLY_ROUTES, ROLE_ROUTES, canAccessRoute, hasFullAccess, hasPermission, saveStoreRouteOverrides, type Action } from './permissions';
import { logout, type Session } from './session';
import { signInAs } from '../test-support/access-fixtures';

const STORE = '11111111-2222-4333-8444-555555555555';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('action rights per role', () => {
  const actions: Action[] = ['create', 'edit', 'delete', 'view', 'manage_users'];
  const table: Array<[string, Partial<Session>, Action[]]> = [
    ['admin', {}, actions],
    ['atendente', {}, ['create', 'edit', 'view']],
    ['tecnico', {}, ['create', 'edit', 'view']],
    ['gerente', {}, []],
    ['tecnico', { isSuperAdmin: true }, actions],
  ];
  it.each(table)('%s %j may %j', (role, extra, allowed) => {
    signInAs(role, extra);
    for (const a of actions) expect(hasPermission(a), a).toBe(allowed.includes(a));
  });

  it('without a session nothing is allowed', () => {
    logout();
    expect(hasPermission('view')).toBe(false);
    expect(hasFullAccess()).toBe(false);
    expect(canAccessRoute('/painel')).toBe(false);
  });
});

describe('route rights per role', () => {
  const table: Array<[string, string, boolean]> = [
    ['admin', '/usuarios', true],
    ['admin', '/auto-teste', true],
    ['admin', '/qualquer-coisa', true],
    ['atendente', '/vendas', true],
    ['atendente', '/Clientes/x', true],
    ['atendente', ' clientes ', true],
    ['atendente', '/clientes-vip', false],
    ['atendente', '/usuarios', false],
    ['atendente', '/financeiro/extrato', false],
    ['atendente', '/auto-teste', false],
    ['tecnico', '/vendas', false],
    ['tecnico', '/ordens', true],
    ['tecnico', '/compra-usados', false],
    ['tecnico', '/diagnostico-tecnico', false],
    ['tecnico', '/auto-teste', false],
  ];
  it.each(table)('%s → %s: %s', (role, path, expected) => {
    signInAs(role);
    expect(canAccessRoute(path)).toBe(expected);
  });

  it('an administrator-only path stays closed even if a role list named it', () => {
    signInAs('atendente');
    for (const path of ADMIN_ONLY_ROUTES) expect(canAccessRoute(path), path).toBe(false);
  });

  it('the route lists keep their sizes and /auto-teste is listed for administrators only', () => {
    expect(ROLE_ROUTES.admin).toHaveLength(27);
    expect(ROLE_ROUTES.atendente).toHaveLength(18);
    expect(ROLE_ROUTES.tecnico).toHaveLength(9);
    expect(ROLE_ROUTES.admin).toContain('/auto-teste');
    expect(ROLE_ROUTES.atendente).not.toContain('/auto-teste');
    expect(ROLE_ROUTES.tecnico).not.toContain('/auto-teste');
  });

  it('per-store route lists always refuse', async () => {
    await expect(saveStoreRouteOverrides(STORE, { atendente: [], tecnico: [] })).resolves.toEqual({
      ok: false,
      error: 'Modo local: permissões por loja desativadas',
    });
  });
});
