// Warm-up of page modules and of the collections a page will read, so that
// navigation feels immediate. Everything runs on idle time and never blocks
// a navigation; a failed warm-up is silent and tried again next time (the
// real navigation reports it).
//
// Each page's issue fills its `load` in PAGE_PREFETCH_TABLE (and its route
// in routes.tsx with the same import); an entry without a loader does
// nothing yet.
//
// Easy to get wrong:
// - paths are lower-cased and the first matching entry wins, so the
//   exclusions matter ("/venda-usados" contains neither "/vendas" nor
//   anything before its own entry; "/autoajuda" does not contain "/ajuda");
// - a link's `href` property is an absolute kestrova:// address: read the
//   attribute;
// - WebKitGTK has no idle callbacks: the fallback timers are the real path.
import { STORE_CHANGED_EVENT, getActiveStoreId, getRepositoryByTableKey, runWhenIdle } from '../data';
import { isLowEndActive } from '../ui/theme';

export type PageLoader = () => Promise<unknown>;

export interface PagePrefetchEntry {
  key: string;
  matches: (path: string) => boolean;
  load?: PageLoader;
}

const has = (part: string) => (path: string) => path.includes(part);

// The same module the route table loads, so a warm-up is the navigation's load.
export const loadUsuariosPage = () => import('../pages/access/UsuariosPage');
export const loadClientesPage = () => import('../pages/shop/ClientesPage');
export const loadSimularTaxasPage = () => import('../pages/finance/SimularTaxasPage');
export const loadDevolucaoPage = () => import('../pages/sales/DevolucaoPage');
export const loadVendasPage = () => import('../pages/sales/VendasPage');
export const loadFornecedoresPage = () => import('../pages/sales/FornecedoresPage');
export const loadPainelPage = () => import('../pages/finance/PainelPage');
export const loadFinanceiroPage = () => import('../pages/finance/FinanceiroPage');
export const loadFluxoCaixaPage = () => import('../pages/finance/FluxoCaixaPage');
export const loadRelatoriosPage = () => import('../pages/finance/RelatoriosPage');
export const loadCobrancasPage = () => import('../pages/finance/CobrancasPage');
export const loadReciboPage = () => import('../pages/finance/ReciboPage');
export const loadProdutosPage = () => import('../pages/sales/ProdutosPage');
export const loadEstoquePage = () => import('../pages/sales/EstoquePage');
export const loadOrdensPage = () => import('../pages/service-orders/OrdensPage');
export const loadCodigosPage = () => import('../pages/service-orders/CodigosPage');
export const loadImeiPage = () => import('../pages/service-orders/ImeiPage');
export const loadConfiguracoesTermosGarantiaPage = () => import('../pages/service-orders/ConfiguracoesTermosGarantiaPage');
export const loadEncomendasPage = () => import('../pages/shop/EncomendasPage');
export const loadCompraUsadosPage = () => import('../pages/shop/CompraUsadosPage');
export const loadVendaUsadosPage = () => import('../pages/shop/VendaUsadosPage');
export const loadBackupPage = () => import('../pages/backup/BackupPage');
export const loadAtualizacoesPage = () => import('../pages/updates/AtualizacoesPage');
export const loadDiagnosticoTecnicoPage = () => import('../pages/diagnostics/DiagnosticoTecnicoPage');
export const loadSelfTestPage = () => import('../pages/diagnostics/SelfTestPage');
export const loadAjudaPage = () => import('../pages/diagnostics/AjudaPage');
export const loadAutoAjudaPage = () => import('../pages/diagnostics/AutoAjudaPage');
export const loadConfiguracoesPage = () => import('../pages/access/ConfiguracoesPage');

export const PAGE_PREFETCH_TABLE: readonly PagePrefetchEntry[] = [
  { key: 'painel', matches: (p) => p === '/' || p.includes('/painel'), load: loadPainelPage },
  { key: 'clientes', matches: has('/clientes'), load: loadClientesPage },
  { key: 'vendas', matches: (p) => p.includes('/vendas') && !p.includes('/venda-usados'), load: loadVendasPage },
  {
    key: 'produtos',
    matches: (p) => p.includes('/produtos') && !p.includes('/produtos-diagnostico'),
    load: loadProdutosPage,
  },
  { key: 'ordens', matches: has('/ordens'), load: loadOrdensPage },
  { key: 'financeiro', matches: has('/financeiro'), load: loadFinanceiroPage },
  { key: 'fluxo-caixa', matches: has('/fluxo-caixa'), load: loadFluxoCaixaPage },
  { key: 'relatorios', matches: has('/relatorios'), load: loadRelatoriosPage },
  { key: 'cobrancas', matches: has('/cobrancas'), load: loadCobrancasPage },
  { key: 'recibo', matches: has('/recibo'), load: loadReciboPage },
  { key: 'estoque', matches: has('/estoque'), load: loadEstoquePage },
  { key: 'encomendas', matches: has('/encomendas'), load: loadEncomendasPage },
  { key: 'fornecedores', matches: has('/fornecedores'), load: loadFornecedoresPage },
  { key: 'devolucao', matches: has('/devolucao'), load: loadDevolucaoPage },
  { key: 'compra-usados', matches: has('/compra-usados'), load: loadCompraUsadosPage },
  { key: 'venda-usados', matches: has('/venda-usados'), load: loadVendaUsadosPage },
  { key: 'backup', matches: has('/backup'), load: loadBackupPage },
  {
    key: 'configuracoes',
    matches: (p) => p.includes('/configuracoes') && !p.includes('/configuracoes-termos-garantia'),
    load: loadConfiguracoesPage,
  },
  { key: 'termos-garantia', matches: has('/configuracoes-termos-garantia'), load: loadConfiguracoesTermosGarantiaPage },
  { key: 'atualizacoes', matches: has('/atualizacoes'), load: loadAtualizacoesPage },
  { key: 'simular-taxas', matches: has('/simular-taxas'), load: loadSimularTaxasPage },
  { key: 'codigos', matches: has('/codigos'), load: loadCodigosPage },
  { key: 'imei', matches: has('/imei'), load: loadImeiPage },
  { key: 'ajuda', matches: has('/ajuda'), load: loadAjudaPage },
  { key: 'usuarios', matches: has('/usuarios'), load: loadUsuariosPage },
];

export const CRITICAL_PREFETCH_KEYS = [
  'painel',
  'clientes',
  'produtos',
  'vendas',
  'ordens',
  'financeiro',
  'fluxo-caixa',
  'cobrancas',
  'estoque',
  'compra-usados',
  'venda-usados',
  'backup',
  'configuracoes',
  'atualizacoes',
] as const;

const PREFETCH_IDLE_TIMEOUT_MS = 350;
const CRITICAL_IDLE_TIMEOUT_MS = 900;
const WARM_UP_FALLBACK_MS = 160;
const CRITICAL_PAUSE_MS = 120;
const DATA_IDLE_TIMEOUT_MS = 1500;
const DATA_FALLBACK_MS = 350;

export function findPrefetchEntry(
  path: string,
  table: readonly PagePrefetchEntry[] = PAGE_PREFETCH_TABLE,
): PagePrefetchEntry | null {
  const p = String(path ?? '').toLowerCase();
  return table.find((entry) => entry.matches(p)) ?? null;
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export interface PageWarmUp {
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

export interface RouteDataRow {
  parts: readonly string[];
  group: string;
  tableKeys: readonly string[];
}

export const ROUTE_DATA_TABLE: readonly RouteDataRow[] = [
  { parts: ['/vendas'], group: 'vendas', tableKeys: ['customers', 'products', 'sales'] },
  { parts: ['/produtos'], group: 'produtos', tableKeys: ['products'] },
  { parts: ['/estoque'], group: 'estoque', tableKeys: ['products'] },
  { parts: ['/clientes'], group: 'clientes', tableKeys: ['customers'] },
  { parts: ['/ordens'], group: 'ordens', tableKeys: ['customers', 'products', 'orders'] },
  { parts: ['/financeiro', '/fluxo-caixa', '/relatorios'], group: 'financeiro', tableKeys: ['finance', 'cobrancas', 'recibos'] },
  { parts: ['/cobrancas'], group: 'cobrancas', tableKeys: ['cobrancas', 'finance'] },
  { parts: ['/devolucao'], group: 'devolucoes', tableKeys: ['devolucoes', 'sales', 'products'] },
  { parts: ['/encomendas'], group: 'encomendas', tableKeys: ['encomendas', 'customers'] },
  { parts: ['/recibo'], group: 'recibos', tableKeys: ['recibos', 'customers'] },
  { parts: ['/codigos'], group: 'codigos', tableKeys: ['codigos'] },
  { parts: ['/fornecedores'], group: 'fornecedores', tableKeys: ['fornecedores'] },
  { parts: ['/usuarios', '/config'], group: 'pessoas', tableKeys: ['pessoas'] },
  { parts: ['/compra-usados', '/venda-usados'], group: 'usados', tableKeys: ['usados', 'usados_vendas', 'usados_arquivos'] },
];

export function findRouteDataRow(path: string): RouteDataRow | null {
  const p = String(path ?? '').toLowerCase();
  return ROUTE_DATA_TABLE.find((row) => row.parts.some((part) => p.includes(part))) ?? null;
}

export type CollectionPreloader = (tableKey: string) => Promise<unknown>;

const preloadCollection: CollectionPreloader = async (tableKey) => {
  await getRepositoryByTableKey(tableKey)?.preloadLocal();
};

export interface RouteDataPreload {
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
