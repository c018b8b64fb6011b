// The application shell: the boot (its ordered steps and runner), the
// splash removal, the kiosk behaviour, the route table with page and data
// warm-ups, the page-area failure panel, and the signed-in layout (AppLayout:
// top bar, sidebar with the role's menu, drawer, bottom navigation, status
// bar and the welcome after sign-in). Routes, page warm-ups, menu items and
// top-bar titles are derived from the page table (web/pages/page-table.ts).
// The theme, brightness and low-end switches live in web/ui/theme.ts and the
// performance marks in web/diagnostics; both are re-exported here.
//
// Relies on every folder below it and reaches pages only through the page
// table; pages never import the shell (web/import-rules.test.ts).
//
// Easy to get wrong:
// - one sign-out per program start, not per page load (print route reloads);
// - WebKitGTK has no idle callbacks: the fallback timers are the real path;
// - a page not built has no route: its path shows NotFoundPage under "/";
// - AuthProvider does not follow a sign-in made inside the page: the layout
//   reads the session itself, and its menu follows user, role and the store's
//   route rights only.
export {
  applyDarkTheme,
  applyBrightness,
  applyPerformanceMode,
  brightnessFactor,
  isLowEndMode,
  setLowEndMode,
  isLowEndSuggested,
  isLowEndActive,
  detectLowEndHardware,
  isWeakHardware,
  installKioskHardening,
  isBlockedKioskKey,
  THEME_KEY,
  LOW_END_SUGGESTED_KEY,
} from '../ui/theme';
export { removePreloadSplash, SPLASH_MAX_WAIT_MS } from './splash';
export {
  CRITICAL_PREFETCH_KEYS,
  findPrefetchEntry,
  findRouteDataRow,
  createPageWarmUp,
  createRouteDataPreload,
  prefetchRoute,
  prefetchRouteNow,
  startCriticalPrefetch,
  installLinkPrefetch,
  preloadRouteData,
} from './prefetch';
export type { PagePrefetchEntry, PageLoader } from './prefetch';
export { initPerfMonitor, markPerfOnce, measurePerf, getPerfSnapshot, RENDER_MARK } from '../diagnostics';
export { MENU_SECTIONS, visibleMenuSections } from './menu';
export type { MenuSection } from './menu';
export { PAGE_CONTEXTS, pageContextFor, widthClassFor } from './layout-model';
export type { WidthClass } from './layout-model';
