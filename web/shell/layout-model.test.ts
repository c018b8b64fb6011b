import { describe, expect, it } from 'vitest';
import {
  avatarInitials,
  clockDate,
  clockTime,
  cropPlacement,
  logoFileProblem,
  logoInitials,
  LOGO_TEXTS,
  PAGE_CONTEXTS,
  pageContextFor,
  pendingLabel,
  sidebarBadgeText,
  topbarBadgeText,
  welcomeDisplayName,
  welcomePeriodFor,
  welcomeStorageKey,
  widthClassFor,
} from './layout-model';

describe('layout rules', () => {
  it.each([
    [699, 'mobile'],
    [700, 'tablet'],
    [900, 'tablet'],
    [901, 'desktop'],
  ])('%i px wide is %s', (w, cls) => expect(widthClassFor(w)).toBe(cls));

  it.each([
    ['/vendas/123', 'Vendas', 'Venda rápida e histórico'],
    ['/venda-usados', 'Venda de usados', 'Garantia e histórico'],
    ['/configuracoes-termos-garantia', 'Configurações', 'Empresa, impressão e preferências'],
    ['/codigos', 'Códigos', 'Referência técnica rápida'],
    ['/usuarios', 'Kestrova PDV', 'Sistema local/offline'],
  ])('%s shows the context %s / %s', (path, section, hint) => {
    expect(pageContextFor(path)).toEqual({ section, hint });
  });

  it('every titled page keeps its top-bar section and hint', () => {
    expect(Object.fromEntries(PAGE_CONTEXTS.map(([prefix, c]) => [prefix, `${c.section} / ${c.hint}`]))).toEqual({
      '/vendas': 'Vendas / Venda rápida e histórico',
      '/clientes': 'Clientes / Cadastro e busca de clientes',
      '/produtos': 'Produtos / Catálogo e estoque',
      '/ordens': 'Ordem de Serviço / Atendimento técnico',
      '/compra-usados': 'Compra de usados / Entrada e documentos',
      '/venda-usados': 'Venda de usados / Garantia e histórico',
      '/painel': 'Painel / Visão geral do sistema',
      '/financeiro': 'Financeiro / Receitas e despesas',
      '/fluxo-caixa': 'Fluxo de Caixa / Entradas, saídas e saldo',
      '/cobrancas': 'Cobranças / Recebimentos e vencimentos',
      '/encomendas': 'Encomendas / Pedidos e acompanhamento',
      '/recibo': 'Recibo / Comprovantes rápidos',
      '/devolucao': 'Devolução / Estorno e conferência',
      '/fornecedores': 'Fornecedores / Contatos e compras',
      '/configuracoes': 'Configurações / Empresa, impressão e preferências',
      '/backup': 'Backup / Segurança dos dados locais',
      '/atualizacoes': 'Atualizar sistema / Versão e atualização online/manual',
      '/ajuda': 'Ajuda / Suporte e atalhos',
      '/codigos': 'Códigos / Referência técnica rápida',
    });
  });

  it.each([
    ['Maria da Silva', '', 'MD'],
    ['  joão  ', '', 'J'],
    ['', 'ana@loja.com', 'A'],
    ['', '', 'A'],
    [null, null, 'A'],
    ['élio souza lima', '', 'ÉS'],
  ])('avatar of %j / %j is %s', (name, email, expected) => expect(avatarInitials(name, email)).toBe(expected));

  it.each([
    ['', 'KS'],
    ['   ', 'KS'],
    ['Celulares', 'CE'],
    ['Tech Cell Center', 'TC'],
  ])('sidebar logo initials of %j are %s', (name, expected) => expect(logoInitials(name)).toBe(expected));

  it('clocks use two-digit day, month, hour and minute', () => {
    const d = new Date(2026, 0, 5, 7, 3);
    expect(clockTime(d)).toBe('07:03');
    expect(clockDate(d)).toBe('05/01/2026');
  });

  it.each([
    [0, '0', '0'],
    [9, '9', '9'],
    [10, '9+', '10'],
    [99, '9+', '99'],
    [120, '9+', '99+'],
  ])('a count of %i shows %s in the top bar and %s in the sidebar', (n, top, side) => {
    expect(topbarBadgeText(n)).toBe(top);
    expect(sidebarBadgeText(n)).toBe(side);
    expect(pendingLabel(n)).toBe(`${n} pendência(s)`);
  });
});

describe('welcome', () => {
  it.each([
    [4, 'night'],
    [5, 'morning'],
    [11, 'morning'],
    [12, 'afternoon'],
    [17, 'afternoon'],
    [18, 'night'],
    [0, 'night'],
  ])('hour %i is %s', (h, p) => expect(welcomePeriodFor(h)).toBe(p));

  it.each([
    [{ companyName: 'Loja do Bairro Celulares e Acessórios Ltda', storeName: 'x' }, 'Loja do Bairro Celulares e A…'],
    [{ companyName: '', storeName: 'Filial Centro' }, 'Filial Centro'],
    [{ username: 'Maria Souza', email: 'm@x.com' }, 'Maria'],
    [{ email: 'caixa@loja.com' }, 'caixa@loja.com'],
    [{}, 'Kestrova'],
  ])('%j is greeted as %j', (input, expected) => expect(welcomeDisplayName(input)).toBe(expected));

  it('the seen key names the user and the sign-in, with fallbacks', () => {
    expect(welcomeStorageKey({ userId: 'u1', loginTime: 't1' })).toBe('kestrova:welcome-after-login-seen:u1:t1');
    expect(welcomeStorageKey({ email: 'a@b', expiresAt: 'e' })).toBe('kestrova:welcome-after-login-seen:a@b:e');
    expect(welcomeStorageKey({})).toBe('kestrova:welcome-after-login-seen:usuario:sessao');
  });
});

describe('logo', () => {
  it.each([
    [{ type: 'application/pdf', size: 10 }, LOGO_TEXTS.notImage],
    [{ type: '', size: 10 }, LOGO_TEXTS.notImage],
    [{ type: 'image/png', size: 2_621_441 }, LOGO_TEXTS.tooLarge],
    [{ type: 'image/png', size: 2_621_440 }, null],
  ])('%j is refused with %j', (file, problem) => expect(logoFileProblem(file)).toBe(problem));

  it.each([
    [512, 256, { zoom: 1, offsetX: 0, offsetY: 0 }, { width: 512, height: 256, left: -128, top: 0 }],
    [100, 400, { zoom: 1, offsetX: 10, offsetY: -20 }, { width: 256, height: 1024, left: 10, top: -404 }],
    [256, 256, { zoom: 2, offsetX: -100, offsetY: 100 }, { width: 512, height: 512, left: -228, top: -28 }],
    [3, 2, { zoom: 1.05, offsetX: 0.4, offsetY: 0 }, { width: 403, height: 269, left: -73, top: -6 }],
  ])('an image of %i x %i cropped with %j lands at %j', (w, h, crop, expected) => {
    expect(cropPlacement(w, h, crop)).toEqual(expected);
  });
});
