// The route table. Top-level routes sit outside the signed-in area and have
// no guard; the children of "/" are the signed-in pages behind the route
// guard, whose role lists are the only authority on who may open them.
//
// A page that is not built yet has no route: its path falls to the
// catch-all under "/", so the user sees NotFoundPage, never a stand-in.
// Each page's issue adds its route line here and its loader to
// PAGE_PREFETCH_TABLE, importing the same module in both places.
//
// Easy to get wrong: every page is its own lazily loaded module (the build
// splits them), and while one loads the page area shows nothing.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { RouteErrorPage } from '../pages/app/RouteErrorPage';
import { AppLayout } from './AppLayout';
import {
  loadClientesPage,
  loadCompraUsadosPage,
  loadEncomendasPage,
  loadVendaUsadosPage,
  loadConfiguracoesPage,
  loadDevolucaoPage,
  loadVendasPage,
  loadFornecedoresPage,
  loadSimularTaxasPage,
  loadCobrancasPage,
  loadFinanceiroPage,
  loadFluxoCaixaPage,
  loadPainelPage,
  loadReciboPage,
  loadBackupPage,
  loadAtualizacoesPage,
  loadRelatoriosPage,
  loadUsuariosPage,
  loadProdutosPage,
  loadEstoquePage,
  loadOrdensPage,
  loadCodigosPage,
  loadImeiPage,
  loadConfiguracoesTermosGarantiaPage,
  loadDiagnosticoTecnicoPage,
  loadSelfTestPage,
  loadAjudaPage,
  loadAutoAjudaPage,
} from './prefetch';

function lazyPage<K extends string>(
  load: () => Promise<Record<K, ComponentType<never>>>,
  name: K,
): LazyExoticComponent<ComponentType<Record<string, unknown>>> {
  return lazy(async () => ({ default: (await load())[name] as ComponentType<Record<string, unknown>> }));
}

export const loadLoginPage = () => import('../pages/access/LoginPage');

const LoginPage = lazyPage(loadLoginPage, 'LoginPage');
const CadastroLojaPage = lazyPage(() => import('../pages/access/CadastroLojaPage'), 'CadastroLojaPage');
const ConfigurarLojaPage = lazyPage(() => import('../pages/access/ConfigurarLojaPage'), 'ConfigurarLojaPage');
const WizardPage = lazyPage(() => import('../pages/access/WizardPage'), 'WizardPage');
const SetupPage = lazyPage(() => import('../pages/access/SetupPage'), 'SetupPage');
const DisabledFeaturePage = lazyPage(() => import('../pages/app/DisabledFeaturePage'), 'DisabledFeaturePage');
const PrintReceiptPage = lazyPage(() => import('../pages/printing/PrintReceiptPage'), 'PrintReceiptPage');
const NotFoundPage = lazyPage(() => import('../pages/app/NotFoundPage'), 'NotFoundPage');
const UsuariosPage = lazyPage(loadUsuariosPage, 'UsuariosPage');
const ClientesPage = lazyPage(loadClientesPage, 'ClientesPage');
const SimularTaxasPage = lazyPage(loadSimularTaxasPage, 'SimularTaxasPage');
const DevolucaoPage = lazyPage(loadDevolucaoPage, 'DevolucaoPage');
const VendasPage = lazyPage(loadVendasPage, 'VendasPage');
const FornecedoresPage = lazyPage(loadFornecedoresPage, 'FornecedoresPage');
const PainelPage = lazyPage(loadPainelPage, 'PainelPage');
const FinanceiroPage = lazyPage(loadFinanceiroPage, 'FinanceiroPage');
const FluxoCaixaPage = lazyPage(loadFluxoCaixaPage, 'FluxoCaixaPage');
const RelatoriosPage = lazyPage(loadRelatoriosPage, 'RelatoriosPage');
const CobrancasPage = lazyPage(loadCobrancasPage, 'CobrancasPage');
const ReciboPage = lazyPage(loadReciboPage, 'ReciboPage');
const ProdutosPage = lazyPage(loadProdutosPage, 'ProdutosPage');
const EstoquePage = lazyPage(loadEstoquePage, 'EstoquePage');
const OrdensPage = lazyPage(loadOrdensPage, 'OrdensPage');
const CodigosPage = lazyPage(loadCodigosPage, 'CodigosPage');
const ImeiPage = lazyPage(loadImeiPage, 'ImeiPage');
const ConfiguracoesTermosGarantiaPage = lazyPage(loadConfiguracoesTermosGarantiaPage, 'ConfiguracoesTermosGarantiaPage');
const EncomendasPage = lazyPage(loadEncomendasPage, 'EncomendasPage');
const CompraUsadosPage = lazyPage(loadCompraUsadosPage, 'CompraUsadosPage');
const VendaUsadosPage = lazyPage(loadVendaUsadosPage, 'VendaUsadosPage');
const BackupPage = lazyPage(loadBackupPage, 'BackupPage');
const AtualizacoesPage = lazyPage(loadAtualizacoesPage, 'AtualizacoesPage');
const DiagnosticoTecnicoPage = lazyPage(loadDiagnosticoTecnicoPage, 'DiagnosticoTecnicoPage');
const SelfTestPage = lazyPage(loadSelfTestPage, 'SelfTestPage');
const AjudaPage = lazyPage(loadAjudaPage, 'AjudaPage');
const AutoAjudaPage = lazyPage(loadAutoAjudaPage, 'AutoAjudaPage');
const ConfiguracoesPage = lazyPage(loadConfiguracoesPage, 'ConfiguracoesPage');

/** Titles and descriptions of the routes that show this page. */
export const DISABLED_FEATURES = {
  storeLink: {
    title: 'Link de loja online desativado',
    description:
      'No Desktop offline, a loja é fixa por instalação. Links antigos /s/:storeId não podem trocar o banco local.',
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
    description:
      'No Desktop offline, permissões remotas por loja/Supabase não são carregadas. Use Configurações > Usuários para usuários locais.',
  },
} as const;

export const appRoutes: RouteObject[] = [
  { path: '/setup', element: <SetupPage /> },
  { path: '/login', element: <LoginPage /> },
  { path: '/cadastro', element: <CadastroLojaPage /> },
  { path: '/s/:storeId', element: <DisabledFeaturePage {...DISABLED_FEATURES.storeLink} /> },
  { path: '/wizard', element: <WizardPage /> },
  { path: '/reset-senha', element: <DisabledFeaturePage {...DISABLED_FEATURES.passwordReset} /> },
  { path: '/configurar-loja', element: <ConfigurarLojaPage /> },
  // Outside the shell and the guard: the page reads its store from the query.
  { path: '/print/:docType/:id', element: <PrintReceiptPage /> },
  {
    path: '/',
    element: <AppLayout />,
    errorElement: <RouteErrorPage />,
    children: [
      { index: true, element: <Navigate to="/login" replace /> },
      { path: 'configuracoes/termos-garantia', element: <Navigate to="/configuracoes-termos-garantia" replace /> },
      { path: 'lojas', element: <DisabledFeaturePage {...DISABLED_FEATURES.stores} /> },
      { path: 'permissoes-loja', element: <DisabledFeaturePage {...DISABLED_FEATURES.storePermissions} /> },
      { path: 'usuarios', element: <UsuariosPage /> },
      { path: 'clientes', element: <ClientesPage /> },
      { path: 'simular-taxas', element: <SimularTaxasPage /> },
      { path: 'vendas', element: <VendasPage /> },
      { path: 'devolucao', element: <DevolucaoPage /> },
      { path: 'fornecedores', element: <FornecedoresPage /> },
      { path: 'encomendas', element: <EncomendasPage /> },
      { path: 'compra-usados', element: <CompraUsadosPage /> },
      { path: 'venda-usados', element: <VendaUsadosPage /> },
      { path: 'painel', element: <PainelPage /> },
      { path: 'financeiro', element: <FinanceiroPage /> },
      { path: 'fluxo-caixa', element: <FluxoCaixaPage /> },
      { path: 'relatorios', element: <RelatoriosPage /> },
      { path: 'cobrancas', element: <CobrancasPage /> },
      { path: 'recibo', element: <ReciboPage /> },
      { path: 'produtos', element: <ProdutosPage /> },
      { path: 'estoque', element: <EstoquePage /> },
      { path: 'ordens', element: <OrdensPage /> },
      { path: 'codigos', element: <CodigosPage /> },
      { path: 'imei', element: <ImeiPage /> },
      { path: 'configuracoes-termos-garantia', element: <ConfiguracoesTermosGarantiaPage /> },
      { path: 'backup', element: <BackupPage /> },
      { path: 'atualizacoes', element: <AtualizacoesPage /> },
      { path: 'diagnostico-tecnico', element: <DiagnosticoTecnicoPage /> },
      { path: 'auto-teste', element: <SelfTestPage /> },
      { path: 'ajuda', element: <AjudaPage /> },
      { path: 'autoajuda', element: <AutoAjudaPage /> },
      { path: 'configuracoes', element: <ConfiguracoesPage /> },
      { path: '*', element: <NotFoundPage /> },
    ],
  },
];
