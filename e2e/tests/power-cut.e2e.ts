// A power cut around a sale: every process of the program (the window and
// its web process) killed at the same instant at points around "Finalizar
// Venda", then a new start on the same profile. The sale numbers stored are
// unique and run without a gap from V-0001, every sale the window
// acknowledged is among them, and the next sale takes the number after the
// last one stored. One started program per kill point.
import type { KestrovaApp } from "../harness/app";
import { expect, test } from "../harness/fixtures";
import { isAlive, processTree, waitForExit } from "../harness/processes";
import { firstSignIn, signIn } from "../pages/login-page";
import { clickButton } from "../pages/shared-scripts";
import { STORE_TABLES, StoreRecords } from "../pages/store-records";
import { VENDAS_PAGE, VendasPage } from "../pages/vendas-page";

const PASSWORD = "caixa-123";
const ITEM = { nome: "Película", quantidade: 1, preco: 10 } as const;

const numero = (n: number) => `V-${String(n).padStart(4, "0")}`;
const ate = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

interface KillPoint {
  when: string;
  /** Rings the sale as far as the point; answers whether the window acknowledged it. */
  ringUntil: (vendas: VendasPage, app: KestrovaApp) => Promise<boolean>;
  /** Whether a sale not acknowledged may still have reached the disk. */
  mayLand: boolean;
}

async function fillSale(vendas: VendasPage): Promise<void> {
  await vendas.openNewSale();
  const line = await vendas.addManualItem(
    ITEM.nome,
    ITEM.quantidade,
    ITEM.preco,
  );
  await vendas.setPayment("pix");
  // A value typed while the form settles can be lost to a late render.
  await vendas.settleManualItem(line, ITEM.nome, ITEM.quantidade, ITEM.preco);
  await vendas.settlePayment("pix");
}

const KILL_POINTS: KillPoint[] = [
  {
    when: 'with the sale filled in, before "Finalizar Venda" is clicked',
    ringUntil: async (vendas) => {
      await fillSale(vendas);
      return false;
    },
    mayLand: false,
  },
  {
    when: 'at the instant "Finalizar Venda" is clicked',
    ringUntil: async (vendas, app) => {
      await fillSale(vendas);
      await clickButton(app, VENDAS_PAGE.finalizar);
      return false;
    },
    mayLand: true,
  },
  {
    when: "right after the sale toast",
    ringUntil: async (vendas) => {
      await fillSale(vendas);
      await vendas.finish();
      return true;
    },
    mayLand: false,
  },
];

// The window and its web process (and whatever else the program started)
// end in the same instant, as when the power goes.
async function cutPower(app: KestrovaApp): Promise<void> {
  const tree = processTree(app.pid);
  expect(
    tree.length,
    "the program runs with a web process below it",
  ).toBeGreaterThan(1);
  for (const p of tree) {
    try {
      process.kill(p.pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
  expect(await waitForExit(app.pid, 5000), "the program ended").toBe(true);
  await app.kill();
  // A killed process ends once the kernel has torn down its memory: on a
  // busy machine a large web process takes a moment after the host.
  for (const p of tree) await waitForExit(p.pid, 5000);
  expect(
    tree.filter((p) => isAlive(p.pid)),
    "no process of the program outlived the cut",
  ).toEqual([]);
}

// The stored sales' numbers, in order (a sale without one counts as 0).
async function storedNumbers(
  app: KestrovaApp,
  records: StoreRecords,
): Promise<number[]> {
  const vendas = await records.read<{ numero_venda_num?: number }>(
    STORE_TABLES.sales,
  );
  return vendas.map((v) => v.numero_venda_num ?? 0).sort((a, b) => a - b);
}

test("sale numbers stay unique and without a gap after every process is killed around a sale", async ({
  launch,
  profile,
}) => {
  let app = await launch();
  let layout = await firstSignIn(app, PASSWORD);
  await layout.goTo(VENDAS_PAGE.path);
  let vendas = new VendasPage(app);
  await vendas.waitUntilShown();
  await fillSale(vendas);
  await vendas.finish();
  await vendas.waitForCard(numero(1));
  let acknowledged = 1;
  let stored = 1;

  for (const point of KILL_POINTS) {
    if (await point.ringUntil(vendas, app)) acknowledged = stored + 1;
    await cutPower(app);

    app = await launch();
    layout = await signIn(app, PASSWORD);
    const numbers = await storedNumbers(app, new StoreRecords(app, profile));
    const landed = numbers.length;
    expect(
      landed,
      `sales stored after a cut ${point.when}`,
    ).toBeGreaterThanOrEqual(acknowledged);
    expect(
      landed,
      `sales stored after a cut ${point.when}`,
    ).toBeLessThanOrEqual(
      Math.max(acknowledged, stored) + (point.mayLand ? 1 : 0),
    );
    expect(
      numbers,
      `numbers unique and contiguous after a cut ${point.when}`,
    ).toEqual(ate(landed));
    stored = landed;
    acknowledged = landed;

    await layout.goTo(VENDAS_PAGE.path);
    vendas = new VendasPage(app);
    await vendas.waitUntilShown();
    await vendas.waitForCard(numero(stored));
  }

  // The first sale after the last start follows the last number stored.
  await fillSale(vendas);
  await vendas.finish();
  await vendas.waitForCard(numero(stored + 1));
  expect(await storedNumbers(app, new StoreRecords(app, profile))).toEqual(
    ate(stored + 1),
  );
});
