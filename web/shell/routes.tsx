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

type PageModule = Record<string, ComponentType<Record<string, unknown>>>;
type LazyPage = { default: ComponentType<Record<string, unknown>> };

// Not a real promise: a thenable that calls back at once, which React's
// `lazy` reads without suspending.
function answeredNow(page: LazyPage): Promise<LazyPage> {
  const thenable = {
    then(onAnswer?: (value: LazyPage) => unknown) {
      onAnswer?.(page);
      return thenable;
    },
  };
  return thenable as unknown as Promise<LazyPage>;
}

// A module the warm-up has already loaded is handed over at once: a page
// that suspends shows nothing first, and React then holds its content back
// for up to 300 ms after that, on each page's first opening.
function pageElement(entry: PageEntry) {
  const Page = lazy(() => {
    const ready = entry.loaded() as PageModule | null;
    if (ready) return answeredNow({ default: ready[entry.component] });
    return entry.load().then((module) => ({ default: (module as PageModule)[entry.component] }));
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
