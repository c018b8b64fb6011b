// One card of the attention panel: its tone, category, texts and up to three actions.
import { ATTENTION_PANEL_TEXTS as t } from './attention-panel-cards';
import type { PanelCard } from './attention-panel-cards';

interface AttentionCardProps {
  card: PanelCard;
  onMain: (card: PanelCard) => void;
  onSecondary: (card: PanelCard) => void;
  onTertiary: (card: PanelCard) => void;
}

export function AttentionCard({ card, onMain, onSecondary, onTertiary }: AttentionCardProps) {
  return (
    <article className={`attention-card attention-card--${card.tone}`} data-card-id={card.id}>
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
  );
}
