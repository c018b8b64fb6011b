// @vitest-environment jsdom
// What a start, a sign-in, the dashboard, the sales, products and stock pages
// and a sale rung at once read, over a store that already holds products,
// sales and postings: the sales, the ledger, the catalogue and the customers
// are never read whole (the host's bulk read of the table, or the page's own
// whole select), so none of it grows with the shop's history.
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wholeReads } from '../test-support/data-faults';
import { freshSales, linha, produtoDe, STORE, type SalesWorld } from '../test-support/sales-fixtures';
import type { Venda } from './types';

const idle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

// A shop's earlier run: a product, three sales and their postings.
async function earlierRun(root: string): Promise<string> {
  const w = await freshSales({ root });
  const produto = produtoDe(await w.sales.criarProduto({ nome: 'Capa', preco: 10, estoque: 50 }));
  for (let i = 0; i < 3; i++) {
    const r = await w.sales.criarVenda({ vendedor: 'Ana', itens: [linha(produto.id, 1, 10)], formaPagamento: 'dinheiro' });
    if (!r.ok) throw new Error(r.motivo);
  }
  await w.data.ordensRepo.upsert({
    id: 'os1',
    numero: 'OS-0001',
    clienteId: 'c1',
    clienteNome: 'Ana',
    equipamento: 'Celular',
    defeito: 'Tela',
    dataAbertura: new Date().toISOString(),
    status: 'aberta',
  });
  await w.data.cobrancasRepo.upsert({
    id: 'cb1',
    clienteId: 'c1',
    clienteNome: 'Ana',
    descricao: 'Conserto',
    valor: 50,
    vencimento: '2020-01-01',
    status: 'pendente',
  });
  await w.data.flushPendingWrites();
  return produto.id;
}

const MENU_PAGES = ['/painel', '/vendas', '/produtos', '/estoque', '/fluxo-caixa'];

// Each page opened as the menu opens it, until its first cards are on screen.
async function openSalesPages(produtoNome: string): Promise<void> {
  const { cleanup, render, screen } = await import('@testing-library/react');
  const { createElement } = await import('react');
  const { MemoryRouter, Route, Routes } = await import('react-router');
  const { VendasPage } = await import('../pages/sales/VendasPage');
  const { ProdutosPage } = await import('../pages/sales/ProdutosPage');
  const { EstoquePage } = await import('../pages/sales/EstoquePage');
  const open = async (path: string, page: () => React.ReactElement | null, firstCard: () => Promise<unknown>) => {
    render(
      createElement(
        MemoryRouter,
        { initialEntries: [path] },
        createElement(Routes, null, createElement(Route, { path, element: createElement(page) })),
      ),
    );
    await firstCard();
    cleanup();
  };
  const slow = { timeout: 8000 };
  await open('/vendas', VendasPage, () => screen.findAllByRole('article', {}, slow));
  await open('/produtos', ProdutosPage, () => screen.findAllByText(produtoNome, {}, slow));
  await open('/estoque', EstoquePage, () => screen.findByText(produtoNome, { selector: '.estoque-card h3' }, slow));
}

// The start as the boot runs it, the sign-in, the signed-in area's warm-ups,
// the dashboard's figures, the attention centre and the menu's sales pages,
// then a sale at once.
async function startSignInDashboardAndSale(w: SalesWorld, produtoId: string): Promise<Venda> {
  const { signInAs } = await import('../test-support/access-fixtures');
  const { preloadRouteData, startCriticalPrefetch } = await import('../shell/prefetch');
  const { figurasPainelDoHost } = await import('../finance/janelas');
  const { janelaPainel } = await import('../finance/painel');
  const { computeAttentionItems } = await import('../shell/attention');
  await w.data.preloadCoreRepositories();
  signInAs('admin', { storeId: STORE });
  startCriticalPrefetch();
  for (const path of MENU_PAGES) preloadRouteData(path);
  await figurasPainelDoHost(janelaPainel('week'));
  computeAttentionItems(new Date());
  await openSalesPages('Capa');
  const r = await w.sales.criarVenda({ vendedor: 'Bia', itens: [linha(produtoId, 1, 10)], formaPagamento: 'pix' });
  if (!r.ok) throw new Error(r.motivo);
  // the warm-ups run on idle time: let them all run before counting
  await idle(2500);
  await w.data.flushPendingWrites();
  return r.venda;
}

describe('a start, a sign-in, the dashboard, the sales pages and a sale rung at once', () => {
  it.each([
    { name: 'in a store with its sale counter', counter: true },
    { name: 'in a store from before the counter, whose highest number is read from the index', counter: false },
  ])('read neither the sales, the ledger, the catalogue nor the customers whole, $name', async ({ counter }) => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-start-reads-'));
    try {
      const produtoId = await earlierRun(root);
      const w = await freshSales({ root, keepStorage: true });
      if (!counter) {
        const db = await w.data.openStoreDatabase(STORE);
        await db.execute("DELETE FROM kv WHERE key = 'counter:venda'");
      }
      w.faults.clear();
      const venda = await startSignInDashboardAndSale(w, produtoId);
      expect(venda.numero_venda).toBe('0004');
      const reads = wholeReads(w.faults);
      expect(reads.sales ?? 0, 'whole reads of the sales').toBe(0);
      expect(reads.finance ?? 0, 'whole reads of the ledger').toBe(0);
      expect(reads.products ?? 0, 'whole reads of the catalogue').toBe(0);
      expect(reads.customers ?? 0, 'whole reads of the customers').toBe(0);
      expect(reads.orders ?? 0, 'whole reads of the service orders').toBe(0);

      // the collection API still answers the whole, for a reader that asks
      expect((await w.sales.listarVendasAsync()).map((v) => v.numero_venda).sort()).toEqual(['0001', '0002', '0003', '0004']);
      expect(await w.finance.listarMovimentacoesAsync()).toHaveLength(4);
      expect((await w.sales.listarProdutosAsync()).map((p) => [p.id, p.estoque])).toEqual([[produtoId, 46]]);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it('the dashboard and the attention centre read neither the service orders nor the receivables whole, and count them from the host', async () => {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-start-reads-'));
    try {
      await earlierRun(root);
      const w = await freshSales({ root, keepStorage: true });
      w.faults.clear();
      const { signInAs } = await import('../test-support/access-fixtures');
      const { figurasPainelDoHost } = await import('../finance/janelas');
      const { janelaPainel } = await import('../finance/painel');
      const { computeAttentionItems } = await import('../shell/attention');
      const { EM_ABERTO_EVENT } = await import('../finance/em-aberto');
      await w.data.preloadCoreRepositories();
      signInAs('admin', { storeId: STORE });
      // as the start does once signed in: collections without an index yet get theirs
      expect(await w.data.moveStoreIndex()).toBe(true);
      const painel = await figurasPainelDoHost(janelaPainel('week'));
      expect(painel.dados).toMatchObject({ osAbertasJanela: 1, osAbertasTotal: 1 });
      const contado = new Promise<void>((resolve) => window.addEventListener(EM_ABERTO_EVENT, () => resolve(), { once: true }));
      computeAttentionItems(new Date());
      await contado;
      const items = computeAttentionItems(new Date());
      expect(items.filter((i) => ['ordens-abertas', 'cobrancas-vencidas'].includes(i.id)).map((i) => [i.id, i.count])).toEqual([
        ['ordens-abertas', 1],
        ['cobrancas-vencidas', 1],
      ]);
      await idle(500);
      const reads = wholeReads(w.faults);
      expect(reads.orders ?? 0, 'whole reads of the service orders').toBe(0);
      expect(reads.cobrancas ?? 0, 'whole reads of the receivables').toBe(0);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});
