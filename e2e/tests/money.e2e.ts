// The money pages against the ledger in the real window, on a fresh store and
// one started program: after a cash sale and a credit sale made on the point
// of sale and a receivable marked paid, the dashboard's "Saldo Diário", the
// reports' "Saldo" of today and the cash flow's "Saldo do Período" equal the
// ledger's entries minus exits, and the dashboard's "Vendas" and sector bars
// match the postings; a receipt adds its entry and its deletion mirrors it;
// a duplicate sale posting and an orphan posting planted in the ledger are
// mirrored by "🔄 Atualizar" and the totals are right again.
import { expect, test } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { AppLayoutPage } from '../pages/app-layout';
import { COBRANCAS_PAGE, CobrancasPage, FLUXO_PAGE, FluxoCaixaPage, plantLedgerRows, RECIBO_PAGE, ReciboPage, RELATORIOS_PAGE, RelatoriosPage } from '../pages/finance-pages';
import { firstSignIn } from '../pages/login-page';
import { PAINEL_PAGE, PainelPage } from '../pages/painel-page';
import { PRODUTOS_PAGE, ProdutosPage } from '../pages/produtos-page';
import { type Movimento, StoreRecords } from '../pages/store-records';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';

const PRINCIPAL_PASSWORD = 'dinheiro-123';
const DELETION_CODE = '1357';
const CAPA = { nome: 'Capa Silicone', preco: '50.00', estoque: '5' };
const FONE = { nome: 'Fone Bluetooth', preco: '100.00', estoque: '3', codigoBarras: '7891234567895' };

const ENTRADAS = new Set(['venda', 'venda_usado', 'servico', 'entrada', 'cobranca', 'encomenda']);
const cents = (v: number) => Math.round(v * 100);
// Entries minus exits, as every money page sums the ledger.
const saldo = (ledger: Movimento[]) => ledger.reduce((s, m) => s + (ENTRADAS.has(m.tipo) ? cents(m.valor) : -cents(Math.abs(m.valor))), 0) / 100;
// Money as every page writes it ("R$ 1.234,56"), read with the page objects' plain spaces.
const painelMoney = (v: number) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(v).replace(/\u00a0/g, ' ');
const digits = (text: string | null) => (text ?? '').replace(/[^\d,-]/g, '');

function todayKey(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** Every page's balance equals `expected`: dashboard, reports (today) and cash flow. */
async function balancesAgree(app: KestrovaApp, layout: AppLayoutPage, expected: number): Promise<void> {
  const text = expected.toFixed(2).replace('.', ',');
  await layout.goTo(FLUXO_PAGE.path);
  const fluxo = new FluxoCaixaPage(app);
  await app.waitFor(async () => digits(await fluxo.cardValue(FLUXO_PAGE.periodBalance)) === text, { message: `the period balance ${text}` });

  await layout.goTo(RELATORIOS_PAGE.path);
  const rel = new RelatoriosPage(app);
  await app.waitFor(async () => digits(await rel.cardValue(RELATORIOS_PAGE.balance)) === text, { message: `the reports balance ${text}` });

  await layout.goTo(PAINEL_PAGE.path);
  const painel = new PainelPage(app);
  await app.waitFor(async () => (await painel.cardValue(PAINEL_PAGE.balanceCard)) === painelMoney(expected), { message: `the dashboard balance ${text}` });
}

test('sales, a paid receivable and a receipt agree on every money page with the ledger, and planted faults are mirrored', async ({ app, profile }) => {
  const startedOn = todayKey();
  const records = new StoreRecords(app, profile);

  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);
  await records.storeDeletionCode(DELETION_CODE);

  await layout.goTo(PRODUTOS_PAGE.path);
  const produtos = new ProdutosPage(app);
  await produtos.waitUntilShown();
  await produtos.create(CAPA);
  await produtos.create(FONE);

  // A cash sale and a credit sale in 3x on the point of sale.
  await layout.goTo(VENDAS_PAGE.path);
  const vendas = new VendasPage(app);
  await vendas.waitUntilShown();
  await vendas.openNewSale();
  await vendas.addProductByTyping('silic', CAPA.nome);
  await vendas.finish();
  await vendas.waitForCard('V-0001');
  await vendas.openNewSale();
  await vendas.addProductByScan(FONE.codigoBarras, FONE.nome);
  await vendas.setPayment('credito', 3);
  await vendas.finish();
  await vendas.waitForCard('V-0002');

  // A receivable registered pending, then marked paid.
  await layout.goTo(COBRANCAS_PAGE.path);
  const cobrancas = new CobrancasPage(app);
  await cobrancas.waitUntilShown();
  await cobrancas.createWithNewCustomer({ cliente: 'Joana Lima', valor: '40', vencimento: startedOn, descricao: 'Conserto de tela' });
  expect((await records.ledger()).filter((m) => m.origem_tipo === 'cobranca')).toEqual([]);
  await cobrancas.markPaid('Joana Lima');

  let ledger = await records.ledger();
  expect(ledger.map((m) => [m.tipo, m.valor]).sort()).toEqual([
    ['entrada', 40],
    ['taxa_cartao', 8.99],
    ['venda', 100],
    ['venda', 50],
  ]);
  const balance = saldo(ledger);
  expect(balance).toBe(181.01);
  await balancesAgree(app, layout, balance);

  // On the dashboard: "Vendas" is the sale postings, the bars are the entries by sector.
  const painel = new PainelPage(app);
  const vendasTotal = ledger.filter((m) => m.tipo === 'venda').reduce((s, m) => s + m.valor, 0);
  const cobrancasTotal = ledger.filter((m) => m.origem_tipo === 'cobranca').reduce((s, m) => s + m.valor, 0);
  expect(await painel.cardValue(PAINEL_PAGE.salesCard)).toBe(painelMoney(vendasTotal));
  const bars = await app.waitFor(async () => {
    const b = await painel.sectorBars();
    return b.length === 3 ? b : null;
  }, { message: 'the sector bars' });
  expect(bars.map((b) => b.label)).toEqual(['Vendas', 'Ordens de Serviço', 'Cobranças']);
  expect(bars[1].height).toBe(0);
  expect(bars[2].height / bars[0].height).toBeCloseTo(cobrancasTotal / vendasTotal, 3);

  // A receipt adds its entry; deleting it mirrors that entry.
  await layout.goTo(RECIBO_PAGE.path);
  const recibos = new ReciboPage(app);
  await recibos.waitUntilShown();
  await recibos.generate('Carlos Souza', '10', 'Película aplicada');
  ledger = await records.ledger();
  const entradaRecibo = ledger.filter((m) => m.categoria === 'recibo');
  expect(entradaRecibo.map((m) => [m.tipo, m.valor, m.origem_tipo])).toEqual([['entrada', 10, 'manual']]);
  expect(saldo(ledger)).toBe(191.01);
  await balancesAgree(app, layout, 191.01);

  await layout.goTo(RECIBO_PAGE.path);
  await recibos.waitUntilShown();
  await recibos.deleteFirst(DELETION_CODE);
  ledger = await records.ledger();
  const espelho = ledger.filter((m) => m.categoria === 'ESTORNO_MANUAL');
  expect(espelho.map((m) => [m.tipo, m.valor])).toEqual([['saida', 10]]);
  expect(saldo(ledger)).toBe(181.01);
  await balancesAgree(app, layout, 181.01);

  // A duplicate of the cash sale's posting and a posting of a sale that does not exist.
  const original = ledger.find((m) => m.tipo === 'venda' && m.valor === 50)!;
  const now = new Date().toISOString();
  await plantLedgerRows(app, profile, [
    { ...original, id: 'e2e-duplicada', data: now },
    {
      id: 'e2e-orfa',
      tipo: 'venda',
      valor: 30,
      responsavel: 'Sistema',
      descricao: 'Venda sem documento',
      data: now,
      origem_tipo: 'venda',
      origem_id: 'venda-que-nao-existe',
      categoria: 'venda',
      forma_pagamento: 'dinheiro',
      storeId: (original as Movimento & { storeId?: string }).storeId,
    },
  ]);
  await layout.goTo(FLUXO_PAGE.path);
  const fluxo = new FluxoCaixaPage(app);
  await fluxo.check();
  await app.waitFor(
    async () => {
      const l = await records.ledger();
      return l.length >= ledger.length + 4 && saldo(l) === 181.01;
    },
    { timeoutMs: 20000, message: 'both planted postings mirrored' },
  );
  ledger = await records.ledger();
  const planted = ledger.filter((m) => m.id === 'e2e-duplicada' || m.id === 'e2e-orfa');
  expect(planted).toHaveLength(2);
  expect(saldo(ledger)).toBe(181.01);
  await balancesAgree(app, layout, 181.01);

  // The windows count by local date: a run across midnight says so instead of failing obscurely.
  expect(todayKey(), 'the local date changed during the run; run it again').toBe(startedOn);
});
