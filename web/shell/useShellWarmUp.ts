import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { installLinkPrefetch, preloadRouteData, prefetchRoute, startCriticalPrefetch } from './prefetch';

/**
 * The warm-ups the signed-in area runs: link warm-up and the critical queue
 * once, and on every path change the page module and its collections. The
 * sales and the ledger are never warmed whole: their pages read windows.
 */
export function useShellWarmUp(): void {
  const { pathname } = useLocation();
  useEffect(() => {
    installLinkPrefetch();
    startCriticalPrefetch();
  }, []);
  useEffect(() => {
    prefetchRoute(pathname, 'current-route');
    preloadRouteData(pathname);
  }, [pathname]);
}
