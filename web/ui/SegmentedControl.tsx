// A radio group of buttons. Arrow keys wrap around the enabled options and act
// only while the current value is one of them.
import type { KeyboardEvent } from 'react';

interface SegmentedOption {
  value: string;
  label: string;
  disabled?: boolean;
  title?: string;
}

interface SegmentedControlProps {
  value: string;
  onChange: (value: string) => void;
  options: SegmentedOption[];
  ariaLabel?: string;
  className?: string;
  size?: 'sm' | 'md' | 'lg';
}

const SEGMENTED_DEFAULT_LABEL = 'Selecionar filtro';

export function SegmentedControl({ value, onChange, options, ariaLabel = SEGMENTED_DEFAULT_LABEL, className, size = 'md' }: SegmentedControlProps) {
  const list = options ?? [];
  const enabled = list.filter((o) => !o.disabled);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const at = enabled.findIndex((o) => o.value === value);
    if (at < 0 || enabled.length === 0) return;
    let next: number | null = null;
    if (e.key === 'ArrowRight') next = (at + 1) % enabled.length;
    else if (e.key === 'ArrowLeft') next = (at - 1 + enabled.length) % enabled.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = enabled.length - 1;
    if (next === null) return;
    e.preventDefault();
    onChange(enabled[next].value);
  };
  const classes = ['ks-segmented', `ks-segmented--${size}`, className].filter(Boolean).join(' ');
  return (
    <div role="radiogroup" aria-label={ariaLabel} className={classes} onKeyDown={onKeyDown}>
      {list.map((o) => {
        const active = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={active}
            aria-disabled={o.disabled || undefined}
            disabled={o.disabled}
            tabIndex={active ? 0 : -1}
            title={o.title}
            className={active ? 'ks-segmented__btn ks-segmented__btn--active' : 'ks-segmented__btn'}
            onClick={() => {
              if (!o.disabled) onChange(o.value);
            }}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
