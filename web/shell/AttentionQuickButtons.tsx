// The top bar's three quick buttons of the attention centre and the one
// panel they open. Pressing the open mode's button closes it; another
// switches it; a path change closes it.
import { useCallback, useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import type { AttentionSummary } from './attention';
import { AttentionPanel } from './AttentionPanel';
import type { AttentionMode } from './attention-panel-cards';
import { Icon } from '../ui/Icon';
import { TopbarQuickButton } from './TopbarQuickButton';
import type { AnchorRect } from './TopbarQuickButton';

const QUICK_BUTTON_TEXTS = {
  alerts: (n: number) => (n > 0 ? `${n} alerta(s) precisam de atenção` : 'Central de alertas: tudo certo'),
  notifications: (n: number) => (n > 0 ? `${n} notificação(ões) não lida(s)` : 'Notificações e atualizações do sistema'),
  messages: 'Ajuda rápida: backup, PDF, diagnóstico e impressão',
} as const;

export function AttentionQuickButtons({ summary }: { summary: AttentionSummary }) {
  const { pathname } = useLocation();
  const [open, setOpen] = useState<{ mode: AttentionMode; anchor: AnchorRect } | null>(null);
  useEffect(() => setOpen(null), [pathname]);
  const onToggle = useCallback(
    (mode: string, anchor: AnchorRect) => setOpen((current) => (current?.mode === mode ? null : { mode: mode as AttentionMode, anchor })),
    [],
  );
  const close = useCallback(() => setOpen(null), []);
  const t = QUICK_BUTTON_TEXTS;
  return (
    <>
      <TopbarQuickButton
        mode="alerts"
        title={t.alerts(summary.alertBadgeCount)}
        icon="⚠"
        badge={summary.alertBadgeCount}
        tone={summary.alertBadgeTone}
        active={open?.mode === 'alerts'}
        onToggle={onToggle}
      />
      <TopbarQuickButton
        mode="notifications"
        title={t.notifications(summary.unreadNotificationCount)}
        icon={<Icon name="inbox" size={18} />}
        badge={summary.unreadNotificationCount}
        tone={summary.unreadNotificationCount > 0 ? 'info' : 'neutral'}
        active={open?.mode === 'notifications'}
        onToggle={onToggle}
      />
      <TopbarQuickButton
        mode="messages"
        title={t.messages}
        icon={<Icon name="help" size={18} />}
        badge={summary.unreadMessageCount}
        tone={summary.unreadMessageCount > 0 ? 'info' : 'neutral'}
        active={open?.mode === 'messages'}
        onToggle={onToggle}
      />
      <AttentionPanel open={open !== null} mode={open?.mode ?? 'alerts'} anchorRect={open?.anchor ?? null} onClose={close} />
    </>
  );
}
