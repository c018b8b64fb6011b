// Warm-up of page modules and of the collections a page will read, so that
// navigation feels immediate. Everything runs on idle time and never blocks
// a navigation; a failed warm-up is silent and tried again next time (the
// real navigation reports it).
//
// The pages to warm, their matchers and the critical queue come from the
// page table (web/pages/page-table.ts); the route data rows are this
// module's own.
//
// Easy to get wrong:
// - paths are lower-cased and the first matching entry wins, so the
//   exclusions matter ("/venda-usados" contains neither "/vendas" nor
//   anything before its own entry; "/autoajuda" does not contain "/ajuda");
// - a link's `href` property is an absolute kestrova:// address: read the
//   attribute;
// - WebKitGTK has no idle callbacks: the fallback timers are the real path.
import { STORE_CHANGED_EVENT, getActiveStoreId, getRepositoryByTableKey, runWhenIdle } from '../data';
import { PAGE_TABLE, type PageLoader } from '../pages/page-table';
import { isLowEndActive } from '../ui/theme';

export type { PageLoader } from '../pages/page-table';

export interface PagePrefetchEntry {
  key: string;
  matches: (path: string) => boolean;
  load?: PageLoader;
}

/** The page table's warm-up entries, in table order (the first match wins). */
const PAGE_PREFETCH_TABLE: readonly PagePrefetchEntry[] = PAGE_TABLE.flatMap((page) =>
  page.warmUp ? [{ key: page.warmUp.key, matches: page.warmUp.matches, load: page.load }] : [],
);

/** The pages warmed one after another once the signed-in area is first idle. */
export const CRITICAL_PREFETCH_KEYS: readonly string[] = PAGE_TABLE.flatMap((page) =>
  page.warmUp?.critical ? [{ key: page.warmUp.key, rank: page.warmUp.critical }] : [],
)
  .sort((a, b) => a.rank - b.rank)
  .map(({ key }) => key);

const PREFETCH_IDLE_TIMEOUT_MS = 350;
const CRITICAL_IDLE_TIMEOUT_MS = 900;
const WARM_UP_FALLBACK_MS = 160;
const CRITICAL_PAUSE_MS = 120;
const DATA_IDLE_TIMEOUT_MS = 1500;
const DATA_FALLBACK_MS = 350;

export function findPrefetchEntry(path: string, table: readonly PagePrefetchEntry[] = PAGE_PREFETCH_TABLE): PagePrefetchEntry | null {
  const p = String(path ?? '').toLowerCase();
  return table.find((entry) => entry.matches(p)) ?? null;
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

interface PageWarmUp {
  loadPageModule(entry: PagePrefetchEntry): Promise<void>;
  prefetchRoute(path: string, reason?: string): void;
  prefetchRouteNow(path: string, reason?: string, timeoutMs?: number): Promise<void>;
  startCriticalPrefetch(): void;
  installLinkPrefetch(doc?: Document): void;
}

/** One warm-up state per page load; tests make their own over a table of their own. */
export function createPageWarmUp(table: readonly PagePrefetchEntry[] = PAGE_PREFETCH_TABLE): PageWarmUp {
  const loaded = new Set<string>();
  const inFlight = new Map<string, Promise<void>>();
  let criticalStarted = false;
  let linksInstalled = false;

  function loadPageModule(entry: PagePrefetchEntry): Promise<void> {
    if (!entry.load || loaded.has(entry.key)) return Promise.resolve();
    const pending = inFlight.get(entry.key);
    if (pending) return pending;
    const run = Promise.resolve()
      .then(() => entry.load!())
      .then(
        () => {
          loaded.add(entry.key);
        },
        () => {
          // Left out of the loaded set: the next request tries again.
        },
      )
      .finally(() => inFlight.delete(entry.key));
    inFlight.set(entry.key, run);
    return run;
  }

  function prefetchRoute(path: string, _reason = 'route'): void {
    const entry = findPrefetchEntry(path, table);
    if (!entry?.load) return;
    runWhenIdle(() => void loadPageModule(entry), PREFETCH_IDLE_TIMEOUT_MS, WARM_UP_FALLBACK_MS);
  }

  function prefetchRouteNow(path: string, _reason = 'prepare', timeoutMs = 0): Promise<void> {
    const entry = findPrefetchEntry(path, table);
    if (!entry?.load) return Promise.resolve();
    const load = loadPageModule(entry);
    return timeoutMs > 0 ? Promise.race([load, delay(timeoutMs)]) : load;
  }

  function startCriticalPrefetch(): void {
    if (criticalStarted || isLowEndActive()) return;
    criticalStarted = true;
    runWhenIdle(
      () => {
        void (async () => {
          for (const key of CRITICAL_PREFETCH_KEYS) {
            const entry = table.find((e) => e.key === key);
            if (!entry?.load) continue;
            await loadPageModule(entry);
            await delay(CRITICAL_PAUSE_MS);
          }
        })();
      },
      CRITICAL_IDLE_TIMEOUT_MS,
      WARM_UP_FALLBACK_MS,
    );
  }

  function installLinkPrefetch(doc: Document = document): void {
    if (linksInstalled) return;
    linksInstalled = true;
    const onEvent = (e: Event) => {
      try {
        const start = e.target as Element | null;
        const link = start && typeof start.closest === 'function' ? start.closest('a[href]') : null;
        const href = link?.getAttribute('href') ?? '';
        if (!href || /^https?:/i.test(href) || href.startsWith('mailto:') || href.startsWith('#')) return;
        prefetchRoute(href, e.type);
      } catch {
        // a warm-up never disturbs the page
      }
    };
    doc.addEventListener('pointerover', onEvent, { passive: true });
    doc.addEventListener('focusin', onEvent);
    doc.addEventListener('pointerdown', onEvent, { passive: true });
  }

  return { loadPageModule, prefetchRoute, prefetchRouteNow, startCriticalPrefetch, installLinkPrefetch };
}

const pageWarmUp = createPageWarmUp();
export const prefetchRoute = pageWarmUp.prefetchRoute;
export const prefetchRouteNow = pageWarmUp.prefetchRouteNow;
export const startCriticalPrefetch = pageWarmUp.startCriticalPrefetch;
export const installLinkPrefetch = pageWarmUp.installLinkPrefetch;

// ------------------------------------------------------------ route data

interface RouteDataRow {
  parts: readonly string[];
  group: string;
  tableKeys: readonly string[];
}

// The sales, the ledger, the catalogue and the customers are in no row:
// their pages and pickers read windows from the host, and a reader that still
// needs one whole loads it on its own use.
const ROUTE_DATA_TABLE: readonly RouteDataRow[] = [
  { parts: ['/ordens'], group: 'ordens', tableKeys: ['orders'] },
  { parts: ['/devolucao'], group: 'devolucoes', tableKeys: ['devolucoes'] },
  { parts: ['/encomendas'], group: 'encomendas', tableKeys: ['encomendas'] },
  { parts: ['/recibo'], group: 'recibos', tableKeys: ['recibos'] },
  { parts: ['/codigos'], group: 'codigos', tableKeys: ['codigos'] },
  { parts: ['/fornecedores'], group: 'fornecedores', tableKeys: ['fornecedores'] },
  { parts: ['/usuarios', '/config'], group: 'pessoas', tableKeys: ['pessoas'] },
  { parts: ['/compra-usados', '/venda-usados'], group: 'usados', tableKeys: ['usados', 'usados_vendas', 'usados_arquivos'] },
];

export function findRouteDataRow(path: string): RouteDataRow | null {
  const p = String(path ?? '').toLowerCase();
  return ROUTE_DATA_TABLE.find((row) => row.parts.some((part) => p.includes(part))) ?? null;
}

type CollectionPreloader = (tableKey: string) => Promise<unknown>;

const preloadCollection: CollectionPreloader = async (tableKey) => {
  await getRepositoryByTableKey(tableKey)?.preloadLocal();
};

interface RouteDataPreload {
  preloadRouteData(path: string): void;
}

/** One preload state per page load, emptied on a store change. */
export function createRouteDataPreload(preload: CollectionPreloader = preloadCollection): RouteDataPreload {
  const scheduled = new Set<string>();
  try {
    window.addEventListener(STORE_CHANGED_EVENT, () => scheduled.clear());
  } catch {
    // no window: nothing to clear on
  }

  function preloadRouteData(path: string): void {
    const row = findRouteDataRow(path);
    if (!row) return;
    let storeId = 'default';
    try {
      storeId = getActiveStoreId() || 'default';
    } catch {
      // stays "default"
    }
    const key = `${storeId}:${row.group}`;
    if (scheduled.has(key)) return;
    scheduled.add(key);
    runWhenIdle(
      () => {
        void (async () => {
          if (isLowEndActive()) {
            for (const tableKey of row.tableKeys) {
              try {
                await preload(tableKey);
              } catch {
                // the page loads it itself
              }
            }
          } else {
            await Promise.allSettled(row.tableKeys.map((tableKey) => preload(tableKey)));
          }
        })();
      },
      DATA_IDLE_TIMEOUT_MS,
      DATA_FALLBACK_MS,
    );
  }

  return { preloadRouteData };
}

export const preloadRouteData = createRouteDataPreload().preloadRouteData;
