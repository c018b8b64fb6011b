// A repair from intake to deletion in the real window, on one started
// program: a technician creates the customer by name, records the device,
// defects, password, a pattern drawn with real pointer actions, accessories
// and 6 months of warranty, then takes the order through its statuses to
// "Concluída" on credit 3x; the ledger is read back from the store file after
// each step. An administrator then raises the parts (a correction under
// revision 2) and deletes the order with the deletion code: the ledger nets
// to 0. Its checklist and its 80 mm receipt print silently, as ESC/POS, to
// the default queue of a private cupsd. The device password reaches neither
// log file, the ring log nor local storage (the orders snapshot keeps it
// sealed); on paper it is meant to be.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { readableTicket } from '../fixtures/sale-ticket';
import { privateCupsForFile } from '../harness/cups';
import { expect, testWith } from '../harness/fixtures';
import type { KestrovaApp } from '../harness/app';
import { DATA_STORE, DataStoreView, storeDbFileName } from '../pages/data-store';
import { firstSignIn, signIn } from '../pages/login-page';
import { ORDENS_PAGE, OrdensPage } from '../pages/ordens-page';
import { StoreRecords } from '../pages/store-records';
import { USERS_PAGE, UsersPage } from '../pages/users-page';

// Silent printing is the default: both of the card's prints go as ESC/POS to
// the default queue of a private cupsd, whose device is the test's listener.
const cups = privateCupsForFile();

const test = testWith(() => ({ env: cups.env() }));

const PRINCIPAL_PASSWORD = 'oficina-123';
const TECNICO = { email: 'bancada@loja-e2e.com', password: 'bancada-456' };
const DEVICE_PASSWORD = 'Zq7-senha-aparelho-9931';
const DELETION_CODE = '4321';

interface Mov {
  tipo: string;
  valor: number;
  descricao: string;
  origem_id?: string;
}

async function ledgerOf(app: KestrovaApp, storeId: string, ordemId: string): Promise<Mov[]> {
  const view = new DataStoreView(app);
  const dbFile = join(app.profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId));
  const keyFile = join(app.profile.appData, DATA_STORE.secureFolder, DATA_STORE.keyFile);
  const read = await view.readBothWays(dbFile, 'finance', keyFile);
  return (JSON.parse(read.own.items) as Mov[]).filter((m) => m.origem_id === ordemId);
}

const SIGN: Record<string, number> = { servico: 1, entrada: 1, venda: 1, saida: -1, taxa_cartao: -1 };
const net = (movs: Mov[]) => Math.round(movs.reduce((s, m) => s + (SIGN[m.tipo] ?? 0) * m.valor, 0) * 100) / 100;
const amounts = (movs: Mov[]) => movs.map((m) => [m.tipo, Math.round(m.valor * 100) / 100] as [string, number]).sort();

// A whole ESC/POS job: it opens by resetting the printer (ESC @) and ends
// with the paper cut (GS V 1).
function expectEscpos(job: Buffer): void {
  expect([...job.subarray(0, 2)]).toEqual([0x1b, 0x40]);
  expect([...job.subarray(-3)]).toEqual([0x1d, 0x56, 0x01]);
}

test('a technician takes a repair from intake to concluded on credit, an administrator corrects and deletes it, and the ledger follows', async ({ app }) => {
  const ordens = new OrdensPage(app);

  // The principal creates the technician and keeps a deletion code.
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);
  const storeId = await new DataStoreView(app).storedStoreId();
  await new StoreRecords(app, app.profile).storeDeletionCode(DELETION_CODE);
  await app.open(USERS_PAGE.path);
  const users = new UsersPage(app);
  await users.waitUntilShown();
  await users.createUser(TECNICO.email, TECNICO.password, 'tecnico');
  await layout.logout();

  // Intake by the technician.
  await signIn(app, TECNICO.password, TECNICO.email);
  await layout.clickMenuItem(ORDENS_PAGE.path);
  await layout.waitForPage(ORDENS_PAGE.path);
  await ordens.waitUntilShown();
  await ordens.openNew();
  await ordens.quickCreateCustomer('Marina Couto');
  await ordens.setFields([
    ['equipamento', 'Celular'],
    ['marca', 'Samsung'],
  ]);
  await ordens.setFields([
    ['modelo', 'Galaxy A23'],
    ['defeito_descricao', 'Só liga aquecido'],
    ['senhaCliente', DEVICE_PASSWORD],
    ['warranty_months', '6'],
  ]);
  await ordens.tick('Tela quebrada');
  await ordens.drawPattern([0, 4, 8]);
  expect(await ordens.patternValue()).toBe('0-4-8');
  await ordens.tick('Carregador');
  await ordens.tick('Outro', '.os-acessorios');
  await ordens.setFields([['acessorio_outro', 'Capa de couro']]);
  await ordens.saveAndWait(ORDENS_PAGE.created('OS-0001'));

  let card = await ordens.waitForCard('OS-0001', 'Garantia: 6 meses');
  const id = card.id;
  expect(card.text).toContain('Tela quebrada • Só liga aquecido');
  expect(card.titles).not.toContain(ORDENS_PAGE.deleteTitle);
  expect(await ledgerOf(app, storeId, id)).toEqual([]);

  // Its checklist, printed silently: the intake sheet with the password and the pattern.
  await ordens.printChecklist('OS-0001');
  const [checklist] = await cups.printer.waitForJobs(1);
  expectEscpos(checklist);
  const checklistText = readableTicket(checklist);
  for (const line of ['CHECKLIST: OS-0001', 'MODELO: Galaxy A23', `SENHA/PIN: ${DEVICE_PASSWORD}`, '- Capa de couro']) {
    expect(checklistText).toContain(line);
  }
  // the pattern 0-4-8 as the printed grid: 1 top left, 2 centre, 3 bottom right
  expect(checklistText).toContain(['INICIO: 1   FIM: 3', ' 1', '     2', '         3', ''].join('\n'));

  // Through its statuses; nothing is posted before it is concluded.
  for (const status of ['em_andamento', 'aguardando_peca']) {
    await ordens.edit('OS-0001');
    await ordens.setFields([['status', status]]);
    await ordens.saveAndWait(ORDENS_PAGE.updated('OS-0001'));
    expect(await ledgerOf(app, storeId, id)).toEqual([]);
  }
  card = await ordens.waitForCard('OS-0001', 'Aguardando Peça');

  await ordens.edit('OS-0001');
  await ordens.setFields([
    ['status', 'concluida'],
    ['valorServico', '150'],
    ['valorPecas', '50'],
  ]);
  await ordens.setFields([['formaPagamento', 'credito']]);
  await ordens.setFields([['parcelas', '3']]);
  await ordens.saveAndWait(ORDENS_PAGE.updated('OS-0001'));
  let movs = await ledgerOf(app, storeId, id);
  expect(amounts(movs)).toEqual([
    ['servico', 200],
    ['taxa_cartao', 17.98],
  ]);
  expect(movs.find((m) => m.tipo === 'taxa_cartao')!.descricao).toContain(`Ref:osrev:${id}:1`);
  card = await ordens.waitForCard('OS-0001', 'Concluída');
  for (const part of ['Cartão crédito • 3x', 'Taxa cartão- R$ 7,90', 'Custo parcelado- R$ 10,08', 'Total líquidoR$ 182,02', 'Garantia: 6 meses']) {
    expect(card.text).toContain(part);
  }
  expect(card.titles).not.toContain(ORDENS_PAGE.deleteTitle);

  // The 80 mm print reaches the thermal queue: the order's receipt, 48 columns wide.
  await ordens.printOrder('OS-0001', '80');
  const jobs = await cups.printer.waitForJobs(2);
  expect(jobs).toHaveLength(2);
  expectEscpos(jobs[1]);
  const receipt = readableTicket(jobs[1]);
  for (const part of ['O.S. NUMERO: OS-0001', 'Galaxy A23', 'Samsung', 'R$ 200,00']) expect(receipt).toContain(part);
  expect(receipt.split('\n')).toContain('-'.repeat(48));
  await layout.logout();

  // The administrator raises the parts: the postings are mirrored and revision 2 posted.
  await signIn(app, PRINCIPAL_PASSWORD);
  await app.open(ORDENS_PAGE.path);
  await ordens.waitUntilShown();
  await ordens.waitForCard('OS-0001');
  await ordens.edit('OS-0001');
  await ordens.setFields([['valorPecas', '60']]);
  await ordens.saveAndWait(ORDENS_PAGE.updated('OS-0001'));
  movs = await ledgerOf(app, storeId, id);
  expect(movs.some((m) => m.descricao.includes(`Ref:osrev:${id}:2`))).toBe(true);
  // revision 1 mirrored: its income by an exit, its fee by an entry
  expect(amounts(movs.filter((m) => m.tipo === 'saida' || m.tipo === 'entrada'))).toEqual([
    ['entrada', 17.98],
    ['saida', 200],
  ]);
  expect(net(movs)).toBeCloseTo(210 - 18.88, 2);

  // Deleted with the deletion code: every posting mirrored, the ledger nets to 0.
  await ordens.deleteWithCode('OS-0001', DELETION_CODE);
  await ordens.waitForToast(ORDENS_PAGE.deleted);
  await app.waitFor(async () => (await ordens.card('OS-0001')) === null, { message: 'the card to go' });
  movs = await ledgerOf(app, storeId, id);
  expect(net(movs)).toBe(0);
  // no print went twice, nor any other job to the queue
  expect(cups.printer.received()).toHaveLength(2);

  // The device password stays out of the logs, the ring log and local storage.
  const logDir = join(app.profile.appData, 'logs');
  const logs = existsSync(logDir) ? readdirSync(logDir).map((f) => readFileSync(join(logDir, f), 'utf8')).join('\n') : '';
  expect(logs).not.toContain(DEVICE_PASSWORD);
  const storage = await app.run<Record<string, string>>(
    'const out = {}; for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); out[k] = localStorage.getItem(k); } return out;',
  );
  expect(Object.keys(storage).some((k) => k.endsWith(':orders:fallback-snapshot'))).toBe(true);
  expect(JSON.stringify(storage)).not.toContain(DEVICE_PASSWORD);
  expect(storage['kestrova:diag-log-v2'] ?? '').not.toContain(DEVICE_PASSWORD);
});
