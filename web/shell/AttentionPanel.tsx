// The attention centre's panel (alerts, notifications and quick help),
// opened by the top bar's three quick buttons.
import { useMemo } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router';
import {
  dismissNotice,
  markAllAttentionSeen,
  markAttentionSeen,
  markCommonNoticesRead,
  markNoticeRead,
  markRouteNoticesRead,
  snoozeAttention,
} from './attention';
import { AttentionCard } from './AttentionCard';
import { ATTENTION_PANEL_TEXTS, buildPanelCards, panelPlacement } from './attention-panel-cards';
import type { AttentionMode, PanelCard } from './attention-panel-cards';
import type { AnchorRect } from './TopbarQuickButton';
import { useAttention } from './useAttention';
import { useAttentionPanel } from './useAttentionPanel';

// The placement is tested through the panel's module.
export { panelPlacement } from './attention-panel-cards';

const NOT_NOTICE = /^(attention|empty|status|quick):/;

interface AttentionPanelProps {
  open: boolean;
  mode: AttentionMode;
  anchorRect: AnchorRect | null;
  onClose: () => void;
}

export function AttentionPanel({ open, mode, anchorRect, onClose }: AttentionPanelProps) {
  const t = ATTENTION_PANEL_TEXTS;
  const navigate = useNavigate();
  const summary = useAttention();
  const { backup, notices, size } = useAttentionPanel(open, mode, onClose);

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
          cards.map((card) => <AttentionCard key={card.id} card={card} onMain={onMain} onSecondary={onSecondary} onTertiary={onTertiary} />)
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
