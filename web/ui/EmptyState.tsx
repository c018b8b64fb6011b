import type { ReactNode } from 'react';

const EMPTY_STATE_DEFAULTS = { icon: '📭', title: 'Nenhum item encontrado' } as const;

interface EmptyStateAction {
  label: string;
  onClick: () => void;
  variant?: 'primary' | 'secondary';
}

interface EmptyStateProps {
  icon?: ReactNode;
  title?: ReactNode;
  message?: ReactNode;
  className?: string;
  compact?: boolean;
  action?: { label: string; onClick: () => void };
  actions?: EmptyStateAction[];
  actionsSlot?: ReactNode;
}

export function EmptyState({
  icon = EMPTY_STATE_DEFAULTS.icon,
  title = EMPTY_STATE_DEFAULTS.title,
  message,
  className,
  compact,
  action,
  actions,
  actionsSlot,
}: EmptyStateProps) {
  const classes = ['empty-state', compact ? 'compact' : '', className ?? ''].filter(Boolean).join(' ');
  const buttons: EmptyStateAction[] = [...(action ? [{ ...action, variant: 'primary' as const }] : []), ...(actions ?? [])];
  return (
    <div className={classes} role="status">
      <div className="empty-state-icon" aria-hidden="true">
        {icon}
      </div>
      <h3 className="empty-state-title">{title}</h3>
      {message ? <p className="empty-state-message">{message}</p> : null}
      {actionsSlot ? (
        <div className="empty-state-actions">{actionsSlot}</div>
      ) : buttons.length > 0 ? (
        <div className="empty-state-actions">
          {buttons.map((b, i) => (
            <button
              key={`${b.label}-${i}`}
              type="button"
              className={b.variant === 'secondary' ? 'empty-state-action btn btn-secondary' : 'empty-state-action btn btn-primary'}
              onClick={b.onClick}
            >
              {b.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
