// Products and stock in the real window: a product created through the form
// with a photo that this web view's canvas scales to 720 px and encodes
// (JPEG asked; the type it gives is read back), a second one with a bar
// code, and a stock set to 0 that moves the first into "Estoque Zerado".
import { expect, test } from '../harness/fixtures';
import { firstSignIn } from '../pages/login-page';
import { ESTOQUE_PAGE, EstoquePage, PRODUTOS_PAGE, ProdutosPage } from '../pages/produtos-page';

const PRINCIPAL_PASSWORD = 'estoque-123';

test('products are created through the form with a scaled photo, and a stock set to 0 counts as "Estoque Zerado"', async ({ app }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  await layout.goTo(PRODUTOS_PAGE.path);
  const produtos = new ProdutosPage(app);
  await produtos.waitUntilShown();

  await produtos.openNewForm();
  await produtos.fill({ nome: 'Capa Silicone', preco: '39.90', estoque: '5', categoria: 'Capas' });
  await produtos.attachPhoto(1600, 1200);
  const preview = await produtos.photoPreview();
  expect(preview).not.toBeNull();
  expect({ width: preview!.width, height: preview!.height }).toEqual({ width: 720, height: 540 });
  expect(preview!.type, 'the canvas of this web view encodes the JPEG it is asked for').toBe('image/jpeg');
  await produtos.submitNew();
  await produtos.waitForListed('Capa Silicone');

  await produtos.create({ nome: 'Cabo USB-C', preco: '25.00', estoque: '12', codigoBarras: '7891234567895' });
  expect(await produtos.listedNames()).toEqual(expect.arrayContaining(['Capa Silicone', 'Cabo USB-C']));

  await layout.goTo(ESTOQUE_PAGE.path);
  const estoque = new EstoquePage(app);
  await estoque.waitUntilShown();
  await app.waitFor(async () => (await estoque.count(ESTOQUE_PAGE.total)) === '2', { message: 'two products counted' });
  expect(await estoque.count(ESTOQUE_PAGE.baixo)).toBe('1');
  expect(await estoque.count(ESTOQUE_PAGE.zerado)).toBe('0');

  await estoque.setStock('Capa Silicone', '0');
  await app.waitFor(async () => (await estoque.count(ESTOQUE_PAGE.zerado)) === '1', { message: '"Estoque Zerado" to count the product' });
  expect(await estoque.card('Capa Silicone')).toEqual({ badge: 'Zerado', atual: 'Estoque Atual: 0 unidades' });
  expect(await estoque.count(ESTOQUE_PAGE.baixo)).toBe('0');
});
