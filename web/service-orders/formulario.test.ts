// @vitest-environment jsdom
// The order form's rules: defects, accessories, the record sent, the terms
// decision, the card's values box, the list search and the fixed technician.
import { describe, expect, it } from 'vitest';
import {
  comporDefeitos,
  contadorAcessorios,
  decidirTermos,
  definirTextoOutro,
  filtrarOrdens,
  fixedTechEnabledKey,
  fixedTechValueKey,
  formDaOrdem,
  formVazio,
  garantiaTexto,
  gravarTecnicoFixo,
  indexarOrdens,
  lerDefeitosDaOrdem,
  lerGarantiaSettings,
  lerTecnicoFixo,
  lerValor,
  marcarOutro,
  montarRegistro,
  motivoDosValores,
  outroMarcado,
  statusBadge,
  textoOutro,
  totaisDoForm,
  valoresDoCard,
  GARANTIA_PADRAO,
  type GarantiaSettings,
  type OrdemForm,
} from './formulario';
import type { OrdemServico } from './types';
import { formatMoneyAscii } from '../format';

const STORE = '11111111-2222-4333-8444-555555555555';

describe('defect composition', () => {
  it.each<[string, string[], string, string, string]>([
    ['one ticked defect is the type', ['Tela quebrada'], '', 'Tela quebrada', 'Tela quebrada'],
    [
      'a free text of two parts joins the tick',
      ['Tela quebrada'],
      'liga aquecido, falha intermitente',
      'Tela quebrada • liga aquecido • falha intermitente',
      'Outro',
    ],
    ['runs of separators and blanks cut once', [], ' a \n\n ; b | c •d ', 'a • b • c • d', 'Outro'],
    ['a repeat keeps its first place', ['Não liga', 'Molhou'], 'Molhou; Não liga; novo', 'Não liga • Molhou • novo', 'Outro'],
    ['blank ticks are dropped', ['  '], '', '', ''],
    ['nothing gives nothing', [], '   ', '', ''],
  ])('%s', (_n, ticks, free, defeito, tipo) => {
    expect(comporDefeitos(ticks, free)).toEqual({ defeito, defeito_tipo: tipo });
  });

  it.each<[string, Partial<OrdemServico>, string[], string, string]>([
    ['a listed single type is ticked', { defeito: 'Tela quebrada', defeito_tipo: 'Tela quebrada' }, ['Tela quebrada'], '', 'Tela quebrada'],
    ['an unlisted single type becomes free text', { defeito: 'Botão solto', defeito_tipo: 'Botão solto' }, [], 'Botão solto', 'Outro'],
    [
      'a description splits into ticks and free text',
      { defeito: 'x', defeito_tipo: 'Outro', defeito_descricao: 'Molhou • liga aquecido • Não liga • liga aquecido' },
      ['Molhou', 'Não liga'],
      'liga aquecido',
      'Outro',
    ],
    ['an old order with only a defect text', { defeito: 'Sem áudio' }, ['Sem áudio'], '', 'Sem áudio'],
  ])('reading back: %s', (_n, ordem, ticks, free, tipo) => {
    const r = lerDefeitosDaOrdem({ defeito: '', ...ordem });
    expect(r).toEqual({ defeitos_selecionados: ticks, defeito_descricao: free, defeito_tipo: tipo });
  });
});

describe('accessories', () => {
  it.each<[string, string[], boolean, string]>([
    ['listed names only', ['Carregador', 'Chip'], false, ''],
    ['"Outro" itself', ['Carregador', 'Outro'], true, ''],
    ['an unlisted name', ['Smartwatch', 'Capinha'], true, 'Smartwatch'],
  ])('%s: "Outro" ticked %s, text "%s"', (_n, list, ticked, text) => {
    expect(outroMarcado(list)).toBe(ticked);
    expect(textoOutro(list)).toBe(text);
  });

  it('ticking "Outro" adds it, its text replaces it and the unlisted names, an empty text puts it back, unticking keeps the listed', () => {
    let list = marcarOutro(['Carregador', 'Relógio'], true);
    expect(list).toEqual(['Carregador', 'Outro']);
    list = definirTextoOutro(list, '  Carregador wireless ');
    expect(list).toEqual(['Carregador', 'Carregador wireless']);
    expect(definirTextoOutro(list, '   ')).toEqual(['Carregador', 'Outro']);
    expect(definirTextoOutro(list, 'x'.repeat(90))[1]).toHaveLength(80);
    expect(marcarOutro(list, false)).toEqual(['Carregador']);
  });

  it.each([
    [1, '✅ 1 acessório selecionado'],
    [3, '✅ 3 acessórios selecionados'],
  ])('counter for %i', (n, text) => expect(contadorAcessorios(n)).toBe(text));
});

const form = (extra: Partial<OrdemForm> = {}): OrdemForm => ({
  ...formVazio(GARANTIA_PADRAO, 'Téc'),
  clienteId: 'c1',
  equipamento: 'Celular',
  defeitos_selecionados: ['Tela quebrada'],
  ...extra,
});

describe('the record the form sends', () => {
  it.each<[string, Partial<OrdemForm>, Record<string, unknown>, string[]]>([
    [
      'an open order sends no payment fields and leaves blanks out',
      { status: 'aberta', valorServico: '150', valorPecas: '', marca: '  ', formaPagamento: 'credito', parcelas: 3 },
      { status: 'aberta', valorServico: 150, valorTotal: 150, defeito: 'Tela quebrada', defeito_tipo: 'Tela quebrada' },
      ['formaPagamento', 'parcelas', 'status_pagamento', 'valorPecas', 'marca', 'defeito_descricao'],
    ],
    [
      'a concluded credit order sends the method, instalments and pago',
      { status: 'concluida', valorServico: '150', valorPecas: '50', formaPagamento: 'credito', parcelas: 3 },
      { formaPagamento: 'credito', parcelas: 3, status_pagamento: 'pago', valorTotal: 200, total_bruto: 200 },
      [],
    ],
    [
      'a concluded cash order sends one instalment',
      { status: 'concluida', valorServico: '80', formaPagamento: 'dinheiro', parcelas: 5 },
      { formaPagamento: 'dinheiro', parcelas: 1, status_pagamento: 'pago', taxa_cartao_valor: 0 },
      [],
    ],
    [
      'free text makes a description and the type "Outro"',
      { defeito_descricao: 'liga aquecido' },
      { defeito: 'Tela quebrada • liga aquecido', defeito_descricao: 'Tela quebrada • liga aquecido', defeito_tipo: 'Outro' },
      [],
    ],
    ['no money sends no totals', {}, { warranty_months: 3 }, ['valorTotal', 'total_bruto', 'total_liquido', 'valorServico']],
  ])('%s', (_n, extra, expected, absent) => {
    const f = form(extra);
    const r = montarRegistro(f, { id: 'c1', nome: 'Ana' }, totaisDoForm(f, STORE), {
      warranty_terms_enabled: true,
      warranty_terms_snapshot: 'T',
    }) as Record<string, unknown>;
    expect(r).toMatchObject({ clienteId: 'c1', clienteNome: 'Ana', ...expected });
    for (const key of absent) expect(r).not.toHaveProperty(key);
  });

  it('takes the card fee of the table for credit 3x over the gross: 8.99% of 200', () => {
    const t = totaisDoForm({ valorServico: '150', valorPecas: '50', formaPagamento: 'credito', parcelas: 3 }, STORE);
    expect(t.taxaPercentual).toBe(8.99);
    expect(t.taxaValor).toBeCloseTo(17.98, 10);
    expect(t.liquido).toBeCloseTo(182.02, 10);
  });

  it('reads an edited order back with its money as text and fallbacks for method and instalments', () => {
    const f = formDaOrdem(
      {
        id: 'o',
        numero: 'OS-0001',
        clienteId: 'c',
        clienteNome: 'A',
        equipamento: 'Celular',
        defeito: 'Molhou',
        dataAbertura: '',
        status: 'concluida',
        valorServico: 150,
      } as OrdemServico,
      { ...GARANTIA_PADRAO, default_warranty_months: 6 },
    );
    expect(f).toMatchObject({
      valorServico: '150',
      valorPecas: '',
      formaPagamento: 'dinheiro',
      parcelas: 1,
      warranty_months: 6,
      defeitos_selecionados: ['Molhou'],
    });
  });
});

describe('typed amounts', () => {
  it.each<[string, string, string, string | null]>([
    ['plain amounts', '150,50', '40', null],
    ['empty amounts', '', '', null],
    ['an exponent in the service value', '1e308', '', 'Valor do Serviço: Digite somente algarismos, com vírgula ou ponto antes dos centavos.'],
    ['hexadecimal in the part value', '', '0x10', 'Valor da Peça: Digite somente algarismos, com vírgula ou ponto antes dos centavos.'],
    ['Infinity', 'Infinity', '', 'Valor do Serviço: Digite somente algarismos, com vírgula ou ponto antes dos centavos.'],
    ['a negative part value', '', '-5', 'Valor da Peça: O valor deve ficar entre 0,00 e 99.999.999,99.'],
    ['a value past the limit', '100000000', '', 'Valor do Serviço: O valor deve ficar entre 0,00 e 99.999.999,99.'],
  ])('%s: %j and %j give %j', (_case, valorServico, valorPecas, motivo) => {
    expect(motivoDosValores({ valorServico, valorPecas })).toBe(motivo);
  });

  it.each(['1e308', 'Infinity', '0x10', '-1'])('never reads %j as an amount', (text) => {
    expect(lerValor(text)).toBeUndefined();
  });
});

describe('the warranty terms decision', () => {
  const s = (extra: Partial<GarantiaSettings>): GarantiaSettings => ({ ...GARANTIA_PADRAO, warranty_terms: ' Termos da loja ', ...extra });
  it.each<[string, GarantiaSettings, boolean, string, boolean, string]>([
    ['pinned and included: the settings text, whatever the form', s({ warranty_terms_pinned: true }), false, 'editado', true, 'editado'],
    ['pinned with inclusion off: empty and off', s({ warranty_terms_pinned: true, warranty_terms_enabled: false }), true, 'editado', false, ''],
    ['unchecked in the form: empty even with a long settings text', s({}), false, 'editado', false, ''],
    ['included with an empty form text: the settings text', s({}), true, '   ', true, 'Termos da loja'],
    ['included: the trimmed form text', s({}), true, ' meu texto ', true, 'meu texto'],
  ])('%s', (_n, settings, incluir, texto, enabled, snapshot) => {
    expect(decidirTermos(settings, incluir, texto)).toEqual({ warranty_terms_enabled: enabled, warranty_terms_snapshot: snapshot });
  });

  it('reads a missing or zero month count as 3', () => {
    expect(lerGarantiaSettings({ default_warranty_months: 0 }).default_warranty_months).toBe(3);
    expect(lerGarantiaSettings(null)).toEqual(GARANTIA_PADRAO);
  });
});

describe('the card', () => {
  const ordem = (extra: Partial<OrdemServico>): OrdemServico =>
    ({
      id: 'o',
      numero: 'OS-0001',
      clienteId: 'c',
      clienteNome: 'A',
      equipamento: 'Celular',
      defeito: 'x',
      dataAbertura: '',
      status: 'aberta',
      ...extra,
    }) as OrdemServico;

  it.each<[string, Partial<OrdemServico>, Record<string, unknown> | null]>([
    ['no total: no box', { valorTotal: 0 }, null],
    ['never concluded: "Dinheiro"', { valorTotal: 90, total_liquido: 90 }, { chip: 'Dinheiro', liquido: 90, taxaMostrada: 0, custoParcelado: 0 }],
    [
      'credit 3x: the fee minus the instalment cost',
      { valorTotal: 200, total_bruto: 200, total_liquido: 182.02, formaPagamento: 'credito', parcelas: 3, taxa_cartao_valor: 17.98 },
      { chip: 'Cartão crédito • 3x', liquido: 182.02, bruto: 200 },
    ],
    ['"cartao" reads as credit', { valorTotal: 100, formaPagamento: 'cartao' }, { chip: 'Cartão', taxaMostrada: 3.95 }],
    ['an unknown method shows raw', { valorTotal: 100, formaPagamento: 'boleto' }, { chip: 'boleto' }],
  ])('%s', (_n, extra, expected) => {
    const v = valoresDoCard(ordem(extra), STORE);
    if (expected === null) expect(v).toBeNull();
    else expect(v).toMatchObject(expected);
  });

  it('shows R$ 7,90 of fee and R$ 10,08 of instalment cost for credit 3x on 200', () => {
    const v = valoresDoCard(
      ordem({ valorTotal: 200, total_liquido: 182.02, formaPagamento: 'credito', parcelas: 3, taxa_cartao_valor: 17.98 }),
      STORE,
    )!;
    expect([formatMoneyAscii(v.taxaMostrada), formatMoneyAscii(v.custoParcelado), formatMoneyAscii(v.liquido)]).toEqual([
      'R$ 7,90',
      'R$ 10,08',
      'R$ 182,02',
    ]);
  });

  it.each([
    [1234.5, 'R$ 1.234,50'],
    [Number.NaN, 'R$ 0,00'],
  ])("the order form's money %s reads %s, as on every page", (v, text) => expect(formatMoneyAscii(v)).toBe(text));

  it.each([
    [undefined, 'Garantia: 3 meses'],
    [1, 'Garantia: 1 mês'],
    [6, 'Garantia: 6 meses'],
  ])('warranty %s', (m, text) => expect(garantiaTexto(m)).toBe(text));

  it('paints the badge background with the colour and alpha 20, "Aberta" for an open order', () => {
    expect(statusBadge('aberta')).toEqual({ label: 'Aberta', cor: '#3b82f6', fundo: '#3b82f620' });
    expect(statusBadge('x')).toEqual({ label: '', cor: '#6b7280', fundo: '#6b728020' });
  });
});

describe('the list search', () => {
  const o = (id: string, extra: Partial<OrdemServico>) =>
    ({
      id,
      numero: `OS-${id}`,
      clienteId: 'c',
      clienteNome: 'Cliente',
      equipamento: 'Celular',
      defeito: 'x',
      dataAbertura: '',
      status: 'aberta',
      ...extra,
    }) as OrdemServico;
  const lista = [
    o('0001', { modelo: 'Galaxy A23' }),
    o('0002', { status: 'aguardando_peca', marca: 'Apple' }),
    o('0003', { status: 'concluida', observacoes: 'a23 na nota' }),
  ];
  it.each<[string, string, string, string[]]>([
    ['"a23" finds the model, not the notes', 'a23', 'todas', ['0001']],
    ['"Abertas" keeps only aberta', '', 'aberta', ['0001']],
    ['waiting for a part shows only under "Todas"', 'apple', 'todas', ['0002']],
    ['and nowhere else', 'apple', 'em_andamento', []],
    ['the number matches', 'os-0003', 'concluida', ['0003']],
  ])('%s', (_n, text, status, ids) => {
    expect(filtrarOrdens(indexarOrdens(lista), text, status as never).map((x) => x.id)).toEqual(ids);
  });
});

describe('the fixed technician', () => {
  it('lives in its own raw keys per store, never in the settings row', () => {
    localStorage.clear();
    gravarTecnicoFixo({ enabled: true, value: 'Bruno' }, STORE);
    expect(localStorage.getItem(fixedTechEnabledKey(STORE))).toBe('1');
    expect(localStorage.getItem(`kestrova:os:fixed-tech-value:${STORE}`)).toBe('Bruno');
    expect(lerTecnicoFixo(STORE)).toEqual({ enabled: true, value: 'Bruno' });
    expect(lerTecnicoFixo('global')).toEqual({ enabled: false, value: '' });
    gravarTecnicoFixo({ enabled: false, value: 'Bruno' }, 'global');
    expect(localStorage.getItem(fixedTechValueKey('global'))).toBe('Bruno');
    expect(localStorage.getItem('kestrova:os:fixed-tech-enabled:global')).toBe('0');
  });
});
