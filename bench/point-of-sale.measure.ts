// See point-of-sale.config.mts. Each figure is the median of 25 runs.
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { test } from 'vitest';
import { freshData } from '../web/test-support/data-fresh';
import { filtrarClientes, filtrarVendas, indexarClientes, indexarVendas } from '../web/test-support/search-reference';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SIZES = [10_000, 100_000];

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(run: () => void, runs = 25): number {
  const out: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    run();
    out.push(performance.now() - t);
  }
  return median(out);
}

test('point-of-sale figures', async () => {
  const { data } = await freshData();
  data.persistStoreId(STORE, { force: true, reason: 'bench' });
  const finance = await import('../web/finance/index');
  await finance.inicializarTaxasPadrao(STORE);
  await data.taxasPagamentoRepo.listAsync();

  const lines: string[] = [];
  for (const n of SIZES) {
    const clientes = Array.from({ length: n }, (_, i) => ({
      id: `c-${i}`,
      nome: `Cliente ${i} da Silva`,
      email: `cliente${i}@loja.com`,
      telefone: `(11) 9${String(i).padStart(4, '0')}-${String(i * 7).slice(-4).padStart(4, '0')}`,
      cpf: '',
      created_at: new Date(1_740_000_000_000 + i * 1000).toISOString(),
    }));
    const indexed = indexarClientes(clientes);
    const keystroke = time(() => {
      const list = filtrarClientes(indexed, `cliente ${Math.floor(n / 3)}`);
      list.slice(0, 8);
    });
    lines.push(`customer search keystroke @${n}: ${keystroke.toFixed(2)} ms`);
  }
  const { filtrarProdutosPicker, indexarProdutosPicker } = await import('../web/sales/ProductAutocomplete');
  const { VendaCard } = await import('../web/pages/sales/VendasPage');
  for (const n of SIZES) {
    const produtos = Array.from({ length: n }, (_, i) => ({
      id: `p-${i}`,
      nome: `Produto ${i} Capa`,
      marca: i % 2 ? 'Samsung' : 'Apple',
      modelo: `M${i % 50}`,
      codigoBarras: String(7_890_000_000_000 + i),
      categoria: 'Acessórios',
      descricao: 'Capa de silicone',
      preco: 25 + (i % 100),
      estoque: i % 7,
      ativo: true,
    }));
    const t0 = performance.now();
    const index = indexarProdutosPicker(produtos);
    const cold = performance.now() - t0;
    // a reload: a new list of the same cached product objects
    const t1 = performance.now();
    indexarProdutosPicker([...produtos]);
    const reload = performance.now() - t1;
    // a bar code near the end (a scan), a common word, and a miss: each scans
    // until 8 options or the end
    const scan = time(() => filtrarProdutosPicker(index, String(7_890_000_000_000 + n - 3)));
    const common = time(() => filtrarProdutosPicker(index, 'samsung'));
    const miss = time(() => filtrarProdutosPicker(index, 'nada-assim'));
    lines.push(
      `picker query @${n}: index at first open ${cold.toFixed(2)} ms, after a reload ${reload.toFixed(2)} ms; bar code ${scan.toFixed(2)} ms, common word ${common.toFixed(2)} ms, no match ${miss.toFixed(2)} ms`,
    );

    const vendas = Array.from({ length: n }, (_, i) => ({
      id: `v-${i}`,
      numero_venda: String(i + 1).padStart(4, '0'),
      numero_venda_num: i + 1,
      data: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
      vendedor: 'caixa@loja.com',
      clienteNome: `Cliente ${i}`,
      itens: [{ produtoId: `p-${i % 500}`, produtoNome: `Produto ${i % 500}`, produtoMarca: 'Apple', quantidade: 1, precoUnitario: 100, subtotal: 100 }],
      total: 100,
      total_final: 100,
      taxa_cartao_valor: i % 3 ? 0 : 8.99,
      total_liquido: i % 3 ? 100 : 91.01,
      formaPagamento: i % 3 ? 'dinheiro' : 'credito',
      parcelas: i % 3 ? 1 : 3,
      storeId: STORE,
    })) as never[];
    const indexed = indexarVendas(vendas);
    const search = time(() => {
      const page = filtrarVendas(indexed, `cliente ${Math.floor(n / 3)}`).slice(0, 8);
      renderToStaticMarkup(createElement('div', null, page.map((v: { id: string }) => createElement(VendaCard, { key: v.id, venda: v as never, podeExcluir: true, onExcluir: () => undefined }))));
    });
    const firstPage = time(() => {
      const page = filtrarVendas(indexed, '').slice(0, 8);
      renderToStaticMarkup(createElement('div', null, page.map((v: { id: string }) => createElement(VendaCard, { key: v.id, venda: v as never, podeExcluir: true, onExcluir: () => undefined }))));
    });
    lines.push(`sales search + first page of 8 cards @${n}: ${search.toFixed(2)} ms (no search: ${firstPage.toFixed(2)} ms)`);
  }
  const fee = time(() => {
    for (let i = 0; i < 1000; i += 1) finance.calcularTaxaCartao(100, 'credito', (i % 12) + 1, STORE);
  });
  lines.push(`fee lookup (stored table): ${(fee / 1000 * 1000).toFixed(2)} µs each`);
  console.log(['', ...lines].join('\n'));
});
