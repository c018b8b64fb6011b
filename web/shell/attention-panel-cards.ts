// What the attention panel shows: its texts, its place under the button and
// the cards of each mode, built from the summary, the notices and the backup
// state.
import type { AttentionSummary, SystemNotice } from './attention';
import type { BackupAttentionState } from './attention-backup';
import type { AnchorRect } from './TopbarQuickButton';

const MAX_CARDS = 8;

export type AttentionMode = 'alerts' | 'notifications' | 'messages';

export const ATTENTION_PANEL_TEXTS = {
  titles: { alerts: 'Central de Alertas', notifications: 'Notificações do Sistema', messages: 'Ajuda Rápida' },
  subtitles: {
    alerts: 'Pendências reais por prioridade, com backup e diagnóstico.',
    notifications: 'Mensagens comuns, atualizações e avisos já lidos ou pendentes.',
    messages: 'Atalhos simples para balcão, suporte e rotinas do dia a dia.',
  },
  markSeenAll: 'Marcar vistos',
  markReadAll: 'Marcar lidas',
  close: '×',
  closeLabel: 'Fechar central',
  markSeen: 'Marcar visto',
  snooze: 'Lembrar depois',
  hide: 'Ocultar',
  read: 'Lida',
  empty: 'Nenhuma pendência neste painel.',
  footer: 'Visto tira do badge · ocultar remove apenas informativos',
  footerEsc: 'Esc para fechar',
  chips: { danger: 'Crítico', warn: 'Atenção', ok: 'OK', info: 'Info' },
  quickDiagnosticMessage: 'Abra a Central de Diagnóstico para conferir o banco ativo, o store_id, o device_id e as contagens reais de registros.',
} as const;

export function panelPlacement(anchor: AnchorRect | null, width: number, height: number) {
  const w = Math.min(444, Math.max(280, width - 16));
  const top = Math.max(8, (anchor?.bottom || 72) + 8);
  const right = anchor?.right || width - 8;
  const left = Math.max(8, Math.min(width - w - 8, right - w));
  return { width: w, top, left, maxHeight: Math.max(220, height - top - 48) };
}

type Tone = 'danger' | 'warn' | 'info' | 'ok';

export interface PanelCard {
  id: string;
  tone: Tone;
  category: string;
  title: string;
  message: string;
  actionLabel: string;
  secondaryActionLabel?: string;
  tertiaryActionLabel?: string;
  path: string;
  type: 'attention' | 'notice' | 'status';
  status?: string;
  resolveWhen?: string;
  itemId?: string;
}

function twoDigits(n: number) {
  return String(n).padStart(2, '0');
}

function backupDate(ms: unknown): string {
  const d = new Date(Number(ms));
  if (!ms || Number.isNaN(d.getTime())) return '—';
  return `${twoDigits(d.getDate())}/${twoDigits(d.getMonth() + 1)} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

function backupStatus(state: BackupAttentionState): { tone: Tone; title: string; message: string } {
  const { alert, runtime } = state;
  const tone: Tone = runtime.running ? 'info' : runtime.lastRunOk === false ? 'danger' : alert.showAlert ? 'warn' : 'ok';
  const title = runtime.running
    ? 'Backup em andamento'
    : runtime.lastRunOk === false
      ? 'Backup automático falhou'
      : alert.showAlert && alert.daysSinceBackup < 0
        ? 'Nenhum backup feito'
        : alert.showAlert
          ? 'Backup desatualizado'
          : 'Backup em dia';
  const message = runtime.running
    ? runtime.runningReason === 'close'
      ? 'O sistema está fechando com proteção de backup.'
      : 'Backup automático em execução.'
    : runtime.lastRunOk === false
      ? runtime.lastRunError || 'O último backup automático falhou. Faça um backup manual.'
      : runtime.lastRunOk === true && runtime.lastRunFinishedAtMs
        ? `Último backup concluído em ${backupDate(runtime.lastRunFinishedAtMs)}.`
        : runtime.nextScheduledRunAtMs
          ? `Próximo auto-backup: ${backupDate(runtime.nextScheduledRunAtMs)}.`
          : alert.message || 'Faça backup regularmente para proteger os dados locais.';
  return { tone, title, message };
}

function routeCategory(path: string, fallback: string): string {
  if (path === '/backup') return 'Backup';
  if (path.includes('diagnostico')) return 'Diagnóstico';
  if (path === '/atualizacoes') return 'Atualização';
  if (path === '/ajuda' || path === '/autoajuda') return 'Ajuda';
  return fallback;
}

function noticeTone(notice: SystemNotice): Tone {
  return notice.severity === 'danger' ? 'danger' : notice.severity === 'warning' ? 'warn' : notice.severity === 'success' ? 'ok' : 'info';
}

function noticeCard(notice: SystemNotice, defaultPath: string): PanelCard {
  const tone = noticeTone(notice);
  const read = notice.status === 'read';
  return {
    id: notice.id,
    tone,
    category:
      tone === 'danger' ? 'Crítico' : tone === 'warn' ? 'Atenção' : routeCategory(notice.route, notice.type === 'message' ? 'Ajuda' : 'Informação'),
    title: read ? `${notice.title} · lida` : notice.title,
    message: notice.message,
    actionLabel: notice.actionLabel || 'Abrir',
    ...(read ? {} : { secondaryActionLabel: ATTENTION_PANEL_TEXTS.markSeen }),
    tertiaryActionLabel: ATTENTION_PANEL_TEXTS.hide,
    path: notice.route || defaultPath,
    type: 'notice',
    status: notice.status,
    resolveWhen: notice.resolveWhen,
  };
}

export function buildPanelCards(mode: AttentionMode, summary: AttentionSummary, notices: SystemNotice[], backup: BackupAttentionState): PanelCard[] {
  const status = backupStatus(backup);
  const cards: PanelCard[] = [];
  if (mode === 'alerts') {
    for (const item of summary.items) {
      cards.push({
        id: `attention:${item.id}`,
        itemId: item.id,
        tone: item.tone,
        category: item.tone === 'danger' ? 'Crítico' : item.tone === 'warn' ? 'Atenção' : routeCategory(item.path, 'Informação'),
        title: item.count > 1 ? `${item.title} (${item.count})` : item.title,
        message: item.message,
        actionLabel: item.actionLabel,
        ...(item.isSeen ? {} : { secondaryActionLabel: ATTENTION_PANEL_TEXTS.markSeen }),
        tertiaryActionLabel: ATTENTION_PANEL_TEXTS.snooze,
        path: item.path,
        type: 'attention',
        ...(item.isSeen ? { status: 'read' } : {}),
        resolveWhen:
          item.resolveWhen ??
          (item.path === '/backup'
            ? 'Resolve quando um backup manual ou automático for concluído.'
            : 'Resolve quando a pendência real da tela relacionada for concluída.'),
      });
    }
    if (cards.length === 0) {
      cards.push(
        {
          id: 'status:backup',
          tone: status.tone,
          category: 'Backup',
          title: status.title,
          message: status.message,
          actionLabel: 'Fazer backup',
          path: '/backup',
          type: 'status',
          resolveWhen: 'Resolve quando um backup for concluído com sucesso.',
        },
        {
          id: 'status:system',
          tone: 'info',
          category: 'Informação',
          title: 'Sistema local',
          message: 'Atalhos rápidos para manter o PDV operacional e protegido.',
          actionLabel: 'Abrir painel',
          path: '/painel',
          type: 'status',
          resolveWhen: 'Sem pendência real no momento.',
        },
      );
    }
  } else if (mode === 'notifications') {
    for (const notice of notices) cards.push(noticeCard(notice, '/painel'));
    if (cards.length === 0) {
      cards.push(
        {
          id: 'empty:updates',
          tone: 'info',
          category: 'Atualização',
          title: 'Atualizações',
          message: 'Verifique atualizações manuais/online quando for preparar uma nova entrega.',
          actionLabel: 'Ver atualizações',
          path: '/atualizacoes',
          type: 'status',
          resolveWhen: 'Sem pendência. Este card é apenas um atalho operacional.',
        },
        {
          id: 'empty:backup',
          tone: status.tone,
          category: 'Backup',
          title: status.title,
          message: status.message,
          actionLabel: 'Abrir backup',
          path: '/backup',
          type: 'status',
          resolveWhen: 'Sem pendência de notificação comum.',
        },
      );
    }
  } else {
    for (const notice of notices.filter((n) => n.type === 'message')) cards.push(noticeCard(notice, '/ajuda'));
    cards.push(
      {
        id: 'quick:backup',
        tone: status.tone,
        category: 'Backup',
        title: 'Como fazer backup',
        message: status.message,
        actionLabel: 'Abrir backup',
        path: '/backup',
        type: 'status',
        resolveWhen: 'Use antes de update, manutenção ou troca de computador.',
      },
      {
        id: 'quick:pdf',
        tone: 'info',
        category: 'Ajuda',
        title: 'Como salvar PDF',
        message: 'Use “Salvar PDF”, escolha a pasta e confirme. Se cancelar, nenhum arquivo será gerado.',
        actionLabel: 'Ver ajuda',
        path: '/ajuda',
        type: 'status',
        resolveWhen: 'O PDF 80mm mantém o layout de impressão e respeita o local escolhido.',
      },
      {
        id: 'quick:diagnostico',
        tone: 'info',
        category: 'Diagnóstico',
        title: 'Como abrir diagnóstico',
        message: ATTENTION_PANEL_TEXTS.quickDiagnosticMessage,
        actionLabel: 'Abrir diagnóstico',
        path: '/diagnostico-tecnico',
        type: 'status',
        resolveWhen: 'Use antes de liberar MSI, depois de update ou se algum dado sumir da tela.',
      },
      {
        id: 'quick:impressao',
        tone: 'info',
        category: 'Ajuda',
        title: 'Como testar impressão',
        message: 'Teste Venda, O.S. e Recibo. Compare PDF 80mm com a impressão térmica antes de entregar ao cliente.',
        actionLabel: 'Ver ajuda',
        path: '/ajuda',
        type: 'status',
        resolveWhen: 'Se houver corte, ajuste o layout 80mm antes do publish final.',
      },
    );
  }
  return cards.slice(0, MAX_CARDS);
}
