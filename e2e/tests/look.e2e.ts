// How the window looks, measured where the shop sees it.
//
// Starts: the screen is grabbed every few tens of milliseconds from before
// the program starts until its first-start form has settled, ten starts in
// a row. Every frame is either the empty desktop or the splash, or the
// settled form: never the form without its words, nor its words in another
// face (a face that arrives late redraws every line). The settled frames of
// all starts are the same picture.
//
// Layout, on one started program: at 1024 and 1366 px the list and card
// pages show long names whole or ended by an ellipsis with the full name as
// title, metric values on one line (a sign beside its amount), the backup
// page's labels apart from their values; with the sale
// form open a toast leaves "Cancelar", "Finalizar Venda" and the dialog's
// close button free, and a real click on "Finalizar Venda" reaches it.
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { changedRegion, likeness, ScreenGrabs, settledPicture, type Frame, type Likeness, type Settled } from '../harness/screen-grabs';
import { FINALIZAR_BUTTON, LAYOUT_WIDTHS, LIST_PAGES, LookChecks } from '../pages/look-checks';
import { LoginPage, firstSignIn } from '../pages/login-page';
import { ProdutosPage } from '../pages/produtos-page';
import { FluxoCaixaPage } from '../pages/finance-pages';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';
import { CLICK_BUTTON, watchToasts } from '../pages/shared-scripts';

const STARTS = Number(process.env.LOOK_STARTS ?? 10);
// After the form is in the page, how long the grabs go on: the faces, a
// late swap and the first frames of a machine without a GPU all fit.
const SETTLE_MS = 2500;
// Against the settled form, a frame whose boxes are drawn (at most this
// share of its fills differs: the logo image may still be on its way)...
const BOXES_DRAWN = 0.01;
// ...must have its glyphs drawn too (a caret's blink and that logo's edges
// stay below this; missing words or another face change most glyph edges).
const GLYPHS_DRAWN = 0.08;
// Settled frames of two starts: the same picture, but for the caret's blink.
const SAME_BOXES = 0.005;
const SAME_GLYPHS = 0.03;

interface StartFrames {
  settled: Settled;
  /** Per grab, from the first: how much of the settled picture differs. */
  frames: Array<{ at: number } & Likeness>;
}

function readStart(grabs: ScreenGrabs): StartFrames {
  let first: Frame | null = null;
  let last: Frame | null = null;
  for (const frame of grabs.frames()) {
    first ??= frame;
    last = frame;
  }
  if (!first || !last) throw new Error('no frame was grabbed');
  const region = changedRegion(first, last);
  if (!region) throw new Error('the window never appeared on the screen');
  const settled = settledPicture(last, region);
  const frames: StartFrames['frames'] = [];
  for (const frame of grabs.frames()) frames.push({ at: Math.round(frame.at - first.at), ...likeness(frame, settled) });
  return { settled, frames };
}

test(`${STARTS} starts in a row draw the first-start form with its words in the frame that first shows it, and in the same faces`, async ({
  launch,
  profile,
}) => {
  let reference: Settled | null = null;
  for (let start = 1; start <= STARTS; start += 1) {
    const grabs = await ScreenGrabs.start(profile.tmp, `start-${start}`);
    const app = await launch();
    const view = await new LoginPage(app).waitUntilShown(60000);
    expect(view.form).toBe('first-start');
    await delay(SETTLE_MS);
    await grabs.stop();
    await app.quit();
    const { settled, frames } = readStart(grabs);
    grabs.discard();
    const wordless = frames.filter((f) => f.boxes <= BOXES_DRAWN && f.edges > GLYPHS_DRAWN);
    expect(wordless, `start ${start}: the form drawn without its words, or in other faces (${JSON.stringify(frames)})`).toEqual([]);
    if (!reference) {
      reference = settled;
      continue;
    }
    const against = likeness(settled.frame, reference);
    expect(against.boxes, `start ${start} against the first: fills`).toBeLessThanOrEqual(SAME_BOXES);
    expect(against.edges, `start ${start} against the first: glyphs`).toBeLessThanOrEqual(SAME_GLYPHS);
  }
}, 900_000);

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
