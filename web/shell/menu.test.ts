// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { freshInstallation, signInAs } from '../access/test-fixtures';
import { MENU_SECTIONS, visibleMenuSections } from './menu';

beforeEach(() => freshInstallation());

const labels = (role: string) => visibleMenuSections(role).map((s) => `${s.label}: ${s.items.map((i) => i.label).join(', ')}`);

describe('the menu each role sees', { timeout: 20000 }, () => {
  it('an admin sees every item of the table', () => {
    signInAs('admin');
    expect(visibleMenuSections('admin')).toEqual(MENU_SECTIONS.map((s) => ({ label: s.label, items: [...s.items] })));
    expect(MENU_SECTIONS.flatMap((s) => s.items)).toHaveLength(23);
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
    expect(labels('')).toEqual([
      'Vendas e Operações: Compra (Usados), Venda (Usados)',
      'Utilitários: Ajuda, Central de Diagnóstico Técnico',
    ]);
  });
});
