// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { setCurrentSession } from '../../access/session';
import { saveUsuario } from '../../access/usuario';
import { freshInstallation, signInAs, STORE } from '../../test-support/access-fixtures';
import { calcularTotaisVenda } from '../../sales/money';
import type { Produto } from '../../sales/types';
import {
  adicionarUmaUnidade,
  garantiaPrefKeys,
  itensDaVenda,
  lerPreco,
  lerQuantidade,
  mesesGarantia,
  montarPayloadVenda,
  parcelasAoMudarForma,
  rotuloFormaPagamento,
  prefVerdadeira,
  vendedorAtual,
  type FormularioVenda,
} from './vendas-model';
import { filtrarVendas, indexarVendas } from '../../test-support/search-reference';
import { blocoFinanceiroVenda, parseMoney } from './venda-card-money';

beforeEach(async () => {
  await freshInstallation();
});

const FORM: FormularioVenda = {
  clienteId: '',
  formaPagamento: 'dinheiro',
  parcelas: 1,
  desconto: '',
  descontoTipo: 'valor',
  warranty_months: 0,
  warranty_terms: '',
  observacoes: '',
};

const ITENS = [{ produtoId: 'p1', produtoNome: 'Capa', quantidade: 2, precoUnitario: 50, subtotal: 100, custoUnitario: 20, custoTotal: 40 }];

function payload(form: Partial<FormularioVenda>, taxaPercentual = 0, cliente: Parameters<typeof montarPayloadVenda>[0]['cliente'] = null) {
  const f = { ...FORM, ...form };
  const desconto = Number.parseFloat(f.desconto.replace(',', '.')) || 0;
  return montarPayloadVenda({
    vendaId: 'venda-1',
    form: f,
    cliente,
    itens: ITENS,
    totais: calcularTotaisVenda(ITENS, desconto, f.descontoTipo, taxaPercentual),
    taxaPercentual,
    vendedor: 'caixa@loja',
  });
}

describe('what the sale form hands criarVenda', () => {
  it.each<[string, Partial<FormularioVenda>, Record<string, unknown>, string[]]>([
    [
      'a cash sale without extras leaves discount, customer, warranty and notes out',
      {},
      { parcelas: 1, total: 100, total_final: 100, total_liquido: 100 },
      ['desconto', 'clienteId', 'warranty_months', 'warranty_terms', 'observacoes'],
    ],
    ['a typed discount of 0 is absent', { desconto: '0' }, { total_final: 100 }, ['desconto']],
    ['a discount typed with a comma is a number', { desconto: '10,5' }, { desconto: 10.5, desconto_tipo: 'valor', total_final: 89.5 }, []],
    [
      'a percentage discount keeps its type',
      { desconto: '10', descontoTipo: 'percentual' },
      { desconto: 10, desconto_tipo: 'percentual', total_final: 90 },
      [],
    ],
    ['credit keeps its instalments', { formaPagamento: 'credito', parcelas: 6 }, { formaPagamento: 'credito', parcelas: 6 }, []],
    ['instalments left at 6 on pix go out as 1', { formaPagamento: 'pix', parcelas: 6 }, { formaPagamento: 'pix', parcelas: 1 }, []],
    [
      'warranty months above 0 and trimmed terms go out',
      { warranty_months: 3, warranty_terms: '  Troca em 7 dias ' },
      { warranty_months: 3, warranty_terms: 'Troca em 7 dias' },
      [],
    ],
    ['blank terms and blank notes stay out', { warranty_terms: '   ', observacoes: '  ' }, {}, ['warranty_terms', 'observacoes']],
  ])('%s', (_name, form, expected, absent) => {
    const p = payload(form);
    expect(p).toMatchObject({ id: 'venda-1', vendedor: 'caixa@loja', ...expected });
    for (const key of absent) expect(p).not.toHaveProperty(key);
  });

  it('carries the totals, the looked-up percentage and the fee amount of a card sale', () => {
    const p = payload({ formaPagamento: 'credito', parcelas: 3 }, 8.99);
    expect(p.taxa_cartao_percentual).toBe(8.99);
    expect(p.taxa_cartao_valor).toBeCloseTo(8.99, 9);
    expect(p.total_liquido).toBeCloseTo(91.01, 9);
    expect(p.custo_total).toBe(40);
    expect(p.lucro_bruto).toBe(60);
    expect(p.lucro_liquido).toBeCloseTo(51.01, 9);
  });

  it('copies the chosen customer fields and leaves out those the customer lacks', () => {
    const p = payload({ clienteId: 'c1' }, 0, { id: 'c1', nome: 'Ana', telefone: '(11) 98888-7777', cidade: 'Santos' });
    expect(p).toMatchObject({ clienteId: 'c1', clienteNome: 'Ana', clienteTelefone: '(11) 98888-7777', clienteCidade: 'Santos' });
    expect(p).not.toHaveProperty('clienteEndereco');
    expect(p).not.toHaveProperty('clienteEstado');
  });

  it.each<[string, () => void, string]>([
    ['the signed-in user name', () => signInAs('atendente', { username: 'caixa1' }), 'caixa1'],
    [
      'the single-user record name without a session',
      () => {
        setCurrentSession(null);
        saveUsuario({ id: 'u1', nome: 'Loja Central', email: 'a@b.com' });
      },
      'Loja Central',
    ],
    ['"Usuário" with neither', () => setCurrentSession(null), 'Usuário'],
  ])('names the seller by %s', (_name, arrange, expected) => {
    arrange();
    expect(vendedorAtual()).toBe(expected);
  });
});

describe('the lines of the form', () => {
  const capa = { id: 'p1', nome: 'Capa', preco: 25, custo: 10, estoque: 5, ativo: true } as Produto;

  it('a double tap on a pinned product gives one line of 2 with its unit cost and a cost for 2 units', () => {
    const linhas = adicionarUmaUnidade(adicionarUmaUnidade([], capa), capa);
    expect(itensDaVenda(linhas)).toEqual([
      expect.objectContaining({ produtoId: 'p1', quantidade: 2, precoUnitario: 25, subtotal: 50, custoUnitario: 10, custoTotal: 20 }),
    ]);
  });

  it('takes custo_unitario before custo, and 0 when the product has neither', () => {
    const [a] = adicionarUmaUnidade([], { ...capa, custo_unitario: 7 });
    const [b] = adicionarUmaUnidade([], { ...capa, custo: null });
    expect(a.custoUnitario).toBe(7);
    expect(b.custoUnitario).toBe(0);
  });

  it.each<[string, number, number]>([
    ['0', 1, 0],
    ['abc', 1, 0],
    ['-3', 1, 0],
    ['4', 4, 4],
    ['2,5', 2, 2.5],
    ['1e308', 1, 0],
    ['Infinity', 1, 0],
    ['0x10', 1, 0],
    ['100000000', 1, 0],
  ])('reads quantity and price "%s" as %s and %s, never a value nobody typed', (text, qtd, preco) => {
    expect(lerQuantidade(text)).toBe(qtd);
    expect(lerPreco(text)).toBe(preco);
  });

  it('keeps the instalments only for credit', () => {
    expect(parcelasAoMudarForma('credito', 6)).toBe(6);
    expect(parcelasAoMudarForma('pix', 6)).toBe(1);
    expect(parcelasAoMudarForma('debito', 3)).toBe(1);
  });
});

describe('warranty preferences', () => {
  it('are keyed by store, or "global" without one', () => {
    expect(garantiaPrefKeys(STORE).months).toBe(`kestrova-sale-warranty-months:${STORE}`);
    expect(garantiaPrefKeys(null)).toEqual({
      pinned: 'kestrova-sale-warranty-pinned:global',
      months: 'kestrova-sale-warranty-months:global',
      termsPinned: 'kestrova-sale-warranty-terms-pinned:global',
      terms: 'kestrova-sale-warranty-terms:global',
    });
  });

  it('read "1" and "true" as pinned and clamp months to 0..12', () => {
    expect([prefVerdadeira('1'), prefVerdadeira('true'), prefVerdadeira('0'), prefVerdadeira(null)]).toEqual([true, true, false, false]);
    expect([mesesGarantia('15'), mesesGarantia(-2), mesesGarantia('x'), mesesGarantia('3')]).toEqual([12, 0, 0, 3]);
  });
});

describe('the payment method on screen', () => {
  it.each([
    ['dinheiro', 'Dinheiro'],
    ['credito', 'Cartão Crédito'],
    ['debito', 'Débito'],
    ['pix', 'PIX'],
    ['cartao', 'Cartão'],
    ['boleto', 'Boleto'],
    ['CREDITO', 'Cartão Crédito'],
    ['cheque', 'cheque'],
    [undefined, ''],
  ])('the stored value %j reads %j', (stored, label) => {
    expect(rotuloFormaPagamento(stored)).toBe(label);
  });
});

describe('the in-memory sales search the bench times', () => {
  const vendas = [
    {
      id: 'a',
      numero_venda: '0001',
      clienteNome: 'Ana',
      vendedor: 'caixa',
      total: 2500.5,
      itens: [{ produtoNome: 'Capa', produtoMarca: 'Apple', quantidade: 1, precoUnitario: 1, subtotal: 1 }],
    },
    { id: 'b', numero_venda: '0002', clienteNome: 'Bruno', vendedor: 'gerente', total: 90, itens: [] },
  ] as never[];

  it.each<[string, string[]]>([
    ['', ['a', 'b']],
    ['BRUNO', ['b']],
    ['apple', ['a']],
    ['2500.5', ['a']],
    ['0002', ['b']],
    ['gerente', ['b']],
    ['nada', []],
  ])('"%s" finds %j', (q, ids) => {
    expect(filtrarVendas(indexarVendas(vendas), q).map((v) => v.id)).toEqual(ids);
  });
});

describe('the money block of a sale card', () => {
  it.each<[unknown, number]>([
    [12.5, 12.5],
    ['2.500,75', 2500.75],
    ['R$ 10,5', 10.5],
    ['1000.25', 1000.25],
    ['-3,20', -3.2],
    ['abc', 0],
    [null, 0],
    [Number.NaN, 0],
  ])('parseMoney(%j) is %s', (value, expected) => {
    expect(parseMoney(value)).toBe(expected);
  });

  const rows = (venda: Record<string, unknown>) => blocoFinanceiroVenda(venda, STORE).map((r) => [r.label, r.valor]);

  it.each<[string, Record<string, unknown>, string[][]]>([
    [
      'a cash sale shows only its total',
      { formaPagamento: 'dinheiro', total: 2500.5, itens: [{ subtotal: 2500.5 }] },
      [['Total:', 'R$\u00a02.500,50']],
    ],
    [
      'an old sale of total 90 over lines of 100 shows the missing discount',
      { formaPagamento: 'dinheiro', total: 90, itens: [{ subtotal: 60 }, { subtotal: 40 }] },
      [
        ['Total Bruto:', 'R$\u00a0100,00'],
        ['Desconto:', '- R$\u00a010,00'],
        ['Total Líquido:', 'R$\u00a090,00'],
      ],
    ],
    [
      'legacy names: subTotal, qtd × preco, text amounts, desconto_valor and totalLiquido',
      { formaPagamento: 'pix', total: '0', itens: [{ subTotal: '50,00' }, { qtd: 2, preco: '25' }], desconto_valor: '5', totalLiquido: '95' },
      [
        ['Total Bruto:', 'R$\u00a0100,00'],
        ['Desconto:', '- R$\u00a05,00'],
        ['Total Líquido:', 'R$\u00a095,00'],
      ],
    ],
    [
      'a percentage discount is worked out on the gross',
      { formaPagamento: 'dinheiro', total: 200, itens: [{ subtotal: 200 }], desconto: 10, descontoTipo: 'percentual' },
      [
        ['Total Bruto:', 'R$\u00a0200,00'],
        ['Desconto:', '- R$\u00a020,00'],
        ['Total Líquido:', 'R$\u00a0180,00'],
      ],
    ],
    [
      'lines without amounts fall back to the stored gross',
      { formaPagamento: 'dinheiro', total_bruto: '1.234,50', itens: [] },
      [['Total:', 'R$\u00a01.234,50']],
    ],
    [
      'credit in 3x splits the stored fee into the card fee and the instalment interest',
      { formaPagamento: 'credito', parcelas: 3, total: 100, itens: [{ subtotal: 100 }], taxa_cartao_valor: 8.99, total_liquido: 91.01 },
      [
        ['Total Bruto:', 'R$\u00a0100,00'],
        ['Taxa cartão:', '- R$\u00a03,95'],
        ['Parcelas:', '3x'],
        ['Juros (parcelas):', '- R$\u00a05,04'],
        ['Total Líquido:', 'R$\u00a091,01'],
      ],
    ],
    [
      'a debit sale without a stored fee takes the table fee and works out its net',
      { formaPagamento: 'debito', total: 100, itens: [{ subtotal: 100 }] },
      [
        ['Total Bruto:', 'R$\u00a0100,00'],
        ['Taxa cartão:', '- R$\u00a01,66'],
        ['Total Líquido:', 'R$\u00a098,34'],
      ],
    ],
  ])('%s', (_name, venda, expected) => {
    expect(rows(venda)).toEqual(expected);
  });
});
