// The users page's texts, role names and scope lines, written once for the
// page and its cards.
import type { PublicLocalUser, Session } from '../../access';
import { PASSWORD_FIELD_TEXTS } from './PasswordField';

const ROLE_LABELS: Readonly<Record<string, string>> = { admin: 'Admin', atendente: 'Atendente', tecnico: 'Técnico' };
export const roleLabel = (role: string) => ROLE_LABELS[role] ?? role;
export const ROLES = ['admin', 'atendente', 'tecnico'] as const;
export type EditableRole = 'atendente' | 'tecnico';
export const EDITABLE_ROLES: readonly EditableRole[] = ['atendente', 'tecnico'];
export const ROLE_HELP: Readonly<Record<string, { title: string; description: string; tone: 'warning' | 'success' | 'info' }>> = {
  admin: { title: 'Acesso total da loja', description: 'Gerencia usuários, configurações e toda a operação da loja.', tone: 'warning' },
  atendente: {
    title: 'Atendimento e vendas',
    description: 'Ideal para balcão, clientes, vendas e rotinas do dia a dia da loja.',
    tone: 'success',
  },
  tecnico: {
    title: 'Assistência técnica',
    description: 'Ideal para ordens de serviço e funções técnicas liberadas pelo admin.',
    tone: 'info',
  },
};

export const USUARIOS_TEXTS = {
  loadFailed: 'Não foi possível carregar os usuários.',
  invalidEmail: 'Informe um e-mail válido.',
  shortPassword: PASSWORD_FIELD_TEXTS.shortPassword,
  createFailed: 'Não foi possível criar o usuário.',
  created: 'Usuário local criado com sucesso.',
  roleFailed: 'Não foi possível alterar o perfil.',
  roleChanged: 'Perfil atualizado.',
  statusFailed: 'Não foi possível alterar o status.',
  deactivated: 'Usuário desativado.',
  reactivated: 'Usuário reativado.',
  shortNewPassword: 'A nova senha precisa ter pelo menos 6 caracteres.',
  resetFailed: 'Não foi possível redefinir a senha.',
  resetDone: 'Senha redefinida com sucesso.',
  noStore: 'Não foi possível identificar a loja atual.',
  routesSaved: 'Permissões da loja atualizadas com sucesso.',
  kicker: 'Modo local/offline',
  titlePrincipal: 'Contas do sistema',
  title: 'Usuários da loja',
  subtitle: 'Gerencie usuários locais, perfis e permissões deste computador sem depender da internet.',
  currentTitle: 'Conta atual',
  currentHint: 'Esta é a sessão que está controlando este painel.',
  email: 'E-mail',
  profile: 'Perfil',
  scope: 'Escopo',
  superAdmin: 'SuperAdmin',
  principalScope: 'Conta principal do sistema',
  modeKicker: 'Modo ativo',
  modeTitle: 'Local/offline',
  modeText:
    'Os usuários e permissões desta loja são gerenciados neste computador. Login, senha local e regras de acesso continuam funcionando sem internet.',
  protectionKicker: 'Proteção',
  protectionTitle: 'Admin local protegido',
  protectionText: 'A conta principal não pode ser desativada nesta tela e usuários comuns não alteram permissões críticas.',
  securityTitle: 'Segurança offline aplicada',
  securityText: 'As permissões não são apenas visuais: menu, rotas e ações perigosas usam regras locais.',
  securityBadge: 'Offline seguro',
  routesNoteTitle: 'Rotas protegidas',
  routesNoteText: 'Financeiro, backup, usuários e configurações ficam restritos a administradores.',
  actionsNoteTitle: 'Ações sensíveis',
  actionsNoteText: 'Excluir registros, cancelar vendas e alterar segurança passam por permissões no código.',
  adminNoteTitle: 'Admin preservado',
  adminNoteText: 'O último administrador local não deve ser removido, rebaixado ou desativado acidentalmente.',
  rightsTitle: 'Permissões por função',
  rightsText: 'Admin tem acesso total. Aqui você define o que atendente e técnico podem acessar na loja.',
  rightsAdminBadge: 'Admin sem restrição',
  rightsStoreFallback: 'Loja atual',
  adminCardKicker: 'Admin',
  adminCardTitle: 'Acesso total da loja',
  adminCardText: 'Gerencia usuários, configurações e toda a operação da loja, sem limites por função.',
  realCardKicker: 'Permissão real',
  realCardTitle: 'Menu, rota e ações sensíveis',
  realCardText: 'As opções abaixo afetam menu e navegação; ações críticas continuam protegidas por regras de admin no código.',
  routesLoading: 'Carregando permissões da loja...',
  chipAtendente: 'Atendimento, vendas e operação de balcão.',
  chipTecnico: 'Assistência técnica e rotinas operacionais da bancada.',
  areas: (n: number) => `${n} área(s) liberada(s)`,
  markAll: 'Marcar tudo',
  clearAll: 'Limpar tudo',
  saveRoutes: 'Salvar permissões',
  savingRoutes: 'Salvando...',
  newTitle: 'Novo usuário local',
  newHintPrincipal: 'O novo usuário será criado localmente para a loja atual deste computador.',
  newHint: 'Crie usuários que operam somente dentro da sua loja.',
  emailPlaceholder: 'usuario@loja.com',
  initialPassword: 'Senha inicial',
  passwordPlaceholder: 'Mínimo de 6 caracteres',
  adminExtra: 'Use este perfil apenas para quem realmente vai administrar a loja.',
  create: 'Criar usuário',
  creating: 'Criando...',
  listTitle: 'Usuários locais cadastrados',
  listHintPrincipal: 'Visão local do escopo atual liberada para a conta principal.',
  listHint: 'Lista de usuários da loja atual.',
  listLoading: 'Carregando usuários...',
  listEmpty: 'Nenhum usuário local cadastrado neste escopo.',
  active: 'Ativo',
  inactive: 'Desativado',
  currentSession: 'Sessão atual',
  localScope: 'Escopo local',
  storeScope: (id: string) => `Loja ${id}`,
  principalNote: 'A conta principal do sistema fica protegida e não pode ser desativada ou rebaixada nesta tela.',
  newPassword: 'Nova senha',
  resetPassword: 'Redefinir senha',
  status: 'Status',
  deactivate: 'Desativar',
  reactivate: 'Reativar',
  pagerMany: 'usuários locais',
} as const;

export function userScopeText(user: Pick<PublicLocalUser, 'isSuperAdmin' | 'storeId' | 'storeName'>): string {
  if (user.isSuperAdmin === true) return USUARIOS_TEXTS.principalScope;
  if (user.storeName && user.storeId) return `${user.storeName} • ${user.storeId}`;
  if (user.storeId) return USUARIOS_TEXTS.storeScope(user.storeId);
  return USUARIOS_TEXTS.localScope;
}

export function sessionScopeText(session: Session): string {
  if (session.isSuperAdmin === true) return USUARIOS_TEXTS.principalScope;
  return session.storeName ? `${session.storeName} • ${session.storeId}` : session.storeId;
}
