// The backup page's texts, its preview rows and the two formats its cards
// share (dates and sizes).
import { pluralCount } from '../../format';

export const BACKUP_PAGE_TEXTS = {
  kicker: 'Sistema e segurança',
  title: 'Backup e restauração',
  subtitle: 'Feche o ciclo premium de segurança: backup recente, pasta fixada e restauração validada antes de qualquer manutenção.',
  runningClose: 'Executando backup no fechamento',
  running: 'Executando backup automático',
  lastFailed: 'Falha no último backup automático',
  recent: 'Backup recente disponível',
  none: 'Nenhum backup manual encontrado ainda',
  exportFailed: 'Erro ao exportar backup ZIP',
  savedFolder: (suffix: string) => `Backup completo salvo na pasta fixada${suffix}!`,
  savedZip: (suffix: string) => `Backup completo ZIP exportado${suffix}!`,
  attachmentsSuffix: (n: number) => ` (${pluralCount(n, 'anexo', 'anexos')})`,
  folderFailed: 'Não foi possível fixar a pasta',
  folderPinned: (name: string) => `Pasta fixada para backups: ${name}`,
  folderRemoved: 'Pasta fixada removida.',
  folderRemoveFailed: 'Não foi possível remover a pasta fixada.',
  scheduleOn: (time: string) => `Backup automático diário ativado (${time}).`,
  scheduleOff: 'Backup automático diário desativado.',
  scheduleFailed: 'Não foi possível salvar o agendamento.',
  copied: 'Diagnóstico copiado para a área de transferência.',
  copyFailed: 'Não foi possível copiar automaticamente. Abra os detalhes e copie manualmente.',
  reloaded: 'Diagnóstico de persistência atualizado.',
  reloadFailed: 'Não foi possível atualizar o diagnóstico agora.',
  integrityFailed: 'Falha na integridade do backup',
  pickTitle: 'Escolha o arquivo de backup para restaurar',
  pickFailed: 'Não foi possível abrir a janela de escolha do arquivo de backup.',
  pickFailedLog: '[Backup] Falha ao abrir o seletor de arquivo:',
  integrityQuestion: 'ATENÇÃO: O backup pode estar corrompido/modificado. Deseja continuar mesmo assim?',
  otherClient: 'Este backup pertence a outro CLIENT_ID. Somente a conta principal pode continuar.',
  otherClientPrincipal: (backup: string, current: string) =>
    `CLIENT_ID do backup (${backup}) nao corresponde ao atual (${current}). Como SuperAdmin, revise com cuidado.`,
  otherStore: 'Por seguranca, apenas a conta principal pode restaurar backup de outra loja.',
  rescueNotice: 'Será criado um backup automático de resgate antes de restaurar. Nenhum dado será apagado sem tentativa de cópia de segurança.',
  zipRestored: (restored: number, n: number) =>
    `Anexos do ZIP restaurados: ${restored}/${n}. Os arquivos locais foram restaurados para uso offline e entram no backup local.`,
  zipFailedWarning: 'Dados restaurados, mas falha ao restaurar anexos do ZIP neste dispositivo.',
  zipFailedToast: 'Dados restaurados, mas os anexos do ZIP nao puderam ser recuperados neste dispositivo.',
  restoredWithWarnings: (w: string) => `Backup restaurado com alertas: ${w}`,
  restored: 'Restauração concluída. Feche e abra o sistema para validar todos os dados antes de vender.',
  restoreFailed: (e: string) => `Erro ao restaurar: ${e}`,
  modalTitle: 'Confirmar Restauração de Backup',
  modalLead: 'Você está prestes a restaurar um backup. Todos os dados atuais serão substituídos após a confirmação.',
  otherStoreBox: '⚠️ Este backup parece ser de outra loja. Como conta principal, revise com cuidado antes de continuar.',
  cancel: 'Cancelar',
  confirm: 'Confirmar Restauração',
  restoring: 'Restaurando...',
} as const;

export const PREVIEW: ReadonlyArray<[string, string]> = [
  ['Clientes', 'clientes'],
  ['Produtos', 'produtos'],
  ['Vendas', 'vendas'],
  ['Ordens', 'ordens'],
  ['Financeiro', 'financeiro'],
  ['Cobranças', 'cobrancas'],
  ['Devoluções', 'devolucoes'],
  ['Encomendas', 'encomendas'],
  ['Recibos', 'recibos'],
  ['Pessoas', 'pessoas'],
  ['Usados', 'usados'],
  ['Vendas usados', 'usadosVendas'],
  ['Configurações', 'settings'],
  ['Fornecedores', 'fornecedores'],
  ['Taxas de pagamento', 'taxasPagamento'],
  ['Arquivos (refs)', 'usadosArquivos'],
  ['Anexos offline', 'usadosFiles'],
];

export const MINI_MODULES = ['clientes', 'produtos', 'vendas', 'ordens', 'financeiro', 'usados', 'usadosVendas', 'cobrancas'];

export function formatBackupDate(value: number | string | undefined | null): string {
  if (value === undefined || value === null || value === '' || value === 0) return '—';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '—' : date.toLocaleString('pt-BR');
}

export function formatMegabytes(bytes: number): string {
  if (!bytes) return '—';
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}
