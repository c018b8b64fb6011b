// See printing.config.mts. Sales are written as plain rows straight into the
// store's file (the data store reads plain and sealed rows alike), so the
// load figure is the document builder over a loaded collection, not the
// decryption of the first load (bench/data-store measures that).
import * as nodePath from 'node:path';
import * as nodeFs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'vitest';
import { freshData } from '../web/test-support/data-fresh';
import type { PrintData } from '../web/printing/types';

const Database = createRequire(nodePath.join(__dirname, '..', 'web', 'package.json'))(
  'better-sqlite3',
) as typeof import('better-sqlite3');

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SALES = Number(process.env.KESTROVA_BENCH_SALES ?? 100_000);
const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 200);
const LOADS = Number(process.env.KESTROVA_BENCH_LOADS ?? 25);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs: number[]) => Math.max(...xs);
const fmt = (x: number) => `${x.toFixed(3)} ms`;

function time(runs: number, fn: () => unknown): number[] {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    out.push(performance.now() - t);
  }
  return out;
}

function venda(i: number): Record<string, unknown> {
  return {
    id: `venda-${String(i).padStart(7, '0')}`,
    numero_venda: String(i).padStart(4, '0'),
    data: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
    vendedor: 'atendente',
    clienteNome: 'Cliente de Teste da Silva',
    itens: [
      { produtoId: `p${i % 500}`, produtoNome: 'Película de vidro 3D', quantidade: 2, precoUnitario: 19.9, subtotal: 39.8 },
      { produtoId: `p${(i + 7) % 500}`, produtoNome: 'Capa anti-impacto', quantidade: 1, precoUnitario: 49.9, subtotal: 49.9 },
    ],
    total: 89.7,
    total_final: 89.7,
    formaPagamento: 'pix',
  };
}

test('printing figures', async () => {
  const { data, dirs } = await freshData();
  data.persistStoreId(STORE, { force: true });
  const escpos = await import('../web/printing/escpos');
  const documents = await import('../web/printing/documents');
  const company = { nome: 'Loja Sol Celulares', cnpj: '12.345.678/0001-90', telefone: '1133334444', endereco: 'Rua A, 10', cidade: 'São Paulo', estado: 'SP' };

  const bigSale: PrintData = {
    tipo: 'venda',
    numero: 'V-0042',
    clienteNome: 'Maria Aparecida dos Santos',
    data: '2025-03-05T17:07:00.000Z',
    itens: Array.from({ length: 100 }, (_, i) => ({
      nome: `Película de vidro 3D modelo ${i}`,
      quantidade: 1 + (i % 3),
      preco: 19.9 + i,
      marca: 'Samsung',
      modelo: `Galaxy A${i}`,
      descricao: `Cor: preta | IMEI: 35${String(i).padStart(13, '0')}`,
    })),
    valorTotal: 9999.9,
    formaPagamento: 'credito',
    parcelas: '3x de R$ 3.333,30',
    termosGarantia: 'TERMOS DE GARANTIA: Garantia de 3 meses contra defeitos de fabricação.',
  };
  const longTerms = Array.from({ length: 40 }, (_, i) => `Cláusula ${i + 1}: o aparelho deve ser apresentado com este comprovante; não cobre mau uso.`).join('\n');
  const order: PrintData = {
    tipo: 'ordem-servico',
    numero: 'OS-0012',
    clienteNome: 'Maria Aparecida dos Santos Oliveira Pereira',
    clienteTelefone: '11987654321',
    equipamento: 'Celular',
    marca: 'Motorola',
    modelo: 'Moto G84',
    data: '2025-03-05T17:07:00.000Z',
    defeito: 'Não liga • Tela quebrada • Sem sinal • Troca de conector e Outro',
    valorTotal: 350,
    formaPagamento: 'pix',
    termosGarantia: longTerms,
  };

  time(50, () => escpos.buildEscposDocument(bigSale, company, '80mm'));
  const saleRuns = time(RUNS, () => escpos.buildEscposDocument(bigSale, company, '80mm'));
  const saleBytes = escpos.buildEscposDocument(bigSale, company, '80mm').length;
  time(50, () => escpos.buildEscposDocument(order, company, '58mm'));
  const orderRuns = time(RUNS, () => escpos.buildEscposDocument(order, company, '58mm'));
  const orderBytes = escpos.buildEscposDocument(order, company, '58mm').length;

  const file = nodePath.join(dirs.appData, 'db', `kestrova-${STORE}.db`);
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.exec('CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)');
  const insert = db.prepare('INSERT INTO records VALUES (?, ?, ?, ?, ?)');
  db.transaction(() => {
    for (let i = 0; i < SALES; i++) {
      const row = venda(i);
      insert.run(`sales::${row.id}`, 'sales', row.id, JSON.stringify(row), i);
    }
  })();
  db.close();
  let t = performance.now();
  const loaded = await data.vendasRepo.listAsync();
  const firstLoad = performance.now() - t;
  if (loaded.length !== SALES) throw new Error(`loaded ${loaded.length} of ${SALES}`);
  const target = `venda-${String(SALES - 1).padStart(7, '0')}`;
  const loads: number[] = [];
  for (let i = 0; i < LOADS; i++) {
    t = performance.now();
    const doc = await documents.loadPrintDocument('sale', target);
    loads.push(performance.now() - t);
    if (!doc) throw new Error('sale not found');
  }

  console.log(
    [
      '',
      '[bench:printing]',
      `buildEscposDocument, 100-item sale on 80 mm (${saleBytes} bytes): median ${fmt(median(saleRuns))}, worst ${fmt(worst(saleRuns))} over ${RUNS}`,
      `buildEscposDocument, service order with ${longTerms.length}-character terms on 58 mm (${orderBytes} bytes): median ${fmt(median(orderRuns))}, worst ${fmt(worst(orderRuns))} over ${RUNS}`,
      `loadPrintDocument('sale') among ${SALES.toLocaleString('en-US')} loaded sales: median ${fmt(median(loads))}, worst ${fmt(worst(loads))} over ${LOADS} (first collection load ${firstLoad.toFixed(0)} ms, not included)`,
      '',
    ].join('\n'),
  );
});
