// The attention centre's hook and its panel (alerts, notifications and quick
// help), opened by the top bar's three quick buttons.
import { useEffect, useMemo, useState } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router';
import {
  ATTENTION_REFRESH_EVENTS,
  computeAttentionSummary,
  dismissNotice,
  listSystemNotices,
  markAllAttentionSeen,
  markAttentionSeen,
  markCommonNoticesRead,
  markNoticeRead,
  markRouteNoticesRead,
  onNoticesChange,
  snoozeAttention,
} from './attention';
import type { AttentionSummary, SystemNotice } from './attention';
import { onBackupAttentionChange, readBackupAttentionState } from './attention-backup';
import type { BackupAttentionState } from './attention-backup';
import type { AnchorRect } from './TopbarQuickButton';

const REFRESH_MS = 60_000;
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

const EMPTY_SUMMARY: AttentionSummary = {
  items: [],
  byPath: {},
  alertUnreadCount: 0,
  alertBadgeCount: 0,
  alertBadgeTone: 'neutral',
  unreadNotificationCount: 0,
  unreadMessageCount: 0,
};

/** The summary as state: computed after mounting, every 60 s, and on every change event. */
export function useAttention(): AttentionSummary {
  const [summary, setSummary] = useState<AttentionSummary>(EMPTY_SUMMARY);
  useEffect(() => {
    let alive = true;
    const recompute = () => {
      if (!alive) return;
      try {
        setSummary(computeAttentionSummary());
      } catch {
        // the last summary stays
      }
    };
    // A summary over 100,000 sales takes longer than 10 ms, and a save fires
    // several events at once: a burst costs one recompute, at the next frame.
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        recompute();
      });
    };
    recompute();
    const timer = setInterval(recompute, REFRESH_MS);
    for (const name of ATTENTION_REFRESH_EVENTS) window.addEventListener(name, schedule);
    const offBackup = onBackupAttentionChange(schedule);
    return () => {
      alive = false;
      clearInterval(timer);
      if (frame) cancelAnimationFrame(frame);
      for (const name of ATTENTION_REFRESH_EVENTS) window.removeEventListener(name, schedule);
      offBackup();
    };
  }, []);
  return summary;
}

export function panelPlacement(anchor: AnchorRect | null, width: number, height: number) {
  const w = Math.min(444, Math.max(280, width - 16));
  const top = Math.max(8, (anchor?.bottom || 72) + 8);
  const right = anchor?.right || width - 8;
  const left = Math.max(8, Math.min(width - w - 8, right - w));
  return { width: w, top, left, maxHeight: Math.max(220, height - top - 48) };
}

type Tone = 'danger' | 'warn' | 'info' | 'ok';

interface PanelCard {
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

export function backupDate(ms: unknown): string {
  const d = new Date(Number(ms));
  if (!ms || Number.isNaN(d.getTime())) return '—';
  return `${twoDigits(d.getDate())}/${twoDigits(d.getMonth() + 1)} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

export function backupStatus(state: BackupAttentionState): { tone: Tone; title: string; message: string } {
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

const NOT_NOTICE = /^(attention|empty|status|quick):/;

export interface AttentionPanelProps {
  open: boolean;
  mode: AttentionMode;
  anchorRect: AnchorRect | null;
  onClose: () => void;
}

export function AttentionPanel({ open, mode, anchorRect, onClose }: AttentionPanelProps) {
  const t = ATTENTION_PANEL_TEXTS;
  const navigate = useNavigate();
  const summary = useAttention();
  const [backup, setBackup] = useState<BackupAttentionState>(() => readBackupAttentionState());
  const [notices, setNotices] = useState<SystemNotice[]>([]);
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));

  useEffect(() => {
    if (!open) return;
    if (mode === 'notifications') markCommonNoticesRead();
    const readNotices = () => {
      try {
        setNotices(listSystemNotices());
      } catch {
        setNotices([]);
      }
    };
    readNotices();
    const offNotices = onNoticesChange(readNotices);
    const readBackup = () => setBackup(readBackupAttentionState());
    const offBackup = onBackupAttentionChange(readBackup);
    const timer = setInterval(readBackup, REFRESH_MS);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const onResize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    return () => {
      offNotices();
      offBackup();
      clearInterval(timer);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
    };
  }, [open, mode, onClose]);

  const cards = useMemo(() => buildPanelCards(mode, summary, notices, backup), [mode, summary, notices, backup]);
  if (!open) return null;
  const place = panelPlacement(anchorRect, size.w, size.h);
  const anyUnseen = summary.items.some((i) => !i.isSeen);
  const anyUnread = notices.some((n) => n.status === 'unread');

  const onMain = (card: PanelCard) => {
    if (!NOT_NOTICE.test(card.id)) markNoticeRead(card.id);
    markRouteNoticesRead(card.path);
    onClose();
    navigate(card.path);
  };
  const onSecondary = (card: PanelCard) => {
    if (card.type === 'attention' && card.itemId) markAttentionSeen(card.itemId);
    else markNoticeRead(card.id);
  };
  const onTertiary = (card: PanelCard) => {
    if (card.type === 'attention' && card.itemId) snoozeAttention(card.itemId, 120);
    else dismissNotice(card.id);
  };

  return createPortal(
    <div
      className={`attention-panel attention-panel--${mode}`}
      role="dialog"
      aria-label={t.titles[mode]}
      style={{ position: 'fixed', top: place.top, left: place.left, width: place.width, maxHeight: place.maxHeight }}
    >
      <header className="attention-panel__header">
        <div>
          <h2>{t.titles[mode]}</h2>
          <p>{t.subtitles[mode]}</p>
        </div>
        <div className="attention-panel__header-actions">
          {mode === 'alerts' && anyUnseen && (
            <button type="button" className="attention-panel__mark" onClick={() => markAllAttentionSeen()}>
              {t.markSeenAll}
            </button>
          )}
          {mode === 'notifications' && anyUnread && (
            <button type="button" className="attention-panel__mark" onClick={() => markCommonNoticesRead()}>
              {t.markReadAll}
            </button>
          )}
          <button type="button" className="attention-panel__close" aria-label={t.closeLabel} onClick={onClose}>
            {t.close}
          </button>
        </div>
      </header>
      <div className="attention-panel__cards">
        {cards.length === 0 ? (
          <p className="attention-panel__empty">{t.empty}</p>
        ) : (
          cards.map((card) => (
            <article key={card.id} className={`attention-card attention-card--${card.tone}`} data-card-id={card.id}>
              <div className="attention-card__meta">
                <span className="attention-card__chip">{t.chips[card.tone]}</span>
                <span>{card.category}</span>
                {card.status === 'read' && <span className="attention-card__read">{t.read}</span>}
              </div>
              <h3>{card.title}</h3>
              <p>{card.message}</p>
              {card.resolveWhen && <small>{card.resolveWhen}</small>}
              <div className="attention-card__actions">
                <button type="button" className="attention-card__main" onClick={() => onMain(card)}>
                  {card.actionLabel}
                </button>
                {card.secondaryActionLabel && (
                  <button type="button" onClick={() => onSecondary(card)}>
                    {card.secondaryActionLabel}
                  </button>
                )}
                {card.tertiaryActionLabel && (
                  <button type="button" onClick={() => onTertiary(card)}>
                    {card.tertiaryActionLabel}
                  </button>
                )}
              </div>
            </article>
          ))
        )}
      </div>
      <footer className="attention-panel__footer">
        <span>{t.footer}</span>
        <span>{t.footerEsc}</span>
      </footer>
    </div>,
    document.body,
  );
}

export default AttentionPanel;
