// How the window looks, measured where the shop sees it: the layout, on one
// started program. At 1024 and 1366 px the list and card pages show long
// names whole or ended by an ellipsis with the full name as title, metric
// values on one line (a sign beside its amount), the backup page's labels
// apart from their values; with the sale form open a toast leaves
// "Cancelar", "Finalizar Venda" and the dialog's close button free, and a
// real click on "Finalizar Venda" reaches it.
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { FINALIZAR_BUTTON, LAYOUT_WIDTHS, LIST_PAGES, LookChecks } from '../pages/look-checks';
import { firstSignIn } from '../pages/login-page';
import { ProdutosPage } from '../pages/produtos-page';
import { FluxoCaixaPage } from '../pages/finance-pages';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';
import { CLICK_BUTTON, watchToasts } from '../pages/shared-scripts';

const LONG_PRODUCTS = [
  { nome: 'Capinha Anti-impacto Transparente Reforçada para Samsung Galaxy A54 5G', categoria: 'Capinhas e Películas Premium', preco: '49.9', estoque: '12' },
  { nome: 'Película de Vidro 3D Privacidade iPhone 15 Pro Max com Aplicador', categoria: 'Chips', preco: '89.9', estoque: '4' },
  { nome: 'Cabo USB-C 1m Reforçado Nylon Trançado Carregamento Rápido 60W', categoria: 'Cabos e Carregadores Originais', preco: '39.9', estoque: '0' },
];

test('at 1024 and 1366 px long names fit or end in an ellipsis with the full name, values keep their sign, and a toast leaves the sale form buttons clickable', async ({
  app,
}) => {
  const look = new LookChecks(app);
  const layout = await firstSignIn(app, 'vitrine-123');
  await layout.goTo('/produtos');
  const produtos = new ProdutosPage(app);
  await produtos.waitUntilShown();
  for (const p of LONG_PRODUCTS) await produtos.create(p);
  await layout.goTo('/fluxo-caixa');
  // R$ 3.737,30 of entries, each below the amount that asks for a confirmation.
  const fluxo = new FluxoCaixaPage(app);
  for (const valor of ['999,99', '999,99', '999,99', '737,33']) await fluxo.handEntry('entrada', 'Reforço de caixa do dia', 'Balcão', valor);

  for (const { width, height } of LAYOUT_WIDTHS) {
    await look.resize(width, height);
    for (const { path, view } of LIST_PAGES) {
      await layout.goTo(path);
      if (view) await app.waitFor(() => app.run<boolean>(CLICK_BUTTON, view, '.main-content'), { message: `the view "${view}"` });
      await delay(400);
      expect(await look.textFaults(), `${path}${view ? ` (${view})` : ''} at ${width} px`).toEqual([]);
      expect(await look.brokenValues(), `${path} at ${width} px`).toEqual([]);
      expect(await look.labelsRunIntoValues(), `${path} at ${width} px`).toEqual([]);
    }
  }

  // The smallest window, where the sale form reaches nearest the corners.
  await look.resize(1024, 700);
  await layout.goTo(VENDAS_PAGE.path);
  const vendas = new VendasPage(app);
  await vendas.waitUntilShown();
  await vendas.openNewSale();
  // An empty sale is refused with a toast, the form staying open.
  await layout.clickSelector(FINALIZAR_BUTTON);
  await app.waitFor(async () => (await look.toastCount()) > 0, { message: 'a toast over the open sale form' });
  expect(await look.saleDialogButtons()).toEqual(
    ['Cancelar', 'Finalizar Venda', '×'].map((b) => ({ button: b, found: true, covered: false, reached: true })),
  );
  // A real pointer click, as the clerk's next one, lands on the button: a second refusal toast comes.
  const collected = await watchToasts(app);
  await layout.clickSelector(FINALIZAR_BUTTON);
  await app.waitFor(async () => (await collected()).length > 0, { message: 'the second click to reach "Finalizar Venda"', timeoutMs: 5000 });
}, 400_000);
