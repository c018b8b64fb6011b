// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatDocNumber } from './documents';
import {
  BOLD_OFF,
  BOLD_ON,
  CENTRE,
  EMPH_OFF,
  EMPH_ON,
  LEFT,
  bytes,
  firstDifference,
  freshPrintWorld,
  hex,
  line,
  rule,
  type PrintWorld,
} from '../test-support/printing-fixtures';

describe('document numbers', () => {
  it.each<[string, unknown, string]>([
    ['COB', undefined, 'COB-0000'],
    ['COB', '', 'COB-0000'],
    ['COB', 0, 'COB-0000'],
    ['COB', 7, 'COB-0007'],
    ['COB', 56789, 'COB-56789'],
    ['V', '3f2504e0-4f89-11d3-9a0c-0305e82c3301', 'V-0753'],
    ['V', 'abc', 'V-0294'],
    ['V', '12abc', 'V-0012'],
    ['DEV', '0042', 'DEV-0042'],
    // hyphenated and long, but not hexadecimal at the end: leading digits, else the code sum
    ['V', '12-xxxx-yyyy-zzzz-wwww-q', 'V-0012'],
  ])('%s with %j gives %s', (prefix, value, expected) => {
    expect(formatDocNumber(prefix, value)).toBe(expected);
  });
});

const CLIENTE = {
  id: 'c1',
  nome: 'Ana Souza',
  telefone: '(11) 3333-0000',
  endereco: 'Rua B, 5',
  cidade: 'Campinas',
  estado: 'SP',
  cpf: '123.456.789-00',
};

function venda(id: string, extra: Record<string, unknown>): Record<string, unknown> {
  return {
    id,
    data: '2025-03-05T17:07:00.000Z',
    vendedor: 'Caixa',
    clienteId: 'c1',
    clienteNome: 'Ana Souza',
    itens: [{ produtoId: 'p1', produtoNome: 'Capa', quantidade: 2, precoUnitario: 50, subtotal: 100 }],
    total: 100,
    formaPagamento: 'pix',
    ...extra,
  };
}

const ORDEM = {
  id: 'o1',
  numero: 'OS-0012',
  clienteId: 'c1',
  clienteNome: 'Ana Souza',
  clienteTelefone: '',
  equipamento: 'Celular',
  marca: 'Motorola',
  modelo: 'G84',
  defeito: 'Não liga',
  dataAbertura: '2025-03-05T17:07:00.000Z',
  status: 'aberta',
  acessorios: ['Carregador', ''],
  senhaPadrao: '0-4-8',
  valorServico: 120,
  valorPecas: 30,
  valorTotal: 150,
  total_bruto: 150,
  parcelas: 2,
  warranty_months: 1,
};

async function seedStore(world: PrintWorld): Promise<void> {
  await world.seed('customers', [CLIENTE]);
  await world.seed('sales', [
    venda('s-credit', { formaPagamento: 'credito', parcelas: 3, total_liquido: 100, numero_venda: '0042' }),
    venda('s-fee', {
      formaPagamento: 'cartao',
      total_liquido: 95,
      total_final: 100,
      total_bruto: 100,
      clienteTelefone: '',
      clienteCidade: 'Valinhos',
      itens: [
        {
          produtoId: 'p2',
          produtoNome: 'Celular',
          produtoMarca: ' Samsung ',
          quantidade: 1,
          precoUnitario: 100,
          subtotal: 100,
          manual_cor: 'Azul',
          manual_imei: ' 3567 ',
          manual_descricao: ' Seminovo ',
        },
      ],
    }),
    venda('s-pending', { numero_venda: 'PEND-AB12', total_final: 80, total: 90, desconto: 10 }),
    venda('3f2504e0-4f89-11d3-9a0c-0305e82c3301', {}),
  ]);
  await world.seed('recibos', [
    {
      id: 'r1',
      numero: '0007',
      data: '2025-03-05T17:07:00.000Z',
      clienteId: 'c1',
      clienteNome: 'Ana Souza',
      clienteTelefone: '(11) 0000-0000',
      tipo: 'servico',
      valor: 50,
      descricao: 'Conserto',
      formaPagamento: 'dinheiro',
    },
  ]);
  await world.seed('cobrancas', [
    {
      id: 'k1',
      clienteId: 'c1',
      clienteNome: 'Ana Souza',
      descricao: 'Parcela',
      valor: 70,
      vencimento: '2025-03-10',
      status: 'paga',
      formaPagamento: 'pix',
      dataCriacao: '2025-03-01T13:00:00.000Z',
    },
  ]);
  await world.seed('orders', [ORDEM, { ...ORDEM, id: 'o-bad', status: 'perdida' }]);
  await world.seed('pessoas', [{ id: 'p1', nome: 'Bruno Lima', telefone: '11 9999', cpfCnpj: '111', endereco: '  Rua C, 1  ' }]);
  await world.seed('usados', [
    {
      id: 'aaaaaaaa-0000-0000-0000-000000123abc',
      titulo: 'iPhone 11',
      imei: '3599',
      descricao: 'Tela riscada',
      valorCompra: 900,
      status: 'vendido',
      vendedorId: 'p1',
      created_at: '2025-03-01T13:00:00.000Z',
    },
  ]);
  await world.seed('usados_vendas', [
    {
      id: 'bbbbbbbb-0000-0000-0000-000000def456',
      usadoId: 'aaaaaaaa-0000-0000-0000-000000123abc',
      valorVenda: 1200,
      formaPagamento: 'pix',
      dataVenda: '2025-03-05T17:07:00.000Z',
      warranty_months: 3,
    },
  ]);
}

// Loaded collections, as a page finds them a moment after start-up.
async function loadedWorld(): Promise<PrintWorld> {
  const world = await freshPrintWorld();
  await seedStore(world);
  await world.setCompany({ nome_fantasia: 'Loja Sol', telefone: '1133334444', mensagem_rodape: '' });
  for (const repo of [world.data.clientesRepo, world.data.recibosRepo, world.data.cobrancasRepo, world.data.pessoasRepo]) {
    await repo.listAsync();
  }
  await world.data.usadosRepo.listAsync();
  await world.data.usadosVendasRepo.listAsync();
  return world;
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sale documents', () => {
  it('totals a card sale by its net total, the " | " description in order and the customer filling what the sale left out', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('sale', 's-fee');
    expect(doc?.printData).toMatchObject({
      tipo: 'venda',
      numero: expect.stringMatching(/^V-\d{4}$/),
      valorTotal: 95,
      valorBruto: 100,
      desconto: 0,
      parcelas: '',
      clienteTelefone: '',
      clienteEndereco: 'Rua B, 5, Valinhos, SP',
      cpfCnpj: '123.456.789-00',
      itens: [{ nome: 'Celular', quantidade: 1, preco: 100, marca: ' Samsung ', descricao: 'Marca: Samsung | Cor: Azul | IMEI: 3567 | Seminovo' }],
    });
    expect(doc?.thermalModel).toMatchObject({
      type: 'sale',
      title: 'Comprovante de venda',
      subtotal: 100,
      total: 95,
      paymentLabel: 'CARTAO',
      footerMessage: 'Obrigado pela preferencia. Volte sempre.',
      company: { nome: 'Loja Sol', telefone: '1133334444', slogan: 'Obrigado pela preferencia. Volte sempre.' },
    });
    expect(doc?.thermalModel.discount).toBeUndefined();
  });

  it.each<[string, Record<string, unknown>]>([
    ['s-credit', { numero: 'V-0042', parcelas: '3x de R$ 33,33', valorTotal: 100 }],
    ['s-pending', { numero: 'V-PEND-AB12', valorTotal: 80, valorBruto: 90, desconto: 10, parcelas: '' }],
    ['3f2504e0-4f89-11d3-9a0c-0305e82c3301', { numero: 'V-0753', valorTotal: 100 }],
  ])('numbers and totals the sale %s', async (id, expected) => {
    const world = await loadedWorld();
    const doc = await world.documents.buildSalePrintDocument(id);
    expect(doc?.printData).toMatchObject(expected);
  });

  it('answers null for a sale that does not exist or a type it does not know', async () => {
    const world = await loadedWorld();
    expect(await world.documents.loadPrintDocument('sale', 'nada')).toBeNull();
    expect(await world.documents.loadPrintDocument('nota-fiscal', 's-credit')).toBeNull();
  });
});

describe('documents of collections read as far as they are loaded', () => {
  it('finds no receipt before its load, while sales and orders wait for theirs and a charge is read by id from the host, as the receivables page never loads them', async () => {
    const world = await freshPrintWorld();
    await seedStore(world);
    expect(await world.documents.loadPrintDocument('receipt', 'r1')).toBeNull();
    expect((await world.documents.loadPrintDocument('charge', 'k1'))?.printData).toMatchObject({
      tipo: 'comprovante',
      clienteNome: expect.any(String),
    });
    expect(await world.documents.loadPrintDocument('sale', 's-credit')).not.toBeNull();
    expect(await world.documents.loadPrintDocument('service-order', 'o1')).not.toBeNull();
    await world.data.recibosRepo.listAsync();
    expect(await world.documents.loadPrintDocument('receipt', 'r1')).not.toBeNull();
  });

  it("fills a sale's and a receipt's customer from the register read by id, with the register never loaded", async () => {
    const world = await freshPrintWorld();
    await seedStore(world);
    await world.data.recibosRepo.listAsync();
    const inteiras = (['list', 'listAsync', 'getById'] as const).map((m) => vi.spyOn(world.data.clientesRepo, m));
    expect((await world.documents.loadPrintDocument('sale', 's-fee'))?.printData).toMatchObject({ clienteEndereco: 'Rua B, 5, Valinhos, SP' });
    expect((await world.documents.loadPrintDocument('receipt', 'r1'))?.printData).toMatchObject({
      clienteTelefone: '(11) 3333-0000',
      clienteEndereco: 'Rua B, 5, Campinas, SP',
    });
    expect(inteiras.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0]);
  });

  it('prints a receipt with the customer phone over its own and the fallback company when none is stored', async () => {
    const world = await loadedWorld();
    await world.setCompany(null);
    const doc = await world.documents.loadPrintDocument('receipt', 'r1');
    expect(doc?.printData).toEqual({
      tipo: 'recibo',
      numero: '0007',
      clienteNome: 'Ana Souza',
      clienteTelefone: '(11) 3333-0000',
      clienteEndereco: 'Rua B, 5, Campinas, SP',
      data: '2025-03-05T17:07:00.000Z',
      descricao: 'Conserto',
      tipoRecibo: 'servico',
      valorTotal: 50,
      formaPagamento: 'dinheiro',
    });
    expect(doc?.thermalModel).toMatchObject({
      title: 'Recibo simples',
      items: [{ label: 'Conserto', total: 50 }],
      company: { nome: 'Empresa não cadastrada', slogan: 'Obrigado pela preferencia. Volte sempre.' },
      notes: [],
    });
  });

  it('prints the due day of an open charge as that day, not the evening before', async () => {
    const world = await freshPrintWorld();
    await world.seed('cobrancas', [
      {
        id: 'k2',
        clienteId: 'x',
        clienteNome: 'Ana',
        descricao: '',
        valor: 10,
        vencimento: '2025-03-10',
        status: 'pendente',
        dataCriacao: '2025-03-01T13:00:00.000Z',
      },
    ]);
    await world.data.cobrancasRepo.listAsync();
    const doc = await world.documents.loadPrintDocument('charge', 'k2');
    expect(doc?.thermalModel).toMatchObject({
      title: 'Comprovante de cobrança',
      notes: ['Vencimento: 10/03/2025, 00:00'],
      items: [{ label: 'Cobrança', total: 10, note: 'Status: PENDENTE' }],
    });
  });

  it('dates a paid charge without a payment date by its creation', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('charge', 'k1');
    expect(doc?.printData).toMatchObject({
      tipo: 'comprovante',
      numero: expect.stringMatching(/^COB-\d{4}$/),
      data: '2025-03-01T13:00:00.000Z',
      observacoes: 'Cobrança quitada em 01/03/2025, 10:00',
    });
    expect(doc?.thermalModel).toMatchObject({
      title: 'Comprovante de pagamento',
      dateLabel: '01/03/2025, 10:00',
      items: [{ label: 'Parcela', total: 70, note: 'Pagamento: PIX' }],
    });
  });
});

describe('service-order documents', () => {
  it('builds the order with its amount lines and leaves out orders that fail the record check', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('service-order', 'o1');
    expect(doc?.printData).toMatchObject({
      tipo: 'ordem-servico',
      numero: 'OS-0012',
      clienteTelefone: '(11) 3333-0000',
      garantia: '1 mês',
      parcelas: '2x',
      valorTotal: 150,
      valorBruto: 150,
      acessorios: ['Carregador', ''],
    });
    expect(doc?.thermalModel.items).toEqual([
      { label: 'Serviço técnico', total: 120 },
      { label: 'Peças', total: 30 },
    ]);
    expect(await world.documents.loadPrintDocument('service-order', 'o-bad')).toBeNull();
  });

  it('builds the intake checklist with its notes and the pattern', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('service-order-checklist', 'o1');
    expect(doc?.printData).toMatchObject({ tipo: 'checklist', acessorios: ['Carregador'], senhaPadrao: '0-4-8' });
    expect(doc?.thermalModel).toMatchObject({
      title: 'Checklist de entrada',
      total: 0,
      items: [{ label: 'Celular', total: 0, note: 'Motorola | G84' }],
      checklistPattern: '0-4-8',
      notes: [
        'Equipamento: Celular',
        'Marca: Motorola',
        'Modelo: G84',
        'Defeito: Não liga',
        'Padrão de desbloqueio informado',
        'Acessórios: Carregador',
      ],
    });
  });
});

describe('used-device documents', () => {
  it('numbers a purchase UC- and names the seller', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('used-purchase', 'aaaaaaaa-0000-0000-0000-000000123abc');
    expect(doc?.printData).toMatchObject({
      numero: 'UC-123ABC',
      clienteNome: 'Bruno Lima',
      clienteEndereco: 'Rua C, 1',
      formaPagamento: 'COMPRA (USADO)',
      itens: [{ nome: 'iPhone 11', quantidade: 1, preco: 900, descricao: 'IMEI: 3599 | Tela riscada' }],
      observacoes: 'Tela riscada',
    });
  });

  it('numbers a sale UV- and names a sale without buyer "Cliente"', async () => {
    const world = await loadedWorld();
    const doc = await world.documents.loadPrintDocument('used-sale', 'bbbbbbbb-0000-0000-0000-000000def456');
    expect(doc?.printData).toMatchObject({
      tipo: 'venda',
      numero: 'UV-DEF456',
      clienteNome: 'Cliente',
      garantia: '3 meses',
      itens: [{ nome: 'iPhone 11', preco: 1200 }],
    });
    expect(doc?.thermalModel).toMatchObject({ customerName: 'Cliente', notes: ['3 meses'], paymentLabel: 'PIX' });
  });
});

describe('the test coupon', () => {
  it('prints on 80 mm as written by hand', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-05T17:07:00.000Z'));
    const world = await freshPrintWorld();
    const doc = await world.documents.loadPrintDocument('test', '');
    expect(doc?.thermalModel).toMatchObject({ title: 'Impressão de teste', documentNumber: 'TESTE-001', dateLabel: '05/03/2025, 14:07' });
    const ticket = world.escpos.buildEscposDocument(doc!.printData, doc!.thermalModel.company, '80mm');
    const expected = bytes(
      hex('1B 40 1B 52 00 1B 74 02 1B 33 1A 0A 1B 61 01 1D 21 11'),
      BOLD_ON,
      line('Empresa nao cadastrada'),
      BOLD_OFF,
      hex('1D 21 00'),
      line('Obrigado pela preferencia. Volte sempre.'),
      LEFT,
      rule(48),
      CENTRE,
      EMPH_ON,
      line('VENDA: TESTE-001'),
      EMPH_OFF,
      LEFT,
      rule(48),
      BOLD_ON,
      line('DATA: 05/03/2025 14:07'),
      BOLD_OFF,
      rule(48),
      BOLD_ON,
      line('CLIENTE: Cliente de teste'),
      BOLD_OFF,
      line('TEL: (11) 99999-0000'),
      line('END: Rua Exemplo, 123'),
      rule(48),
      rule(48, '='),
      rule(48),
      BOLD_ON,
      line(`TOTAL${' '.repeat(35)}R$ 25,00`),
      BOLD_OFF,
      line('PAGAMENTO: dinheiro'),
      rule(48, '='),
      EMPH_ON,
      hex('49 54 45 4E 53 3A'),
      EMPH_OFF,
      hex('0A'),
      line('1x Impressao termica 58/80mm - R$ 25,00'),
      line('1x Teste de alinhamento - R$ 0,00'),
      rule(48),
      EMPH_ON,
      hex('4F 42 53 45 52 56 41 43 4F 45 53 3A'), // OBSERVACOES:
      EMPH_OFF,
      hex('0A'),
      line('Cupom de teste para validar papel, fonte, logo e'),
      line('alinhamento.'),
      rule(48),
      CENTRE,
      line('ASSINATURA DO CLIENTE'),
      line('_'.repeat(30)),
      hex('0A'),
      line('Cliente de teste'),
      LEFT,
      rule(48),
      hex('0A 0A 0A 0A 1D 56 01'),
    );
    expect(firstDifference(ticket, expected)).toBeNull();
  });
});
