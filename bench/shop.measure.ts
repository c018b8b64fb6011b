// See shop.config.mts. Each list figure is the median of 15 runs.
import { test } from 'vitest';
import { freshData } from '../web/test-support/data-fresh';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SIZES = [10_000, 100_000];

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(run: () => void, runs = 15): number {
  const out: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    run();
    out.push(performance.now() - t);
  }
  return median(out);
}

test('used-device and customer-order figures', async () => {
  const { data } = await freshData();
  data.persistStoreId(STORE, { force: true, reason: 'bench' });
  const compra = await import('../web/pages/shop/compra-usados-model');
  const encomendas = await import('../web/pages/shop/encomendas-model');
  const shop = await import('../web/shop/index');

  const lines: string[] = [];
  for (const n of SIZES) {
    const iso = (i: number) => new Date(1_740_000_000_000 + i * 1000).toISOString();
    const pessoas = Array.from({ length: n }, (_, i) => ({ id: `p-${i}`, nome: `Pessoa ${i} Souza`, telefone: `1199${String(i).padStart(7, '0')}`, cpfCnpj: '' }));
    const usados = Array.from({ length: n }, (_, i) => ({
      id: `u-${i}`,
      titulo: `iPhone ${i % 15} ${64 * (1 + (i % 4))}GB`,
      imei: String(350000000000000 + i),
      valorCompra: 500 + (i % 700),
      status: 'em_estoque' as const,
      vendedorId: `p-${i}`,
      created_at: iso(i),
    }));
    const arquivos = Array.from({ length: n }, (_, i) => ({
      id: `a-${i}`,
      usadoId: `u-${i % Math.max(1, Math.floor(n / 2))}`,
      kind: (i % 3 === 0 ? 'document' : 'photo') as 'photo' | 'document',
      bucket: '__local__',
      path: `f-${i}`,
      created_at: iso(i),
    }));
    const vendas = Array.from({ length: n }, (_, i) => ({ id: `v-${i}`, usadoId: `u-${i}`, valorVenda: 900, dataVenda: iso(i) }));
    const ordens = Array.from({ length: n }, (_, i) => ({
      id: `e-${i}`,
      clienteNome: `Cliente ${i}`,
      produto: `Produto ${i % 500}`,
      fornecedor: i % 2 ? 'Distribuidora' : undefined,
      status: ['solicitada', 'em_transito', 'recebida', 'cancelada'][i % 4],
      dataSolicitacao: iso(i),
      dataPrevisao: '2026-05-10',
      valor: 30,
    }));
    const ledger = Array.from({ length: n }, (_, i) => ({ id: `m-${i}`, origem_tipo: 'venda', origem_id: `x-${i}`, categoria: 'venda' }));

    const counts = time(() => compra.resumoCompra(usados, compra.contarArquivos(arquivos)));
    const porId = new Map(pessoas.map((p) => [p.id, p]));
    const indice = compra.indexarEstoque(usados, porId);
    const keystroke = time(() => compra.filtrarEstoque(indice, `iphone ${n % 15}`).slice(0, 8));
    const compradores = time(() => [...pessoas].sort((a, b) => a.nome.localeCompare(b.nome)), 5);
    const vendasPage = time(() => [...vendas].sort((a, b) => b.dataVenda.localeCompare(a.dataVenda)).slice(0, 8));
    const now = new Date();
    const pedidos = time(() => {
      encomendas.resumoEncomendas(ordens as never, now);
      encomendas.filtrarEncomendas(ordens as never, 'todos', 'produto 4').slice(0, 8);
    });
    const reversal = time(() => ledger.some((m) => m.origem_tipo === 'compra_usado' && m.origem_id === 'u-1' && m.categoria === 'Estorno de Compra Usado'));
    lines.push(
      `@${n}: purchase counts ${counts.toFixed(1)} ms · stock keystroke→page ${keystroke.toFixed(1)} ms · buyer options sort ${compradores.toFixed(1)} ms · ` +
        `sales first page ${vendasPage.toFixed(1)} ms · orders filter+counts ${pedidos.toFixed(1)} ms · reversal look-up ${reversal.toFixed(2)} ms`,
    );
  }

  console.log(['', ...lines].join('\n'));
  // The double's base64 runs in jsdom's script btoa, which is not the web
  // view's: the real window's figure comes from the bridge round-trip bench.
  const photo = new Uint8Array(10 * 1024 * 1024).map((_, i) => i & 0xff);
  try {
    const t0 = performance.now();
    await shop.writeUsadoFile({ id: 'bench-photo', blob: photo });
    const t1 = performance.now();
    const back = await shop.readUsadoFile('bench-photo', 'image/jpeg');
    const t2 = performance.now();
    console.log(`10 MiB photo: write ${(t1 - t0).toFixed(0)} ms, read ${(t2 - t1).toFixed(0)} ms (${back?.size ?? 0} bytes) through the Node double`);
  } catch (err) {
    console.log(`10 MiB photo through the Node double: not measured (${String(err)})`);
  }
});
