// Used devices and customer orders in the real window: a used phone bought
// from a person with a photo and an ID copy attached (the files kept private
// under files/usados/local, a preview handed to the desktop's opener, the
// seller's CPF in no log), then sold to a typed buyer (stock empty again);
// the ledger rows read back from the store file; and a customer order placed
// for a customer made on /clientes, with the statuses the page offers.
import { createDecipheriv } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { expect, test } from '../harness/fixtures';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { firstSignIn } from '../pages/login-page';
import { CLIENTES_PAGE, COMPRA_PAGE, ENCOMENDAS_PAGE, ENCOMENDAS_PAGE_SCOPE, USADOS_PAGE_SCOPE, UsadosPages, VENDA_PAGE } from '../pages/usados-pages';

const PRINCIPAL_PASSWORD = 'caixa-123';
const CPF = '529.982.247-25';
const IMEI = '356789012345678';
// A 1×1 JPEG and a one-line PDF: real magic numbers, so the desktop types them as the names say.
const JPEG = Buffer.from(
  '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=',
  'base64',
);
const PDF = Buffer.from('%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n');

interface Mov {
  tipo: string;
  valor: number;
  categoria?: string;
  descricao?: string;
}

function ledger(dbFile: string, keyFile: Buffer): Mov[] {
  const db = new Database(dbFile, { readonly: true, fileMustExist: true });
  try {
    const rows = db.prepare("SELECT value FROM records WHERE tableKey = 'finance'").all() as Array<{ value: string }>;
    return rows.map((r) => {
      const [ivText, sealedText] = r.value.slice(DATA_STORE.encryptedPrefix.length).split(':');
      const sealed = Buffer.from(sealedText, 'base64');
      const decipher = createDecipheriv('aes-256-gcm', keyFile.subarray(0, 32), Buffer.from(ivText, 'base64'));
      decipher.setAuthTag(sealed.subarray(sealed.length - 16));
      return JSON.parse(Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]).toString('utf8')) as Mov;
    });
  } finally {
    db.close();
  }
}

function filesBelow(root: string): string[] {
  if (!existsSync(root)) return [];
  return readdirSync(root, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? filesBelow(join(root, e.name)) : [join(root, e.name)]));
}

test('a used phone is bought with a photo and an ID copy, sold to a typed buyer, and a customer order is placed', async ({ app }) => {
  const pages = new UsadosPages(app);
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  const photo = join(app.profile.outside, 'frente.jpg');
  const idCopy = join(app.profile.outside, 'rg.pdf');
  writeFileSync(photo, JPEG);
  writeFileSync(idCopy, PDF);

  // ---------------------------------------------------------------- purchase
  await layout.goTo(COMPRA_PAGE.path);
  await app.waitFor(() => pages.hasText('Itens em estoque'), { message: 'the purchase page' });
  await pages.fill([
    [COMPRA_PAGE.sellerName, 'João Vendedor'],
    ['label:CPF/CNPJ', CPF],
    [COMPRA_PAGE.title, 'iPhone 11 64GB'],
    [COMPRA_PAGE.imei, IMEI],
    ['label:Valor de compra (R$)', '800'],
  ]);
  await pages.pick(COMPRA_PAGE.photos, photo);
  await pages.pick(COMPRA_PAGE.documents, idCopy);
  await app.waitFor(async () => (await pages.toasts()).includes('✅ 1 documento(s) adicionado(s)'), { message: 'the picked document' });
  await pages.clickButton(COMPRA_PAGE.save);
  await app.waitFor(async () => (await pages.toasts()).some((t) => t.startsWith(COMPRA_PAGE.saved(2))), { timeoutMs: 20000, message: 'the purchase toast' });

  const folder = join(app.profile.appData, 'files', 'usados', 'local');
  const stored = filesBelow(folder);
  expect(stored, 'two attachment files').toHaveLength(2);
  const contents = stored.map((f) => readFileSync(f));
  expect(contents.some((b) => b.equals(JPEG)), 'the photo bytes').toBe(true);
  expect(contents.some((b) => b.equals(PDF)), 'the ID copy bytes').toBe(true);
  for (const f of stored) expect(statSync(f).mode & 0o777, `${f} is private`).toBe(0o600);
  expect(statSync(folder).mode & 0o777).toBe(0o700);

  // "Abrir" on the photo of the last registration hands a preview copy to the opener.
  await app.run(
    `const row = Array.from(document.querySelectorAll('.usados-file-row')).find((r) => r.textContent.includes('frente.jpg'));
     Array.from(row.querySelectorAll('button')).find((b) => b.textContent.trim() === 'Abrir').click();`,
  );
  const opened = await app.waitFor(() => Promise.resolve(app.profile.openedAddresses().find((a) => a.includes('/temp/usados-preview/'))), {
    timeoutMs: 20000,
    message: 'the preview handed to the opener',
  });
  expect(decodeURIComponent(opened)).toMatch(/\/temp\/usados-preview\/\d+-frente\.jpg$/);

  // The document list shows the PDF in its frame, or the unknown-type text without a viewer; nothing is downloaded.
  await pages.clickButton(COMPRA_PAGE.showDocs);
  // (the last registration's rows name rg.pdf too: wait for the list's own entry)
  await app.waitFor(() => app.run<boolean>("return Array.from(document.querySelectorAll('.docs-item')).some((d) => d.textContent.includes('rg.pdf'));"), {
    message: 'the document list',
  });
  await pages.clickButton('Visualizar');
  await app.waitFor(
    () => app.run<boolean>(`return !!document.querySelector('.docs-preview-iframe') || document.body.innerText.includes(arguments[0]);`, COMPRA_PAGE.unknownPreview),
    { message: 'the document preview' },
  );
  await new Promise((r) => setTimeout(r, 1500));
  expect(filesBelow(join(app.profile.home, 'Downloads')), 'nothing lands in Downloads').toEqual([]);
  await app.run("document.querySelector('.docs-preview-backdrop').click();");
  await app.run("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");

  // ---------------------------------------------------------------- sale
  await layout.goTo(VENDA_PAGE.path);
  await app.waitFor(() => pages.hasText(VENDA_PAGE.stockCard), { message: 'the sale page' });
  await pages.choose(VENDA_PAGE.stockSearch, 'iPhone', 'iPhone 11 64GB');
  await pages.fill([
    ['label:Nome *', 'Maria Compradora'],
    ['label:Valor de venda (R$) *', '1200'],
  ]);
  await pages.clickButton(VENDA_PAGE.confirm);
  await app.waitFor(() => pages.hasText(VENDA_PAGE.done), { timeoutMs: 20000, message: 'the sale' });
  await app.waitFor(
    () => app.run<boolean>("return Array.from(document.querySelectorAll('.usados-summary-card')).some((c) => c.textContent.startsWith('Estoque disponível0'));"),
    { message: 'an empty stock' },
  );

  // At 1024 px the sale's cards, the list of sales and its actions stay inside the window.
  const narrow = await pages.narrowTo(1024);
  expect(await pages.offscreen(USADOS_PAGE_SCOPE), `nothing past the ${narrow} px window on the sale page`).toEqual([]);

  const data = new DataStoreView(app);
  const storeId = await data.storedStoreId();
  const dbFile = join(app.profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  const keyFile = readFileSync(join(app.profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile));
  const movs = await app.waitFor(
    () => {
      const all = ledger(dbFile, keyFile);
      return Promise.resolve(all.some((m) => m.categoria === 'venda_usado') ? all : null);
    },
    { message: 'the ledger rows' },
  );
  expect(movs.find((m) => m.categoria === 'compra_usado')).toMatchObject({ tipo: 'compra_usado', valor: 800, descricao: `Compra Usado - iPhone 11 64GB (IMEI: ${IMEI})` });
  const venda = movs.find((m) => m.categoria === 'venda_usado')!;
  expect(venda).toMatchObject({ tipo: 'venda_usado', valor: 1200 });
  expect(venda.descricao).toMatch(/\(Lucro: R\$ 400,00\)$/);

  // ---------------------------------------------------------------- order
  await layout.goTo(CLIENTES_PAGE.path);
  await app.waitFor(() => app.run<boolean>(`return Array.from(document.querySelectorAll('button')).some((b) => b.textContent.trim().endsWith(arguments[0]));`, CLIENTES_PAGE.create), {
    message: 'the customers page',
  });
  await app.run(`Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim().endsWith(arguments[0])).click();`, CLIENTES_PAGE.create);
  await app.waitFor(() => app.run<boolean>("return !!document.querySelector('#cliente-form');"), { message: 'the customer form' });
  await pages.fill([['label:Nome', 'Ana Encomenda']]);
  await app.run("document.querySelector('button[form=\"cliente-form\"]').click();");
  await app.waitFor(async () => !(await app.run<boolean>("return !!document.querySelector('#cliente-form');")), { message: 'the customer saved' });

  await layout.goTo(ENCOMENDAS_PAGE.path);
  await app.waitFor(() => pages.hasText('Valor estimado'), { message: 'the orders page' });
  await app.run("document.querySelector('.encomendas-create-button').click();");
  await app.waitFor(() => app.run<boolean>("return !!document.querySelector('#encomenda-form');"), { message: 'the order form' });
  expect(await pages.optionsOf('Status *')).toEqual(ENCOMENDAS_PAGE.statuses);
  await pages.choose(ENCOMENDAS_PAGE.customerSearch, 'Ana', 'Ana Encomenda');
  await pages.fill([['label:Produto *', 'Capa iPhone 15']]);
  await pages.clickButton('Criar');
  await app.waitFor(() => app.run<boolean>("return !document.querySelector('#encomenda-form') && document.body.innerText.includes('Capa iPhone 15');"), {
    message: 'the order card',
  });

  expect(await pages.offscreen(ENCOMENDAS_PAGE_SCOPE), 'nothing past the window on the orders page').toEqual([]);
  await app.open(COMPRA_PAGE.path);
  await layout.waitForPage(COMPRA_PAGE.path);
  await app.waitFor(() => pages.hasText('Itens em estoque'), { message: 'the purchase page' });
  expect(await pages.offscreen(USADOS_PAGE_SCOPE), 'nothing past the window on the purchase page').toEqual([]);

  // The seller's CPF reached no log.
  const logs = filesBelow(app.profile.root).filter((f) => f.endsWith('.log'));
  for (const f of logs) expect(readFileSync(f, 'utf8').includes(CPF), `${f} holds the CPF`).toBe(false);
});
