// @vitest-environment jsdom
// The route table on a memory router: redirects, the signed-in area's
// guard and catch-all, the disabled features, the failure panel for a
// chunk that does not load and the error page for a page that throws.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, matchRoutes, Outlet, RouterProvider, type RouteObject } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthProvider } from '../access';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { MENU_SECTIONS, PAGE_TABLE, RouteErrorPage } from '../pages/page-table';
import { PAGE_LOAD_FAILURE_TEXTS, PageModuleErrorBoundary, type PageReloader } from './PageModuleErrorBoundary';
import { appRoutes } from './routes';

// The boot mounts the router inside AuthProvider; the layout's account menu needs it.
function renderRoutes(routes: RouteObject[], path: string) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  render(
    <AuthProvider>
      <RouterProvider router={router} />
    </AuthProvider>,
  );
  return router;
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 20));
  });

beforeEach(async () => {
  await freshInstallation();
});
afterEach(() => cleanup());

describe('the route table', { timeout: 30000 }, () => {
  it.each([
    ['admin', '/configuracoes/termos-garantia', '/configuracoes-termos-garantia'],
    ['atendente', '/financeiro', '/painel'],
    ['atendente', '/atualizacoes', '/painel'],
    [null, '/', '/login'],
    [null, '/vendas', '/login'],
  ])('a %s opening %s lands on %s', async (role, path, landing) => {
    if (role) signInAs(role);
    const router = renderRoutes(appRoutes, path);
    await vi.waitFor(() => expect(router.state.location.pathname).toBe(landing), { timeout: 5000 });
  });

  it('a signed-in path with no page shows the not-found page', async () => {
    signInAs('admin');
    renderRoutes(appRoutes, '/painel/inexistente');
    await vi.waitFor(() => expect(screen.getByText('Página não encontrada')).toBeTruthy(), { timeout: 5000 });
  });

  it.each([
    ['/reset-senha', 'Redefinição online desativada', 'Configurações > Usuários. Se perdeu'],
    ['/s/loja-antiga?x=1', 'Link de loja online desativado', 'Links antigos /s/:storeId'],
  ])('%s shows the disabled feature "%s", its links keeping the query', async (path, title, part) => {
    renderRoutes(appRoutes, path);
    await vi.waitFor(() => expect(screen.getByText(title)).toBeTruthy(), { timeout: 5000 });
    expect(document.body.textContent).toContain(part);
    const back = screen.getByText('Voltar ao Painel').closest('a')!;
    expect(back.getAttribute('href')).toBe(path.includes('?') ? '/painel?x=1' : '/painel');
  });

  it('the principal account opens /lojas, an ordinary admin is sent to /painel', async () => {
    signInAs('admin', { isSuperAdmin: true });
    renderRoutes(appRoutes, '/lojas');
    await vi.waitFor(() => expect(screen.getByText('Multi-loja online desativado')).toBeTruthy(), { timeout: 5000 });
    cleanup();
    signInAs('admin');
    const router = renderRoutes(appRoutes, '/lojas');
    await vi.waitFor(() => expect(router.state.location.pathname).toBe('/painel'), { timeout: 5000 });
  });
});

describe('the routes the page table gives', () => {
  // The address a route pattern answers, and the route path that answered, as an address.
  const addressOf = (path: string) => (path === '*' ? '/painel/inexistente' : path.replace(/:[^/]+/g, 'x'));
  function answering(address: string) {
    const matches = matchRoutes(appRoutes, address) ?? [];
    const leaf = matches[matches.length - 1]?.route.path ?? '';
    return { underLayout: matches.length === 2 && matches[0].route.path === '/', path: leaf === '*' || leaf.startsWith('/') ? leaf : `/${leaf}` };
  }

  it.each(PAGE_TABLE.map((page) => [page.path, page.guard] as const))(
    '%s answers with its own route, inside the signed-in layout unless it is unguarded (%s)',
    (path, guard) => {
      expect(answering(addressOf(path))).toEqual({ underLayout: guard !== 'none', path });
    },
  );

  it('every menu item opens its own page inside the signed-in layout', () => {
    const items = MENU_SECTIONS.flatMap((s) => s.items);
    expect(items.map((i) => answering(i.path))).toEqual(items.map((i) => ({ underLayout: true, path: i.path })));
  });
});

describe('a page whose module is loaded', { timeout: 30000 }, () => {
  // A page that suspends first shows nothing, and React holds its content
  // back for up to 300 ms after that.
  it('shows in the first render, without suspending', async () => {
    vi.resetModules();
    const { appRoutes: fresh } = await import('./routes');
    const { findPage } = await import('../pages/page-table');
    await findPage('/reset-senha')!.load();
    render(<RouterProvider router={createMemoryRouter(fresh, { initialEntries: ['/reset-senha'] })} />);
    expect(screen.getByText('Redefinição online desativada')).toBeTruthy();
  });
});

describe('the page-area failure panel', { timeout: 30000 }, () => {
  function area(reloader: PageReloader) {
    return [
      {
        path: '/',
        element: (
          <PageModuleErrorBoundary reloader={reloader}>
            <Outlet />
          </PageModuleErrorBoundary>
        ),
        children: [
          { path: 'vendas', element: <p>pagina vendas</p> },
          { path: 'clientes', element: <p>pagina clientes</p> },
        ],
      },
    ];
  }

  function reject(reason: unknown) {
    const event = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(event, 'reason', { value: reason });
    act(() => {
      window.dispatchEvent(event);
    });
  }

  it.each([
    ['an unhandled rejection "Failed to fetch"', () => reject(new TypeError('Failed to fetch'))],
    ["WebKit's failed chunk", () => reject(new TypeError('Importing a module script failed.'))],
    ["WebKit's failed fetch as text", () => reject('Load failed')],
    [
      'a window error about a dynamically imported module',
      () => act(() => void window.dispatchEvent(new ErrorEvent('error', { message: 'Failed to fetch dynamically imported module: /x.js' }))),
    ],
  ])('%s replaces the page area until the path changes', async (_, fail) => {
    const reloader = { reload: vi.fn(), clearCaches: vi.fn(async () => undefined) };
    const router = renderRoutes(area(reloader), '/vendas');
    expect(screen.getByText('pagina vendas')).toBeTruthy();
    fail();
    expect(screen.getByText(PAGE_LOAD_FAILURE_TEXTS.title)).toBeTruthy();
    expect(screen.queryByText('pagina vendas')).toBeNull();
    await act(async () => {
      await router.navigate('/clientes');
    });
    expect(screen.queryByText(PAGE_LOAD_FAILURE_TEXTS.title)).toBeNull();
    expect(screen.getByText('pagina clientes')).toBeTruthy();
  });

  it('an unrelated rejection leaves the page alone', () => {
    renderRoutes(area({ reload: vi.fn(), clearCaches: vi.fn() }), '/vendas');
    reject(new Error('Senha incorreta.'));
    expect(screen.getByText('pagina vendas')).toBeTruthy();
  });

  it('"Limpar cache e recarregar" reloads even where cache storage is missing or fails', async () => {
    const reloader = { reload: vi.fn(), clearCaches: vi.fn(() => Promise.reject(new ReferenceError('caches is not defined'))) };
    renderRoutes(area(reloader), '/vendas');
    reject(new TypeError('Failed to fetch'));
    fireEvent.click(screen.getByText(PAGE_LOAD_FAILURE_TEXTS.clearAndReload));
    await settle();
    expect(reloader.clearCaches).toHaveBeenCalledTimes(1);
    expect(reloader.reload).toHaveBeenCalledTimes(1);
  });
});

describe('the route error page', { timeout: 30000 }, () => {
  it('replaces a page that throws while rendering, under "/"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Broken(): never {
      throw new Error('página quebrada');
    }
    renderRoutes([{ path: '/', element: <Outlet />, errorElement: <RouteErrorPage />, children: [{ path: 'x', element: <Broken /> }] }], '/x');
    expect(screen.getByText('página quebrada')).toBeTruthy();
    expect(screen.getByText('Ir para o Painel').closest('a')!.getAttribute('href')).toBe('/painel');
    vi.mocked(console.error).mockRestore();
  });
});
