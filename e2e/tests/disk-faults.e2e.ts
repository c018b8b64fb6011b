// The disk under the store failing while the shop sells, in the real window:
// a data folder on a small file system filled until a sale is refused with
// "Disco cheio", then given space again; the same store started with its file
// read-only; the data folder removed under the running program. Each case
// checks what the window says and that no sale it acknowledged is lost.
import { renameSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { KestrovaApp } from '../harness/app';
import { expect, test } from '../harness/fixtures';
import { bindReadOnly, fillDisk, mountSmallDisk, whyNoMounts } from '../harness/mounts';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { firstSignIn, LoginPage, signIn } from '../pages/login-page';
import { STORE_TABLES, StoreRecords } from '../pages/store-records';
import { STORAGE_FAULTS, StorageFaultsView } from '../pages/storage-faults';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';

const PASSWORD = 'disco-123';
const ITEM = { nome: 'Película', quantidade: 1, preco: 10 } as const;
// Room for the program's first start (store, key-value file, the web view's
// own data) with some to spare; the test fills the rest itself.
const SMALL_DISK = 96 << 20;
// A full disk can still take a sale or two in pages SQLite already holds.
const MOST_SALES_ON_A_FULL_DISK = 8;

const noMounts = whyNoMounts();
if (noMounts) process.stderr.write(`[e2e] disk-faults: the full disk and read-only cases are skipped: ${noMounts}\n`);

const numero = (n: number) => `V-${String(n).padStart(4, '0')}`;

async function fillSale(vendas: VendasPage): Promise<void> {
  await vendas.openNewSale();
  const line = await vendas.addManualItem(ITEM.nome, ITEM.quantidade, ITEM.preco);
  await vendas.setPayment('pix');
  // A value typed while the form settles can be lost to a late render.
  await vendas.settleManualItem(line, ITEM.nome, ITEM.quantidade, ITEM.preco);
  await vendas.settlePayment('pix');
}

async function salesPage(app: KestrovaApp, password: string, first: boolean): Promise<VendasPage> {
  const layout = first ? await firstSignIn(app, password) : await signIn(app, password);
  await layout.goTo(VENDAS_PAGE.path);
  const vendas = new VendasPage(app);
  await vendas.waitUntilShown();
  return vendas;
}

async function storedNumbers(records: StoreRecords): Promise<string[]> {
  const vendas = await records.read<{ numero_venda?: string; numero_venda_num?: number }>(STORE_TABLES.sales);
  return vendas.map((v) => numero(v.numero_venda_num ?? 0)).sort();
}

test.skipIf(noMounts !== null)(
  'a full disk refuses a sale with "Disco cheio" keeping every sale acknowledged, sells again once space returns, and a read-only store file is named at the next start',
  async ({ launch, profile }) => {
    mountSmallDisk(profile, profile.appData, SMALL_DISK);
    const app = await launch();
    const vendas = await salesPage(app, PASSWORD, true);
    const faults = new StorageFaultsView(app);
    await fillSale(vendas);
    expect((await faults.finishSale()).saved, 'the first sale, with space to spare').toBe(true);
    const acknowledged = [numero(1)];

    const freeSpace = fillDisk(profile.appData);
    let refusal: string | null = null;
    for (let attempt = 0; attempt < MOST_SALES_ON_A_FULL_DISK && refusal === null; attempt += 1) {
      await fillSale(vendas);
      const outcome = await faults.finishSale();
      if (outcome.saved) acknowledged.push(numero(acknowledged.length + 1));
      else refusal = outcome.toast;
    }
    expect(refusal, 'the refusal of a sale on the full disk').toBe(STORAGE_FAULTS.full);
    // The refused sale is still on screen, to be finished once there is space.
    expect(await app.run<boolean>(`return !!document.querySelector('${VENDAS_PAGE.form}');`), 'the refused sale form stays open').toBe(true);

    freeSpace();
    const again = await faults.finishSale();
    expect(again, 'the same sale once space returned').toEqual({ saved: true, toast: expect.stringContaining(VENDAS_PAGE.registrada) });
    acknowledged.push(numero(acknowledged.length + 1));
    await vendas.waitForCard(acknowledged[acknowledged.length - 1]);
    const records = new StoreRecords(app, profile);
    expect(await storedNumbers(records), 'every acknowledged sale stored, once').toEqual(acknowledged);

    // The same store, its file read-only at the next start.
    const storeFile = join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(await new DataStoreView(app).storedStoreId()));
    expect(await app.quit(), 'the program ends when its window is closed').toBe(true);
    const release = bindReadOnly(profile, storeFile);
    const readOnly = await launch();
    const login = await new LoginPage(readOnly).waitUntilShown(60000).catch(() => null);
    const readOnlyFaults = new StorageFaultsView(readOnly);
    if (login && login.form === 'login') {
      // Sign-in works from a store that can still be read; the sale is refused with the reason.
      const readOnlySales = await salesPage(readOnly, PASSWORD, false);
      await readOnlySales.waitForCard(acknowledged[acknowledged.length - 1]);
      await fillSale(readOnlySales);
      const outcome = await readOnlyFaults.finishSale();
      expect(outcome.toast, 'a sale on a read-only store file').toContain(STORAGE_FAULTS.protectedWrite);
      process.stderr.write('[e2e] disk-faults: a read-only store file: sign-in works, the sale is refused\n');
    } else {
      const text = await readOnlyFaults.bodyText();
      expect(text, 'the start on a read-only store file').toContain(STORAGE_FAULTS.startTitle);
      expect(text).toContain(STORAGE_FAULTS.protectedPrefix);
      expect(login?.form, 'no first access offered over a store that exists').not.toBe('first-start');
      process.stderr.write('[e2e] disk-faults: a read-only store file: the start stops with its notice\n');
    }
    expect(await readOnly.quit()).toBe(true);
    release();
    // Nothing lost through either fault.
    const after = await launch();
    await salesPage(after, PASSWORD, false);
    expect(await storedNumbers(new StoreRecords(after, profile))).toEqual(acknowledged);
  },
  400_000,
);

test('the data folder removed under the running program blocks the window with its notice, and no sale is acknowledged after', async ({ launch, profile }) => {
  const app = await launch();
  const vendas = await salesPage(app, PASSWORD, true);
  const faults = new StorageFaultsView(app);
  await fillSale(vendas);
  expect((await faults.finishSale()).saved, 'the sale before the folder goes').toBe(true);
  await vendas.waitForCard(numero(1));

  // Moved away first, so the folder is gone at once although the web view
  // still writes into it, then deleted.
  const removed = join(profile.root, 'removed-data');
  renameSync(profile.appData, removed);
  rmSync(removed, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  await fillSale(vendas);
  const outcome = await faults.finishSale();
  expect(outcome.saved, `a sale after the data folder vanished (${outcome.toast})`).toBe(false);
  const notice = await faults.waitForModal(STORAGE_FAULTS.goneTitle);
  expect(notice.text).toContain(STORAGE_FAULTS.protectedPrefix);
  expect(notice.buttons).toEqual(expect.arrayContaining([STORAGE_FAULTS.goneSaveBackup, STORAGE_FAULTS.goneClose]));
});
