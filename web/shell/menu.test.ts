// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { MENU_SECTIONS, visibleMenuSections } from './menu';

beforeEach(() => freshInstallation());

const labels = (role: string) => visibleMenuSections(role).map((s) => `${s.label}: ${s.items.map((i) => i.label).join(', ')}`);

describe('the menu each role sees', { timeout: 20000 }, () => {
  it('an admin sees every item of the table', () => {
    signInAs('admin');
    expect(visibleMenuSections('admin')).toEqual(MENU_SECTIONS.map((s) => ({ label: s.label, items: [...s.items] })));
    expect(MENU_SECTIONS.flatMap((s) => s.items)).toHaveLength(23);
  });

  it('the menu lists every item in its section and place, icons and colours included', () => {
    expect(MENU_SECTIONS.map((s) => [s.label, s.items.map((i) => `${i.path} ${i.label} ${i.icon} ${i.color}`)])).toEqual([
      ['Principal', ['/painel Painel dashboard blue', '/atualizacoes Atualizar sistema refresh green']],
      [
        'Vendas e Operações',
        [
          '/clientes Clientes users green',
          '/vendas Vendas shopping green',
          '/produtos Produtos box blue',
          '/ordens Ordem de Serviço wrench orange',
          '/compra-usados Compra (Usados) receipt yellow',
          '/venda-usados Venda (Usados) cash yellow',
        ],
      ],
      [
        'Financeiro',
        [
          '/financeiro Financeiro banknote green',
          '/fluxo-caixa Fluxo de Caixa cash blue',
          '/cobrancas Cobranças creditcard purple',
          '/recibo Recibo receipt blue',
          '/simular-taxas Simular Taxas creditcard purple',
        ],
      ],
      [
        'Estoque e Serviços',
        [
          '/estoque Estoque clipboard yellow',
          '/encomendas Encomendas inbox blue',
          '/fornecedores Fornecedores truck orange',
          '/devolucao Devolução undo red',
        ],
      ],
      [
        'Utilitários',
        [
          '/codigos Códigos Secretos more purple',
          '/imei IMEI search blue',
          '/ajuda Ajuda help blue',
          '/backup Backup backup blue',
          '/diagnostico-tecnico Central de Diagnóstico Técnico flask purple',
          '/configuracoes Configurações settings blue',
        ],
      ],
    ]);
  });

  it('the principal account sees every item too', () => {
    signInAs('admin', { isSuperAdmin: true, userId: 'principal', username: 'admin' });
    expect(visibleMenuSections('admin').flatMap((s) => s.items)).toHaveLength(23);
  });

  it('an atendente sees no update, finance, cash flow, backup or settings item', () => {
    signInAs('atendente');
    expect(labels('atendente')).toEqual([
      'Principal: Painel',
      'Vendas e Operações: Clientes, Vendas, Produtos, Ordem de Serviço, Compra (Usados), Venda (Usados)',
      'Financeiro: Cobranças, Recibo, Simular Taxas',
      'Estoque e Serviços: Estoque, Encomendas, Fornecedores, Devolução',
      'Utilitários: Códigos Secretos, IMEI, Ajuda, Central de Diagnóstico Técnico',
    ]);
  });

  it('a tecnico sees no sale item and no Financeiro section, but the used-device screens', () => {
    signInAs('tecnico');
    expect(labels('tecnico')).toEqual([
      'Principal: Painel',
      'Vendas e Operações: Clientes, Produtos, Ordem de Serviço, Compra (Usados), Venda (Usados)',
      'Estoque e Serviços: Estoque',
      'Utilitários: Códigos Secretos, IMEI, Ajuda, Central de Diagnóstico Técnico',
    ]);
  });

  it('without a session only the always-open items remain', () => {
    expect(labels('')).toEqual(['Vendas e Operações: Compra (Usados), Venda (Usados)', 'Utilitários: Ajuda, Central de Diagnóstico Técnico']);
  });
});
