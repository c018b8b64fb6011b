// The one table of pages. Each entry says where a page answers, which module
// holds it (the one `import()` of that page, shared by the route and every
// warm-up), what the top bar calls it, where it sits in the menu, whether
// the signed-in area warms it once idle, and which guard stands before it.
// The shell derives its routes, page warm-ups, menu and top-bar titles from
// here; adding a page is one entry (plus, for a guarded page, its path in
// the role lists of web/access, which alone decide who may open it).
//
// Easy to get wrong:
// - the warm-up matchers are tried in table order and the first match wins,
//   so the table keeps the order of PAGE_PREFETCH_TABLE; a matcher must
//   exclude the longer paths that contain it ("/vendas" and "/venda-usados"
//   share no prefix, but "/configuracoes" is inside
//   "/configuracoes-termos-garantia");
// - top-bar titles are found by path prefix, first entry first, in the same
//   order;
// - nothing here imports a page statically except the route error page (the
//   router shows it without waiting for a module): a static import would pull
//   that page into the start bundle.
import type { ComponentType } from 'react';

export { RouteErrorPage } from './app/RouteErrorPage';

export type PageLoader = () => Promise<unknown>;

/** The section and hint the top bar shows while the page is open. */
export interface PageTitle {
  section: string;
  hint: string;
}

const MENU_SECTION_LABELS = ['Principal', 'Vendas e Operações', 'Financeiro', 'Estoque e Serviços', 'Utilitários'] as const;
type MenuSectionLabel = (typeof MENU_SECTION_LABELS)[number];

/** A page's item in the menu: its section, its place there (1 first) and how it looks. */
interface PageMenuPlace {
  section: MenuSectionLabel;
  order: number;
  label: string;
  icon: string;
  color: string;
}

/**
 * A page's module warm-up: its key, the paths that warm it (lower-cased
 * before matching) and, when set, its place in the queue the signed-in area
 * warms once it is first idle (1 first).
 */
interface PageWarmUpPlace {
  key: string;
  matches: (path: string) => boolean;
  critical?: number;
}

/**
 * Who the route guard lets in:
 * - `none`: a top-level page, outside the signed-in layout and its guard;
 * - `roles`: inside the layout; the role route lists of web/access decide;
 * - `principal`: inside the layout, for the principal account only.
 */
type PageGuard = 'none' | 'roles' | 'principal';

export interface PageEntry {
  /** The address as routed: "/vendas", "/print/:docType/:id"; "*" is the signed-in area's catch-all. */
  path: string;
  guard: PageGuard;
  load: PageLoader;
  /** The module once a load of it has answered (a warm-up, an earlier opening); null before. */
  loaded: () => unknown;
  /** The page component's export name in its module. */
  component: string;
  /** Properties the route gives the component. */
  props?: Readonly<Record<string, unknown>>;
  title?: PageTitle;
  menu?: PageMenuPlace;
  warmUp?: PageWarmUpPlace;
}

type PageDetails = Omit<PageEntry, 'load' | 'loaded' | 'component'>;

// Checks at compile time that the module exports the named component.
function page<K extends string>(load: () => Promise<Record<K, ComponentType<never>>>, component: K, details: PageDetails): PageEntry {
  let module: Record<K, ComponentType<never>> | null = null;
  return {
    ...details,
    load: () =>
      load().then((m) => {
        module = m;
        return m;
      }),
    loaded: () => module,
    component,
  };
}

const has = (part: string) => (path: string) => path.includes(part);

const loadDisabledFeaturePage = () => import('./app/DisabledFeaturePage');

/** Titles and descriptions of the addresses of online features this desktop does not have. */
const DISABLED_FEATURES = {
  storeLink: {
    title: 'Link de loja online desativado',
    description: 'No Desktop offline, a loja é fixa por instalação. Links antigos /s/:storeId não podem trocar o banco local.',
  },
  passwordReset: {
    title: 'Redefinição online desativada',
    description:
      'No Desktop offline, a senha local deve ser redefinida por um administrador em Configurações > Usuários. Se perdeu o acesso admin, use a rotina de suporte/restauração local.',
  },
  stores: {
    title: 'Multi-loja online desativado',
    description:
      'Este Desktop usa uma loja única fixa por PC. O painel de lojas é legado do modo Web/Supabase e fica bloqueado para não abrir outro banco local.',
  },
  storePermissions: {
    title: 'Permissões de loja online desativadas',
    description: 'No Desktop offline, permissões remotas por loja/Supabase não são carregadas. Use Configurações > Usuários para usuários locais.',
  },
} as const;

export const PAGE_TABLE: readonly PageEntry[] = [
  // Top level: no layout, no guard.
  page(() => import('./access/SetupPage'), 'SetupPage', { path: '/setup', guard: 'none' }),
  page(() => import('./access/LoginPage'), 'LoginPage', { path: '/login', guard: 'none' }),
  page(() => import('./access/CadastroLojaPage'), 'CadastroLojaPage', { path: '/cadastro', guard: 'none' }),
  page(loadDisabledFeaturePage, 'DisabledFeaturePage', { path: '/s/:storeId', guard: 'none', props: DISABLED_FEATURES.storeLink }),
  page(() => import('./access/WizardPage'), 'WizardPage', { path: '/wizard', guard: 'none' }),
  page(loadDisabledFeaturePage, 'DisabledFeaturePage', { path: '/reset-senha', guard: 'none', props: DISABLED_FEATURES.passwordReset }),
  page(() => import('./access/ConfigurarLojaPage'), 'ConfigurarLojaPage', { path: '/configurar-loja', guard: 'none' }),
  // The page reads its store from the query.
  page(() => import('./printing/PrintReceiptPage'), 'PrintReceiptPage', { path: '/print/:docType/:id', guard: 'none' }),

  // Signed in, in warm-up order.
  page(() => import('./finance/PainelPage'), 'PainelPage', {
    path: '/painel',
    guard: 'roles',
    title: { section: 'Painel', hint: 'Visão geral do sistema' },
    menu: { section: 'Principal', order: 1, label: 'Painel', icon: 'dashboard', color: 'blue' },
    warmUp: { key: 'painel', matches: (p) => p === '/' || p.includes('/painel'), critical: 1 },
  }),
  page(() => import('./shop/ClientesPage'), 'ClientesPage', {
    path: '/clientes',
    guard: 'roles',
    title: { section: 'Clientes', hint: 'Cadastro e busca de clientes' },
    menu: { section: 'Vendas e Operações', order: 1, label: 'Clientes', icon: 'users', color: 'green' },
    warmUp: { key: 'clientes', matches: has('/clientes'), critical: 2 },
  }),
  page(() => import('./sales/VendasPage'), 'VendasPage', {
    path: '/vendas',
    guard: 'roles',
    title: { section: 'Vendas', hint: 'Venda rápida e histórico' },
    menu: { section: 'Vendas e Operações', order: 2, label: 'Vendas', icon: 'shopping', color: 'green' },
    warmUp: { key: 'vendas', matches: (p) => p.includes('/vendas') && !p.includes('/venda-usados'), critical: 4 },
  }),
  page(() => import('./sales/ProdutosPage'), 'ProdutosPage', {
    path: '/produtos',
    guard: 'roles',
    title: { section: 'Produtos', hint: 'Catálogo e estoque' },
    menu: { section: 'Vendas e Operações', order: 3, label: 'Produtos', icon: 'box', color: 'blue' },
    warmUp: { key: 'produtos', matches: (p) => p.includes('/produtos') && !p.includes('/produtos-diagnostico'), critical: 3 },
  }),
  page(() => import('./service-orders/OrdensPage'), 'OrdensPage', {
    path: '/ordens',
    guard: 'roles',
    title: { section: 'Ordem de Serviço', hint: 'Atendimento técnico' },
    menu: { section: 'Vendas e Operações', order: 4, label: 'Ordem de Serviço', icon: 'wrench', color: 'orange' },
    warmUp: { key: 'ordens', matches: has('/ordens'), critical: 5 },
  }),
  page(() => import('./finance/FinanceiroPage'), 'FinanceiroPage', {
    path: '/financeiro',
    guard: 'roles',
    title: { section: 'Financeiro', hint: 'Receitas e despesas' },
    menu: { section: 'Financeiro', order: 1, label: 'Financeiro', icon: 'banknote', color: 'green' },
    warmUp: { key: 'financeiro', matches: has('/financeiro'), critical: 6 },
  }),
  page(() => import('./finance/FluxoCaixaPage'), 'FluxoCaixaPage', {
    path: '/fluxo-caixa',
    guard: 'roles',
    title: { section: 'Fluxo de Caixa', hint: 'Entradas, saídas e saldo' },
    menu: { section: 'Financeiro', order: 2, label: 'Fluxo de Caixa', icon: 'cash', color: 'blue' },
    warmUp: { key: 'fluxo-caixa', matches: has('/fluxo-caixa'), critical: 8 },
  }),
  page(() => import('./finance/RelatoriosPage'), 'RelatoriosPage', {
    path: '/relatorios',
    guard: 'roles',
    warmUp: { key: 'relatorios', matches: has('/relatorios'), critical: 7 },
  }),
  page(() => import('./finance/CobrancasPage'), 'CobrancasPage', {
    path: '/cobrancas',
    guard: 'roles',
    title: { section: 'Cobranças', hint: 'Recebimentos e vencimentos' },
    menu: { section: 'Financeiro', order: 3, label: 'Cobranças', icon: 'creditcard', color: 'purple' },
    warmUp: { key: 'cobrancas', matches: has('/cobrancas'), critical: 9 },
  }),
  page(() => import('./finance/ReciboPage'), 'ReciboPage', {
    path: '/recibo',
    guard: 'roles',
    title: { section: 'Recibo', hint: 'Comprovantes rápidos' },
    menu: { section: 'Financeiro', order: 4, label: 'Recibo', icon: 'receipt', color: 'blue' },
    warmUp: { key: 'recibo', matches: has('/recibo') },
  }),
  page(() => import('./sales/EstoquePage'), 'EstoquePage', {
    path: '/estoque',
    guard: 'roles',
    menu: { section: 'Estoque e Serviços', order: 1, label: 'Estoque', icon: 'clipboard', color: 'yellow' },
    warmUp: { key: 'estoque', matches: has('/estoque'), critical: 10 },
  }),
  page(() => import('./shop/EncomendasPage'), 'EncomendasPage', {
    path: '/encomendas',
    guard: 'roles',
    title: { section: 'Encomendas', hint: 'Pedidos e acompanhamento' },
    menu: { section: 'Estoque e Serviços', order: 2, label: 'Encomendas', icon: 'inbox', color: 'blue' },
    warmUp: { key: 'encomendas', matches: has('/encomendas') },
  }),
  page(() => import('./sales/FornecedoresPage'), 'FornecedoresPage', {
    path: '/fornecedores',
    guard: 'roles',
    title: { section: 'Fornecedores', hint: 'Contatos e compras' },
    menu: { section: 'Estoque e Serviços', order: 3, label: 'Fornecedores', icon: 'truck', color: 'orange' },
    warmUp: { key: 'fornecedores', matches: has('/fornecedores') },
  }),
  page(() => import('./sales/DevolucaoPage'), 'DevolucaoPage', {
    path: '/devolucao',
    guard: 'roles',
    title: { section: 'Devolução', hint: 'Estorno e conferência' },
    menu: { section: 'Estoque e Serviços', order: 4, label: 'Devolução', icon: 'undo', color: 'red' },
    warmUp: { key: 'devolucao', matches: has('/devolucao') },
  }),
  page(() => import('./shop/CompraUsadosPage'), 'CompraUsadosPage', {
    path: '/compra-usados',
    guard: 'roles',
    title: { section: 'Compra de usados', hint: 'Entrada e documentos' },
    menu: { section: 'Vendas e Operações', order: 5, label: 'Compra (Usados)', icon: 'receipt', color: 'yellow' },
    warmUp: { key: 'compra-usados', matches: has('/compra-usados'), critical: 11 },
  }),
  page(() => import('./shop/VendaUsadosPage'), 'VendaUsadosPage', {
    path: '/venda-usados',
    guard: 'roles',
    title: { section: 'Venda de usados', hint: 'Garantia e histórico' },
    menu: { section: 'Vendas e Operações', order: 6, label: 'Venda (Usados)', icon: 'cash', color: 'yellow' },
    warmUp: { key: 'venda-usados', matches: has('/venda-usados'), critical: 12 },
  }),
  page(() => import('./backup/BackupPage'), 'BackupPage', {
    path: '/backup',
    guard: 'roles',
    title: { section: 'Backup', hint: 'Segurança dos dados locais' },
    menu: { section: 'Utilitários', order: 4, label: 'Backup', icon: 'backup', color: 'blue' },
    warmUp: { key: 'backup', matches: has('/backup'), critical: 13 },
  }),
  page(() => import('./access/ConfiguracoesPage'), 'ConfiguracoesPage', {
    path: '/configuracoes',
    guard: 'roles',
    title: { section: 'Configurações', hint: 'Empresa, impressão e preferências' },
    menu: { section: 'Utilitários', order: 6, label: 'Configurações', icon: 'settings', color: 'blue' },
    warmUp: {
      key: 'configuracoes',
      matches: (p) => p.includes('/configuracoes') && !p.includes('/configuracoes-termos-garantia'),
      critical: 14,
    },
  }),
  page(() => import('./service-orders/ConfiguracoesTermosGarantiaPage'), 'ConfiguracoesTermosGarantiaPage', {
    path: '/configuracoes-termos-garantia',
    guard: 'roles',
    warmUp: { key: 'termos-garantia', matches: has('/configuracoes-termos-garantia') },
  }),
  page(() => import('./updates/AtualizacoesPage'), 'AtualizacoesPage', {
    path: '/atualizacoes',
    guard: 'roles',
    title: { section: 'Atualizar sistema', hint: 'Versão e atualização online/manual' },
    menu: { section: 'Principal', order: 2, label: 'Atualizar sistema', icon: 'refresh', color: 'green' },
    warmUp: { key: 'atualizacoes', matches: has('/atualizacoes'), critical: 15 },
  }),
  page(() => import('./finance/SimularTaxasPage'), 'SimularTaxasPage', {
    path: '/simular-taxas',
    guard: 'roles',
    menu: { section: 'Financeiro', order: 5, label: 'Simular Taxas', icon: 'creditcard', color: 'purple' },
    warmUp: { key: 'simular-taxas', matches: has('/simular-taxas') },
  }),
  page(() => import('./service-orders/CodigosPage'), 'CodigosPage', {
    path: '/codigos',
    guard: 'roles',
    title: { section: 'Códigos', hint: 'Referência técnica rápida' },
    menu: { section: 'Utilitários', order: 1, label: 'Códigos Secretos', icon: 'more', color: 'purple' },
    warmUp: { key: 'codigos', matches: has('/codigos') },
  }),
  page(() => import('./service-orders/ImeiPage'), 'ImeiPage', {
    path: '/imei',
    guard: 'roles',
    menu: { section: 'Utilitários', order: 2, label: 'IMEI', icon: 'search', color: 'blue' },
    warmUp: { key: 'imei', matches: has('/imei') },
  }),
  page(() => import('./diagnostics/AjudaPage'), 'AjudaPage', {
    path: '/ajuda',
    guard: 'roles',
    title: { section: 'Ajuda', hint: 'Suporte e atalhos' },
    menu: { section: 'Utilitários', order: 3, label: 'Ajuda', icon: 'help', color: 'blue' },
    // "/autoajuda" does not contain "/ajuda": the self-help page is not warmed.
    warmUp: { key: 'ajuda', matches: has('/ajuda') },
  }),
  page(() => import('./access/UsuariosPage'), 'UsuariosPage', {
    path: '/usuarios',
    guard: 'roles',
    // The users page edits the menu's areas; it gets them here rather than
    // importing this table back. A getter: MENU_SECTIONS is built below from
    // this very table, and the route reads it only when it renders.
    props: {
      get menuSections() {
        return MENU_SECTIONS;
      },
    },
    warmUp: { key: 'usuarios', matches: has('/usuarios') },
  }),

  // Signed in, never warmed ahead.
  page(() => import('./diagnostics/DiagnosticoTecnicoPage'), 'DiagnosticoTecnicoPage', {
    path: '/diagnostico-tecnico',
    guard: 'roles',
    menu: { section: 'Utilitários', order: 5, label: 'Central de Diagnóstico Técnico', icon: 'flask', color: 'purple' },
  }),
  page(() => import('./diagnostics/SelfTestPage'), 'SelfTestPage', { path: '/auto-teste', guard: 'roles' }),
  page(() => import('./diagnostics/AutoAjudaPage'), 'AutoAjudaPage', { path: '/autoajuda', guard: 'roles' }),
  page(loadDisabledFeaturePage, 'DisabledFeaturePage', { path: '/lojas', guard: 'principal', props: DISABLED_FEATURES.stores }),
  page(loadDisabledFeaturePage, 'DisabledFeaturePage', {
    path: '/permissoes-loja',
    guard: 'principal',
    props: DISABLED_FEATURES.storePermissions,
  }),
  // Reached only under a path the role may open: the guard sends any other to the dashboard.
  page(() => import('./app/NotFoundPage'), 'NotFoundPage', { path: '*', guard: 'roles' }),
];

export function findPage(path: string): PageEntry | undefined {
  return PAGE_TABLE.find((entry) => entry.path === path);
}

// ------------------------------------------------------------ the menu

interface MenuItem {
  path: string;
  label: string;
  icon: string;
  color: string;
}

export interface MenuSection {
  label: string;
  items: readonly MenuItem[];
}

/** The menu of the sidebar, the drawer and the users page's area editor, in order. */
export const MENU_SECTIONS: readonly MenuSection[] = MENU_SECTION_LABELS.map((label) => ({
  label,
  items: PAGE_TABLE.filter((entry) => entry.menu?.section === label)
    .sort((a, b) => a.menu!.order - b.menu!.order)
    .map(({ path, menu }) => ({ path, label: menu!.label, icon: menu!.icon, color: menu!.color })),
}));
