// The money pages in the real window on a fresh store: hand entries and
// exits on the cash-flow page reach the dashboard's "Saldo Diário", the
// reports' "Saldo" of today and the cash-flow "Saldo do Período" alike, and
// the check button reconciles and audits a consistent ledger. A concluded
// repair and a used phone bought and sold keep every ledger card inside a
// 1024 px window, and show people by name, not by their ids or references.
import { expect, test } from '../harness/fixtures';
import { FINANCEIRO_PAGE, FLUXO_PAGE, FluxoCaixaPage, LedgerList, RELATORIOS_PAGE, RelatoriosPage } from '../pages/finance-pages';
import { firstSignIn } from '../pages/login-page';
import { ORDENS_PAGE, OrdensPage } from '../pages/ordens-page';
import { PAINEL_PAGE, PainelPage } from '../pages/painel-page';
import { COMPRA_PAGE, UsadosPages, VENDA_PAGE } from '../pages/usados-pages';

const PRINCIPAL_PASSWORD = 'caixa-123';

test('hand entries agree on the dashboard, the reports and the cash flow, and the check finds nothing to mend', async ({ app }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  await layout.goTo(FLUXO_PAGE.path);
  const fluxo = new FluxoCaixaPage(app);
  await fluxo.handEntry('entrada', 'Reforço de caixa', 'Ana', '150,50');
  await fluxo.handEntry('saida', 'Pagamento fornecedor', 'Ana', '40,25');
  await app.waitFor(async () => ((await fluxo.cardValue(FLUXO_PAGE.periodBalance)) ?? '').includes('110,25'), { message: 'the period balance' });

  await fluxo.check();
  await app.waitFor(async () => (await fluxo.toasts()).includes(FLUXO_PAGE.checked), { message: 'the check toast' });

  await layout.goTo(RELATORIOS_PAGE.path);
  const rel = new RelatoriosPage(app);
  await app.waitFor(async () => ((await rel.cardValue(RELATORIOS_PAGE.balance)) ?? '').includes('110,25'), { message: 'the reports balance' });

  await layout.goTo(PAINEL_PAGE.path);
  const painel = new PainelPage(app);
  await app.waitFor(async () => (await painel.cardValue(PAINEL_PAGE.balanceCard)) === 'R$ 110,25', { message: 'the dashboard balance' });
  expect(await painel.cardValue(PAINEL_PAGE.balanceCard)).toBe('R$ 110,25');
});

test('after a concluded repair and a used phone sold, every ledger amount and button stays inside a 1024 px window', async ({ app }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  // A repair concluded in cash: its posting carries the order's internal reference.
  await layout.clickMenuItem(ORDENS_PAGE.path);
  await layout.waitForPage(ORDENS_PAGE.path);
  const ordens = new OrdensPage(app);
  await ordens.waitUntilShown();
  await ordens.openNew();
  await ordens.quickCreateCustomer('Marina Couto de Albuquerque');
  await ordens.setFields([
    ['equipamento', 'Celular'],
    ['marca', 'Samsung'],
  ]);
  await ordens.setFields([
    ['modelo', 'Galaxy A23'],
    ['defeito_descricao', 'Só liga aquecido e desliga sozinho depois de alguns minutos de uso'],
  ]);
  await ordens.saveAndWait(ORDENS_PAGE.created('OS-0001'));
  await ordens.waitForCard('OS-0001');
  await ordens.edit('OS-0001');
  await ordens.setFields([
    ['status', 'concluida'],
    ['valorServico', '150'],
  ]);
  await ordens.setFields([['formaPagamento', 'dinheiro']]);
  await ordens.saveAndWait(ORDENS_PAGE.updated('OS-0001'));

  // A used phone bought from a person and sold to another.
  const usados = new UsadosPages(app);
  await app.open(COMPRA_PAGE.path);
  await layout.waitForPage(COMPRA_PAGE.path);
  await app.waitFor(() => usados.hasText('Itens em estoque'), { message: 'the purchase page' });
  await usados.fill([
    [COMPRA_PAGE.sellerName, 'João Vendedor'],
    ['label:CPF/CNPJ', '529.982.247-25'],
    [COMPRA_PAGE.title, 'iPhone 11 64GB'],
    [COMPRA_PAGE.imei, '356789012345678'],
    ['label:Valor de compra (R$)', '800'],
  ]);
  await usados.clickButton(COMPRA_PAGE.save);
  await app.waitFor(async () => (await usados.toasts()).includes(COMPRA_PAGE.savedWithoutFiles), { timeoutMs: 20000, message: 'the purchase toast' });
  await app.open(VENDA_PAGE.path);
  await layout.waitForPage(VENDA_PAGE.path);
  await app.waitFor(() => usados.hasText(VENDA_PAGE.stockCard), { message: 'the sale page' });
  await usados.choose(VENDA_PAGE.stockSearch, 'iPhone', 'iPhone 11 64GB');
  await usados.fill([
    ['label:Nome *', 'Maria Compradora'],
    ['label:Valor de venda (R$) *', '1200'],
  ]);
  await usados.clickButton(VENDA_PAGE.confirm);
  await app.waitFor(() => usados.hasText(VENDA_PAGE.done), { timeoutMs: 20000, message: 'the sale' });

  // A 1024 px window (the window manager may keep it maximized: then the check below is void, so refuse it).
  await app.client.setWindowRect(null, null, 1024, 700).catch(() => undefined);
  await app.waitFor(() => app.run<boolean>('return document.documentElement.clientWidth <= 1024;'), { timeoutMs: 10000, message: 'a 1024 px window' });

  const ledger = new LedgerList(app);
  for (const path of [FINANCEIRO_PAGE.path, FLUXO_PAGE.path]) {
    await app.open(path);
    await layout.waitForPage(path);
    // the repair, the purchase and the sale
    const cards = await ledger.waitForCards(3);
    expect(cards.some((c) => c.text.includes('OS-0001')), `the repair's card on ${path}`).toBe(true);
    expect(cards.some((c) => c.text.includes('Venda Usado')), `the used-phone sale's card on ${path}`).toBe(true);
    expect(cards.flatMap((c) => c.outside), `parts past the window's edge on ${path}`).toEqual([]);
    // people by name, and no internal reference in what is shown
    expect(cards.some((c) => c.text.includes('Maria Compradora')), `the buyer's name on ${path}`).toBe(true);
    expect(cards.filter((c) => c.text.includes('Ref:')).map((c) => c.description), `references shown on ${path}`).toEqual([]);
  }
});
