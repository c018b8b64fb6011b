// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as permissions from './permissions';
import { RouteGuard } from './RouteGuard';
import { logout, type Session } from './session';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';

let nav: NavigateFunction;

function NavCapture() {
  nav = useNavigate();
  return null;
}

function Page() {
  const location = useLocation();
  return (
    <div data-testid="page">
      {location.pathname}
      {location.state ? ` ${JSON.stringify(location.state)}` : ''}
    </div>
  );
}

function renderAt(path: string, requireRole?: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <NavCapture />
      <Routes>
        <Route path="/login" element={<Page />} />
        <Route path="/configurar-loja" element={<Page />} />
        {/* As on the users page: its own guard inside the one of the layout. */}
        <Route
          path="/usuarios"
          element={
            <RouteGuard>
              <RouteGuard requireRole={requireRole}>
                <Page />
              </RouteGuard>
            </RouteGuard>
          }
        />
        <Route
          path="*"
          element={
            <RouteGuard>
              <Page />
            </RouteGuard>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });

const shownPath = () => screen.queryByTestId('page')?.textContent ?? null;

beforeEach(async () => {
  await freshInstallation();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('where the guard sends each visitor', () => {
  const table: Array<[string, Partial<Session> | null, string, string, string?]> = [
    ['no session', null, '/estoque', '/login {"from":"/estoque"}'],
    ['tecnico', {}, '/vendas', '/painel'],
    ['tecnico', {}, '/compra-usados', '/compra-usados'],
    ['tecnico', {}, '/diagnostico-tecnico', '/diagnostico-tecnico'],
    ['atendente', {}, '/clientes-vip', '/clientes-vip'],
    ['atendente', {}, '/usuarios', '/painel'],
    ['atendente', {}, '/auto-teste', '/painel'],
    ['admin', {}, '/auto-teste', '/auto-teste'],
    ['admin', {}, '/lojas', '/painel'],
    ['admin', { isSuperAdmin: true }, '/lojas', '/lojas'],
    ['admin', { isSuperAdmin: true }, '/permissoes-loja/x', '/permissoes-loja/x'],
    ['atendente', {}, '/usuarios', '/painel', 'admin'],
    ['admin', {}, '/usuarios', '/usuarios', 'admin'],
  ];
  it.each(table)('%s %j opening %s lands on %s (requireRole %s)', async (role, extra, path, expected, requireRole) => {
    if (extra) signInAs(role, extra);
    else logout();
    renderAt(path, requireRole);
    await settle();
    expect(shownPath()).toBe(expected);
  });

  it('a signed-in visitor of /login goes to the dashboard', async () => {
    signInAs('tecnico');
    render(
      <MemoryRouter initialEntries={['/login']}>
        <Routes>
          <Route
            path="*"
            element={
              <RouteGuard>
                <Page />
              </RouteGuard>
            }
          />
        </Routes>
      </MemoryRouter>,
    );
    await settle();
    expect(shownPath()).toBe('/painel');
  });

  it('without a store identifier every private path goes to the store page', async () => {
    signInAs('admin');
    vi.spyOn(await import('../data'), 'resolveStoreId').mockReturnValue({ storeId: null, source: 'missing' });
    renderAt('/painel');
    await settle();
    expect(shownPath()).toBe('/configurar-loja');
  });
});

describe('runs', () => {
  it('only the newest run decides: an older run that finishes late lets nothing in', async () => {
    signInAs('tecnico');
    const pending: Array<(routes: string[]) => void> = [];
    vi.spyOn(permissions, 'getRoleRoutesAsync').mockImplementation(() => new Promise<string[]>((resolve) => pending.push(resolve)));
    renderAt('/ordens');
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Carregando…');
    expect(pending).toHaveLength(1);
    await act(async () => {
      nav('/vendas');
    });
    await settle();
    expect(pending).toHaveLength(2);
    // The run of /ordens would let its page in; it is no longer the newest.
    await act(async () => pending[0]([...permissions.ROLE_ROUTES.tecnico]));
    expect(shownPath()).toBeNull();
    await act(async () => pending[1]([...permissions.ROLE_ROUTES.tecnico]));
    await settle();
    await act(async () => pending[2]([...permissions.ROLE_ROUTES.tecnico]));
    await settle();
    expect(shownPath()).toBe('/painel');
  });

  it('after the first page was let in, a refused path is replaced once its run decides', async () => {
    signInAs('tecnico');
    renderAt('/ordens');
    await settle();
    expect(shownPath()).toBe('/ordens');
    await act(async () => {
      nav('/financeiro');
    });
    await settle();
    expect(shownPath()).toBe('/painel');
  });
});

describe('an administrator page never renders for anyone else', () => {
  const rendered: string[] = [];
  function Probe() {
    const { pathname } = useLocation();
    rendered.push(pathname);
    return <div data-testid="page">{pathname}</div>;
  }

  it.each([
    ['tecnico', '/backup'],
    ['tecnico', '/configuracoes'],
    ['atendente', '/fluxo-caixa'],
    ['atendente', '/atualizacoes'],
    ['atendente', '/financeiro/resumo'],
  ])('%s sent to %s after a page was let in sees nothing of it, while the run waits and after', async (role, path) => {
    rendered.length = 0;
    signInAs(role);
    const pending: Array<(routes: string[]) => void> = [];
    vi.spyOn(permissions, 'getRoleRoutesAsync').mockImplementation(() => new Promise<string[]>((resolve) => pending.push(resolve)));
    render(
      <MemoryRouter initialEntries={['/painel']}>
        <NavCapture />
        <Routes>
          <Route
            path="*"
            element={
              <RouteGuard>
                <Probe />
              </RouteGuard>
            }
          />
        </Routes>
      </MemoryRouter>,
    );
    await settle();
    await act(async () => pending[0]([...permissions.ROLE_ROUTES[role as permissions.Role]]));
    expect(shownPath()).toBe('/painel');

    await act(async () => {
      nav(path);
    });
    await settle();
    expect(pending).toHaveLength(2);
    expect(shownPath()).toBeNull();
    await act(async () => pending[1]([...permissions.ROLE_ROUTES[role as permissions.Role]]));
    await settle();
    for (const resolve of pending.slice(2)) await act(async () => resolve([...permissions.ROLE_ROUTES[role as permissions.Role]]));
    await settle();
    expect(shownPath()).toBe('/painel');
    expect(rendered.filter((p) => p === path)).toEqual([]);
  });

  it('a page the role may open renders at once after the first, without waiting for its run', async () => {
    rendered.length = 0;
    signInAs('tecnico');
    renderAt('/painel');
    await settle();
    const pending: Array<(routes: string[]) => void> = [];
    vi.spyOn(permissions, 'getRoleRoutesAsync').mockImplementation(() => new Promise<string[]>((resolve) => pending.push(resolve)));
    await act(async () => {
      nav('/ordens');
    });
    expect(pending).toHaveLength(1);
    expect(shownPath()).toBe('/ordens');
  });
});
