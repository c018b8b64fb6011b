// Texts and small formatters of the update page, shared by its cards.
import { APP_BASE_VERSION } from '../../updates';

export const EDITION = 'Kestrova PDV Desktop (Linux)';

export const ATUALIZACOES_TEXTS = {
  title: '🆕 Atualizações',
  newVersion: 'Nova versão disponível',
  newBuild: 'Novo build disponível',
  sentenceVersion: (installed: string, label: string) => `Você está em ${installed} e há ${label} pronta para instalar.`,
  sentenceBuild: (installed: string, label: string) =>
    `Você está no build ${installed} e há um build de manutenção mais novo ${label} pronto para aplicar.`,
  subtitleIdle: `${EDITION}: confira versão, novidades e `,
  subtitleOnline: 'update online assinado.',
  subtitleOffline: 'pacote offline/instalador.',
  installed: 'Instalado',
  available: 'Disponível',
  lastRead: 'Última leitura: ',
  tipOnline: 'online assinado ativo',
  tipOffline: 'use pacote offline ou novo instalador',
  cardTitle: 'Atualizações',
  newBadge: 'NOVO',
  onServerVersion: (installed: string) => `Você está em ${installed} e há uma nova versão no servidor.`,
  onServerBuild: (base: string) => `Sua base continua em ${base}, mas existe um build de manutenção mais novo no servidor.`,
  unreadCount: (n: number) => ` (${n} mudança(s) no changelog)`,
  howTo: 'Como atualizar:',
  criticalTitle: 'Alerta crítico antes de atualizar',
  recommendation: 'Recomendação alta: mantenha um backup recente antes de rodar qualquer atualização do desktop.',
  openBackup: 'Abrir backup',
  unreadTitle: 'Novidades não lidas',
  unreadSome: (n: number) => `Você tem ${n} mudança(s) novas no changelog.`,
  unreadNone: 'Há mudanças disponíveis. Veja a lista abaixo.',
  upToDate: 'Você já está atualizado e não há novidades não lidas.',
  markRead: '✅ Marcar como lido',
  markReadNote:
    'No desktop, você pode instalar agora pelo aviso ao abrir, usar o botão de instalação ou salvar o instalador para concluir manualmente.',
  onlineTitle: '🌐 Online assinado',
  onlineActive: 'Ativo: avisa ao abrir, prepara backup/checkpoint e instala update assinado.',
  onlineInactive: 'Não configurado neste build. Use pacote offline ou novo instalador.',
  server: 'Servidor',
  signature: 'Assinatura',
  pubkeyOk: 'Pubkey OK',
  pubkeyMissing: 'Ausente',
  update: 'Update',
  updateYes: (v: string) => `Sim · ${v}`,
  updateNo: 'Não',
  source: 'Fonte',
  sourceLatest: 'latest.json',
  sourceNative: 'Updater nativo (programa)',
  serverFoundTitle: 'Servidor encontrou versão nova',
  nativeErrorTitle: 'Updater nativo não confirmou a leitura',
  nativeErrorFallback: ' O app leu o latest.json como fallback para mostrar a versão disponível.',
  packageManagedTitle: 'Atualizado pelo sistema',
  notInstallableTitle: (version: string | null) =>
    version ? `A versão ${version} existe, mas não pode ser instalada aqui` : 'A atualização não pode ser instalada aqui',
  check: '🔄 Verificar',
  install: '⬇️ Instalar com backup',
  installing: 'Instalando…',
  feedNote: (host: string) => `Feed ${host} com assinatura minisign (Ed25519), conferida pelo programa. `,
  whenUpdate: 'Quando houver update, o app avisa ao abrir e instala somente com confirmação.',
  offlineTitle: '📦 Pacote offline',
  pickZip: '📦 Selecionar .zip',
  reading: 'Lendo…',
  saveInstaller: '💾 Salvar instalador',
  saving: 'Salvando…',
  invalidPackage: 'Pacote inválido',
  verifiedPackage: 'Pacote verificado',
  createdAt: 'Criado em: ',
  note: 'Nota: ',
  tipTitle: 'Dica',
  tipText: 'Use isso quando o PC do cliente não tem internet. Você pode enviar o pacote por pendrive e atualizar em minutos.',
  savedAt: '✅ Instalador salvo em: ',
  openFailed: 'Falha ao abrir pacote',
  saveFailed: 'Falha ao salvar o instalador',
  whatChangesVersion: 'O que muda na nova versão',
  whatChangesBuild: 'O que muda neste novo build',
  whatChanged: 'O que mudou desde a sua versão',
  items: (n: number) => `${n} item(s)`,
  fullChangelog: '📚 Changelog completo',
  emptySection: 'Sem itens nesta categoria.',
  logsTitle: '🧾 Logs de atualização',
  logsNote: 'Esses logs ajudam a diagnosticar quando o app detectou/instalou uma versão nova.',
} as const;

const SECTION_ICONS: Record<string, string> = {
  'Atualização de melhorias': '🧩',
  Correções: '🛠️',
  Performance: '⚡',
  Refatorações: '🧱',
  Interface: '🎨',
  Documentação: '📚',
  Manutenção: '🧰',
  Outros: '📝',
};

export const sectionIcon = (name: string): string => SECTION_ICONS[name] ?? '🆕';

const DATE_FORMAT = new Intl.DateTimeFormat('pt-BR', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

export function formatUpdateDate(value: string | null | undefined): string {
  if (!value) return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '' : DATE_FORMAT.format(d);
}

export function formatPackageSize(size: unknown): string {
  const n = typeof size === 'number' && Number.isFinite(size) ? size : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(1)} MB`;
  return `${(n / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

/** Where the signed feed lives, as the page names it. */
export function serverLabel(endpoints: string): string {
  const text = String(endpoints ?? '').trim();
  if (!text) return 'Não configurado';
  if (/\.pages\.dev\b/i.test(text) || /cloudflare/i.test(text)) return 'Cloudflare Pages';
  try {
    return new URL(text.split(',')[0].trim()).hostname || 'Endpoint configurado';
  } catch {
    return 'Endpoint configurado';
  }
}

/** A new version when the first three parts differ from the installed base; else a maintenance build. */
export function isNewVersion(label: string, base: string = APP_BASE_VERSION): boolean {
  const head = (v: string) => v.trim().split('.').slice(0, 3).join('.');
  return !!label && !!base && head(label) !== head(base);
}
