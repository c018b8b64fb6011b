import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { aquecerVendasEmSegundoPlano } from '../sales/useVendasLista';
import { installLinkPrefetch, preloadRouteData, prefetchRoute, startCriticalPrefetch } from './prefetch';

/**
 * The warm-ups the signed-in area runs: link warm-up, the critical queue and
 * the sales list once, and on every path change the page module and its collections.
 */
export function useShellWarmUp(): void {
  const { pathname } = useLocation();
  useEffect(() => {
    installLinkPrefetch();
    startCriticalPrefetch();
    void aquecerVendasEmSegundoPlano();
  }, []);
  useEffect(() => {
    prefetchRoute(pathname, 'current-route');
    preloadRouteData(pathname);
  }, [pathname]);
}
