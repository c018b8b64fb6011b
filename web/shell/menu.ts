// The signed-in menu: one table for the sidebar, the drawer and the users
// page's permission editor, and the rule that picks what a role sees.
//
// Easy to get wrong: the always-open paths and the sale screens for admins
// are shown whatever `canAccessRoute` says; sections left empty disappear;
// the bottom navigation does not use this rule at all.
import { canAccessRoute } from '../access';

export interface MenuItem {
  path: string;
  label: string;
  icon: string;
  color: string;
}

export interface MenuSection {
  label: string;
  items: readonly MenuItem[];
}

const item = (path: string, label: string, icon: string, color: string): MenuItem => ({ path, label, icon, color });

export const MENU_SECTIONS: readonly MenuSection[] = [
  {
    label: 'Principal',
    items: [item('/painel', 'Painel', 'dashboard', 'blue'), item('/atualizacoes', 'Atualizar sistema', 'refresh', 'green')],
  },
  {
    label: 'Vendas e Operações',
    items: [
      item('/clientes', 'Clientes', 'users', 'green'),
      item('/vendas', 'Vendas', 'shopping', 'green'),
      item('/produtos', 'Produtos', 'box', 'blue'),
      item('/ordens', 'Ordem de Serviço', 'wrench', 'orange'),
      item('/compra-usados', 'Compra (Usados)', 'receipt', 'yellow'),
      item('/venda-usados', 'Venda (Usados)', 'cash', 'yellow'),
    ],
  },
  {
    label: 'Financeiro',
    items: [
      item('/financeiro', 'Financeiro', 'banknote', 'green'),
      item('/fluxo-caixa', 'Fluxo de Caixa', 'cash', 'blue'),
      item('/cobrancas', 'Cobranças', 'creditcard', 'purple'),
      item('/recibo', 'Recibo', 'receipt', 'blue'),
      item('/simular-taxas', 'Simular Taxas', 'creditcard', 'purple'),
    ],
  },
  {
    label: 'Estoque e Serviços',
    items: [
      item('/estoque', 'Estoque', 'clipboard', 'yellow'),
      item('/encomendas', 'Encomendas', 'inbox', 'blue'),
      item('/fornecedores', 'Fornecedores', 'truck', 'orange'),
      item('/devolucao', 'Devolução', 'undo', 'red'),
    ],
  },
  {
    label: 'Utilitários',
    items: [
      item('/codigos', 'Códigos Secretos', 'more', 'purple'),
      item('/imei', 'IMEI', 'search', 'blue'),
      item('/ajuda', 'Ajuda', 'help', 'blue'),
      item('/backup', 'Backup', 'backup', 'blue'),
      item('/diagnostico-tecnico', 'Central de Diagnóstico Técnico', 'flask', 'purple'),
      item('/configuracoes', 'Configurações', 'settings', 'blue'),
    ],
  },
];

export const ALWAYS_OPEN_MENU_PATHS: readonly string[] = ['/compra-usados', '/venda-usados', '/ajuda', '/autoajuda', '/diagnostico-tecnico'];
export const SALE_SCREEN_PATHS: readonly string[] = ['/vendas', '/venda-usados', '/compra-usados'];

export function menuLabelFor(path: string): string | null {
  for (const section of MENU_SECTIONS) for (const i of section.items) if (i.path === path) return i.label;
  return null;
}

export function isMenuPathVisible(path: string, role: string | null | undefined, canAccess: (p: string) => boolean = canAccessRoute): boolean {
  if (ALWAYS_OPEN_MENU_PATHS.includes(path)) return true;
  if (role === 'admin' && SALE_SCREEN_PATHS.includes(path)) return true;
  return canAccess(path);
}

export function visibleMenuSections(
  role: string | null | undefined,
  canAccess: (p: string) => boolean = canAccessRoute,
): MenuSection[] {
  return MENU_SECTIONS.map((s) => ({ label: s.label, items: s.items.filter((i) => isMenuPathVisible(i.path, role, canAccess)) })).filter(
    (s) => s.items.length > 0,
  );
}
