// @vitest-environment jsdom
// Page and data warm-ups: which path warms which page, one load per page
// however often it is asked, a failed load tried again, one data preload
// per store and group, again after a store change.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STORE_CHANGED_EVENT, persistStoreId } from '../data';
import { PAGE_TABLE } from '../pages/page-table';
import {
  CRITICAL_PREFETCH_KEYS,
  createPageWarmUp,
  createRouteDataPreload,
  findPrefetchEntry,
  findRouteDataRow,
  type PagePrefetchEntry,
} from './prefetch';

describe('which page a path warms', () => {
  it.each([
    ['/', 'painel'],
    ['/painel', 'painel'],
    ['/VENDAS', 'vendas'],
    ['/vendas/123', 'vendas'],
    ['/venda-usados', 'venda-usados'],
    ['/produtos', 'produtos'],
    ['/produtos-diagnostico', null],
    ['/configuracoes', 'configuracoes'],
    ['/configuracoes-termos-garantia', 'termos-garantia'],
    ['/ajuda', 'ajuda'],
    ['/autoajuda', null],
    ['/login', null],
    ['/fluxo-caixa', 'fluxo-caixa'],
  ])('%s warms %s', (path, key) => {
    expect(findPrefetchEntry(path)?.key ?? null).toBe(key);
  });

  it.each(PAGE_TABLE.flatMap((page) => (page.warmUp ? [[page.path, page.warmUp.key] as const] : [])))(
    "the page's own address %s warms it (%s), not a page earlier in the table",
    (path, key) => {
      expect(findPrefetchEntry(path)?.key).toBe(key);
    },
  );

  it('the queue warmed after the first idle keeps its order', () => {
    expect(CRITICAL_PREFETCH_KEYS).toEqual([
      'painel',
      'clientes',
      'produtos',
      'vendas',
      'ordens',
      'financeiro',
      'relatorios',
      'fluxo-caixa',
      'cobrancas',
      'estoque',
      'compra-usados',
      'venda-usados',
      'backup',
      'configuracoes',
      'atualizacoes',
    ]);
  });

  it.each([
    ['/vendas', null, null],
    ['/produtos', null, null],
    ['/estoque', null, null],
    ['/clientes', null, null],
    ['/relatorios', null, null],
    ['/fluxo-caixa', null, null],
    ['/cobrancas', null, null],
    ['/devolucao', 'devolucoes', ['devolucoes']],
    ['/ordens', 'ordens', ['orders']],
    ['/configuracoes-termos-garantia', 'pessoas', ['pessoas']],
    ['/venda-usados', 'usados', ['usados', 'usados_vendas', 'usados_arquivos']],
    ['/painel', null, null],
  ])('%s preloads the group %s', (path, group, keys) => {
    const row = findRouteDataRow(path);
    expect(row?.group ?? null).toBe(group);
    expect(row ? [...row.tableKeys] : null).toEqual(keys);
  });
});

describe('loading page modules', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  function table(load: () => Promise<unknown>): PagePrefetchEntry[] {
    return [{ key: 'vendas', matches: (p) => p.includes('/vendas'), load }];
  }

  it('two hovers over a link to /vendas load the page once', async () => {
    const load = vi.fn(() => Promise.resolve({}));
    const warm = createPageWarmUp(table(load));
    warm.installLinkPrefetch(document);
    document.body.innerHTML = '<a href="/vendas"><span id="label">Vendas</span></a><a href="https://example.com/vendas">fora</a>';
    const label = document.getElementById('label')!;
    label.dispatchEvent(new Event('pointerover', { bubbles: true }));
    label.dispatchEvent(new Event('pointerover', { bubbles: true }));
    document.querySelector('a[href^="https"]')!.dispatchEvent(new Event('pointerover', { bubbles: true }));
    await vi.advanceTimersByTimeAsync(500);
    label.dispatchEvent(new Event('pointerover', { bubbles: true }));
    await vi.advanceTimersByTimeAsync(500);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('a failed load is silent and tried again at the next request', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('Importing a module script failed.')).mockResolvedValue({});
    const warm = createPageWarmUp(table(load));
    await expect(warm.prefetchRouteNow('/vendas')).resolves.toBeUndefined();
    await warm.prefetchRouteNow('/vendas');
    await warm.prefetchRouteNow('/vendas');
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('a load in flight is shared, and prefetchRouteNow gives up waiting at its time-out', async () => {
    let finish!: () => void;
    const load = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const warm = createPageWarmUp(table(load));
    let settled = false;
    void warm.prefetchRouteNow('/vendas', 'sidebar-click', 120).then(() => (settled = true));
    warm.prefetchRoute('/vendas', 'sidebar');
    await vi.advanceTimersByTimeAsync(200);
    expect(settled).toBe(true);
    expect(load).toHaveBeenCalledTimes(1);
    finish();
  });

  it('the critical queue loads one page at a time and is skipped in low-end mode', async () => {
    const order: string[] = [];
    const entries: PagePrefetchEntry[] = ['painel', 'clientes', 'produtos'].map((key) => ({
      key,
      matches: () => false,
      load: async () => {
        order.push(key);
      },
    }));
    document.documentElement.setAttribute('data-low-end', '1');
    const lowEnd = createPageWarmUp(entries);
    lowEnd.startCriticalPrefetch();
    await vi.advanceTimersByTimeAsync(2000);
    expect(order).toEqual([]);
    document.documentElement.removeAttribute('data-low-end');

    const warm = createPageWarmUp(entries);
    warm.startCriticalPrefetch();
    warm.startCriticalPrefetch();
    await vi.advanceTimersByTimeAsync(160);
    expect(order).toEqual(['painel']);
    await vi.advanceTimersByTimeAsync(120);
    expect(order).toEqual(['painel', 'clientes']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(order).toEqual(['painel', 'clientes', 'produtos']);
  });
});

describe('route data preload', () => {
  const STORE_A = '11111111-2222-4333-8444-555555555555';
  const STORE_B = '99999999-8888-4777-8666-555555555555';

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    persistStoreId(STORE_A, { force: true, reason: 'test' });
  });
  afterEach(() => vi.useRealTimers());

  it('runs once per store and group, and again for the new store after a store change', async () => {
    const preload = vi.fn(async (_: string) => undefined);
    const { preloadRouteData } = createRouteDataPreload(preload);
    preloadRouteData('/usuarios');
    preloadRouteData('/config');
    preloadRouteData('/painel');
    await vi.advanceTimersByTimeAsync(400);
    expect(preload.mock.calls.map((c) => c[0])).toEqual(['pessoas']);

    persistStoreId(STORE_B, { force: true, reason: 'test' });
    window.dispatchEvent(new CustomEvent(STORE_CHANGED_EVENT, { detail: { storeId: STORE_B, previousStoreId: STORE_A } }));
    preloadRouteData('/config');
    await vi.advanceTimersByTimeAsync(400);
    expect(preload).toHaveBeenCalledTimes(2);
  });

  it('in low-end mode the collections load one after another and a failure does not stop the next', async () => {
    document.documentElement.setAttribute('data-low-end', '1');
    const started: string[] = [];
    const preload = vi.fn((key: string) => {
      started.push(key);
      return key === 'usados' ? Promise.reject(new Error('db')) : new Promise<void>((r) => setTimeout(r, 50));
    });
    createRouteDataPreload(preload).preloadRouteData('/compra-usados');
    await vi.advanceTimersByTimeAsync(351);
    expect(started).toEqual(['usados', 'usados_vendas']);
    await vi.advanceTimersByTimeAsync(50);
    expect(started).toEqual(['usados', 'usados_vendas', 'usados_arquivos']);
    document.documentElement.removeAttribute('data-low-end');
  });
});
