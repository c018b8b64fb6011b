// The login page's texts, written once for the page and its forms.

export const LOGIN_PAGE_TEXTS = {
  windowTitle: 'Kestrova PDV - Login',
  kicker: 'Desktop local · visual clássico',
  brandTitle: 'Kestrova PDV',
  brandSubtitle: 'Sistema de gestão comercial',
  brandText: 'Acesso local com foco em desempenho, clareza e uso simples no balcão.',
  cardTitle: 'Acesso local ao sistema',
  cardText: 'Entre com o usuário do computador desta loja. Seus dados permanecem salvos neste PC.',
  initialAccess: 'Acesso inicial:',
  userLabel: 'Usuário de acesso',
  userPlaceholder: 'Digite o usuário local',
  passwordLabel: 'Senha de acesso',
  passwordPlaceholder: 'Digite a senha local',
  remember: 'Salvar usuário neste dispositivo',
  rememberHint: 'Somente o usuário é lembrado. A senha não fica salva.',
  submit: 'Entrar no sistema',
  busy: 'Carregando sistema...',
  resetPassword: 'Redefinir senha local',
  resetPasswordInfo:
    'No Desktop offline, a senha deve ser redefinida por um usuário administrador em Configurações > Usuários. Se perdeu o acesso admin, use a rotina de suporte/restauração local.',
  configure: 'Configurar sistema local',
  loadingTitle: 'Carregando sistema local',
  version: 'Versão',
  environment: 'Ambiente',
  production: 'Produção',
  invalidStore: 'Store ID interno inválido. Reinicie o app ou acione o suporte antes de vender.',
  loginFailed: 'Erro ao entrar.',
  firstStartTitle: 'Primeiro acesso',
  firstStartText: 'Defina a senha da conta principal deste computador. Ela dá acesso total ao sistema.',
  confirmLabel: 'Confirmar senha',
  confirmPlaceholder: 'Repita a senha',
  firstStartSubmit: 'Definir senha e continuar',
  stepPrompt: 'PS C:\\Kestrova> ',
} as const;

/** The principal account's user name, offered on the first start and on the login form. */
export const PRINCIPAL_LOGIN = 'admin';
