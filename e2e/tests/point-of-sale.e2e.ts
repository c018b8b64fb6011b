// The point of sale in the real window, on one started program, reading the
// stock and the ledger back from the store after each step: the principal
// sets the deletion code, creates two products through the products page and
// a cashier; the cashier registers a customer, sells one product found by
// part of its name for cash and another found by its bar code and Enter by
// credit in 3x (the summary and the card show the fee split into card fee
// and instalment interest), and records a return, which posts its exit and
// moves no stock; the administrator deletes the return (its exit mirrored)
// and the first sale with the deletion code (stock back, postings mirrored).
import { expect, test } from '../harness/fixtures';
import { CLIENTES_PAGE, ClientesPage } from '../pages/clientes-page';
import { DEVOLUCAO_PAGE, DevolucaoPage } from '../pages/devolucao-page';
import { LOGIN_PAGE, firstSignIn, signIn } from '../pages/login-page';
import { PRODUTOS_PAGE, ProdutosPage } from '../pages/produtos-page';
import { STORE_TABLES, StoreRecords } from '../pages/store-records';
import { USERS_PAGE, UsersPage } from '../pages/users-page';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';

const PRINCIPAL_PASSWORD = 'caixa-forte-1';
const CASHIER = { email: 'caixa@loja-e2e.com', password: 'caixa-123' } as const;
const DELETION_CODE = '2468';
const CAPA = { nome: 'Capa Silicone', preco: '50.00', estoque: '5', custo: '20.00', categoria: 'Capas' };
const FONE = { nome: 'Fone Bluetooth', preco: '100.00', estoque: '3', codigoBarras: '7891234567895' };
const CLIENTE = 'Maria Oliveira';

test('a cashier sells for cash and by credit in 3x, a return posts its exit, and deletions mirror the postings', async ({ app, profile }) => {
  const records = new StoreRecords(app, profile);
  const sum = (xs: Array<{ valor: number }>) => Math.round(xs.reduce((s, m) => s + m.valor, 0) * 100) / 100;

  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);
  await records.storeDeletionCode(DELETION_CODE);

  await layout.goTo(PRODUTOS_PAGE.path);
  const produtos = new ProdutosPage(app);
  await produtos.waitUntilShown();
  await produtos.create(CAPA);
  await produtos.create(FONE);
  expect(await records.stock(CAPA.nome)).toBe(5);
  expect(await records.stock(FONE.nome)).toBe(3);

  await app.open(USERS_PAGE.path);
  const users = new UsersPage(app);
  await users.waitUntilShown();
  await users.createUser(CASHIER.email, CASHIER.password, 'atendente');
  await layout.logout();
  await signIn(app, CASHIER.password, CASHIER.email);

  await layout.goTo(CLIENTES_PAGE.path);
  const clientes = new ClientesPage(app);
  await clientes.waitUntilShown();
  await clientes.create(CLIENTE);

  // Cash: the product found by part of its name.
  await layout.goTo(VENDAS_PAGE.path);
  const vendas = new VendasPage(app);
  await vendas.waitUntilShown();
  await vendas.openNewSale();
  await vendas.chooseCustomer('Maria', CLIENTE);
  await vendas.addProductByTyping('silic', CAPA.nome);
  expect(await vendas.finish()).toBe('💰 Venda de R$ 50,00 registrada com sucesso! Veja o comprovante na lista abaixo.');
  const v1 = await vendas.waitForCard('V-0001');
  expect(v1).toEqual({ numero: 'V-0001', cliente: `Cliente: ${CLIENTE}`, itens: [`1x ${CAPA.nome} - R$ 50,00`], rows: [['Total:', 'R$ 50,00']] });
  expect(await vendas.cardButtons('V-0001')).toEqual([VENDAS_PAGE.pdfLabel, VENDAS_PAGE.printLabel]);
  const [venda1] = await records.read<{ id: string; numero_venda: string }>(STORE_TABLES.sales);
  expect(venda1.numero_venda).toBe('0001');
  expect(await records.stock(CAPA.nome)).toBe(4);
  let ledger = await records.ledger();
  expect(ledger.map((m) => [m.tipo, m.valor, m.origem_tipo, m.origem_id])).toEqual([['venda', 50, 'venda', venda1.id]]);

  // Credit in 3x: the product found by its bar code and Enter.
  await vendas.openNewSale();
  await vendas.addProductByScan(FONE.codigoBarras, FONE.nome);
  await vendas.setPayment('credito', 3);
  await app.waitFor(async () => (await vendas.summary()).some(([label]) => label === 'Taxa (8.99%):'), { message: 'the 3x fee in the summary' });
  expect(await vendas.finish()).toBe('💰 Venda de R$ 91,01 registrada com sucesso! Veja o comprovante na lista abaixo.');
  const v2 = await vendas.waitForCard('V-0002');
  expect(v2.rows).toEqual([
    ['Total Bruto:', 'R$ 100,00'],
    ['Taxa cartão:', '- R$ 3,95'],
    ['Parcelas:', '3x'],
    ['Juros (parcelas):', '- R$ 5,04'],
    ['Total Líquido:', 'R$ 91,01'],
  ]);
  expect(await vendas.card('V-0001')).toEqual(v1);
  expect(await records.stock(FONE.nome)).toBe(2);
  expect(await records.stock(CAPA.nome)).toBe(4);
  const venda2 = (await records.read<{ id: string; numero_venda: string }>(STORE_TABLES.sales)).find((v) => v.numero_venda === '0002')!;
  ledger = await records.ledger();
  expect(ledger.filter((m) => m.origem_id === venda2.id).map((m) => [m.tipo, m.valor]).sort()).toEqual([
    ['taxa_cartao', 8.99],
    ['venda', 100],
  ]);

  // A return against the cash sale: its exit posted, no stock moved.
  await layout.goTo(DEVOLUCAO_PAGE.path);
  const devolucoes = new DevolucaoPage(app);
  await devolucoes.waitUntilShown();
  await devolucoes.create({ cliente: CLIENTE, vendaCliente: CLIENTE, valor: '20', motivo: 'Defeito na capa' });
  await app.waitFor(async () => (await devolucoes.cards()).length === 1, { message: 'the return card' });
  expect((await devolucoes.cards())[0]).toMatchObject({ cliente: CLIENTE, chips: expect.arrayContaining(['V-0001']) });
  const [devolucao] = await records.read<{ id: string; vendaId: string; valorDevolvido: number }>(STORE_TABLES.returns);
  expect(devolucao).toMatchObject({ vendaId: venda1.id, valorDevolvido: 20 });
  ledger = await records.ledger();
  expect(ledger.filter((m) => m.origem_id === devolucao.id).map((m) => [m.tipo, m.valor, m.origem_tipo])).toEqual([['saida', 20, 'devolucao']]);
  expect(await records.stock(CAPA.nome)).toBe(4);
  expect(await records.stock(FONE.nome)).toBe(2);

  // The administrator deletes the return and the cash sale with the deletion code.
  await layout.logout();
  await signIn(app, PRINCIPAL_PASSWORD, LOGIN_PAGE.principal);

  await layout.goTo(DEVOLUCAO_PAGE.path);
  await devolucoes.waitUntilShown();
  await devolucoes.deleteFirst(DELETION_CODE);
  expect(await records.read(STORE_TABLES.returns)).toEqual([]);
  ledger = await records.ledger();
  const devolucaoMirror = ledger.filter((m) => m.origem_tipo === 'estorno' && m.origem_id === devolucao.id);
  expect(sum(devolucaoMirror)).toBe(20);
  expect(devolucaoMirror).toHaveLength(1);
  expect(await records.stock(CAPA.nome)).toBe(4);

  await layout.goTo(VENDAS_PAGE.path);
  await vendas.waitUntilShown();
  await vendas.waitForCard('V-0001');
  await vendas.deleteSale('V-0001', DELETION_CODE);
  await app.waitFor(async () => (await vendas.card('V-0001')) === null, { message: 'the deleted sale to leave the list' });
  expect(await vendas.card('V-0002')).toEqual(v2);
  expect(await records.stock(CAPA.nome)).toBe(5);
  expect(await records.stock(FONE.nome)).toBe(2);
  expect((await records.read<{ id: string }>(STORE_TABLES.sales)).map((v) => v.id)).toEqual([venda2.id]);
  ledger = await records.ledger();
  const vendaMirror = ledger.filter((m) => m.origem_tipo === 'estorno' && m.origem_id === venda1.id);
  expect(vendaMirror).toHaveLength(1);
  expect(sum(vendaMirror)).toBe(50);
});
