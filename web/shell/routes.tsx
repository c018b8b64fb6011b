// The route table, derived from the page table (web/pages/page-table.ts).
// Top-level routes sit outside the signed-in area and have no guard; the
// children of "/" are the signed-in pages behind the route guard, whose role
// lists are the only authority on who may open them.
//
// A page that is not built yet has no entry: its path falls to the
// catch-all under "/", so the user sees NotFoundPage, never a stand-in.
//
// Easy to get wrong: every page is its own lazily loaded module (the build
// splits them), and while one loads the page area shows nothing. The two
// redirects below are routes, not pages, so they live here.
import { lazy, type ComponentType } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { PAGE_TABLE, RouteErrorPage, findPage, type PageEntry } from '../pages/page-table';
import { AppLayout } from './AppLayout';

function pageElement(entry: PageEntry) {
  const Page = lazy(async () => {
    const module = (await entry.load()) as Record<string, ComponentType<Record<string, unknown>>>;
    return { default: module[entry.component] };
  });
  return <Page {...entry.props} />;
}

function pageRoute(entry: PageEntry, underRoot: boolean): RouteObject {
  const path = underRoot && entry.path.startsWith('/') ? entry.path.slice(1) : entry.path;
  return { path, element: pageElement(entry) };
}

// Every start ends at the login: the entry module fetches it while the boot
// talks to the host.
export const loadLoginPage = () => findPage('/login')!.load();

export const appRoutes: RouteObject[] = [
  ...PAGE_TABLE.filter((entry) => entry.guard === 'none').map((entry) => pageRoute(entry, false)),
  {
    path: '/',
    element: <AppLayout />,
    errorElement: <RouteErrorPage />,
    children: [
      { index: true, element: <Navigate to="/login" replace /> },
      { path: 'configuracoes/termos-garantia', element: <Navigate to="/configuracoes-termos-garantia" replace /> },
      ...PAGE_TABLE.filter((entry) => entry.guard !== 'none').map((entry) => pageRoute(entry, true)),
    ],
  },
];
