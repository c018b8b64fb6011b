// See point-of-sale.config.mts. Each figure is the median of 25 runs.
import { test } from 'vitest';
import { freshData } from '../web/test-support/data-fresh';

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
  const { indexarClientes, filtrarClientes } = await import('../web/pages/ClientesPage');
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
  const fee = time(() => {
    for (let i = 0; i < 1000; i += 1) finance.calcularTaxaCartao(100, 'credito', (i % 12) + 1, STORE);
  });
  lines.push(`fee lookup (stored table): ${(fee / 1000 * 1000).toFixed(2)} µs each`);
  console.log(['', ...lines].join('\n'));
});
