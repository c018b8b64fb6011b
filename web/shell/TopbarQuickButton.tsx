// One round button of the top bar's right side with a count badge. The
// attention centre fills the three of them and owns the panel they open.
import { useRef, type ReactNode } from 'react';
import { pendingLabel, topbarBadgeText } from './layout-model';

type QuickButtonTone = 'neutral' | 'info' | 'warn' | 'danger';

export interface AnchorRect {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

interface TopbarQuickButtonProps {
  mode: string;
  title: string;
  icon: ReactNode;
  badge?: number;
  tone?: QuickButtonTone;
  active?: boolean;
  onToggle: (mode: string, anchor: AnchorRect) => void;
}

export function TopbarQuickButton({ mode, title, icon, badge = 0, tone = 'neutral', active = false, onToggle }: TopbarQuickButtonProps) {
  const ref = useRef<HTMLButtonElement>(null);
  const classes = ['topbar-quick-button', `topbar-quick-button--${tone}`];
  if (active) classes.push('topbar-quick-button--active');
  return (
    <button
      ref={ref}
      type="button"
      className={classes.join(' ')}
      title={title}
      aria-label={title}
      aria-pressed={active}
      data-tooltip={title}
      data-tooltip-tone={tone}
      onClick={() => {
        const r = ref.current?.getBoundingClientRect();
        onToggle(mode, {
          top: r?.top ?? 0,
          left: r?.left ?? 0,
          right: r?.right ?? 0,
          bottom: r?.bottom ?? 0,
          width: r?.width ?? 0,
          height: r?.height ?? 0,
        });
      }}
    >
      <span className="topbar-quick-button__icon" aria-hidden="true">
        {icon}
      </span>
      {badge > 0 ? (
        <span className="topbar-quick-button__badge" aria-label={pendingLabel(badge)}>
          {topbarBadgeText(badge)}
        </span>
      ) : null}
    </button>
  );
}
