// A collapsible filter panel shared by the movements and cash-flow pages.
import { useState, type ReactNode } from 'react';

interface FilterBarProps {
  title?: string;
  defaultCollapsed?: boolean;
  summary?: ReactNode;
  right?: ReactNode;
  children?: ReactNode;
}

export function FilterBar({ title = 'Filtros', defaultCollapsed = true, summary, right, children }: FilterBarProps) {
  const [open, setOpen] = useState(!defaultCollapsed);
  return (
    <div className="ks-filterbar">
      <div className="ks-filterbar__head">
        <button
          type="button"
          className="ks-filterbar__toggle"
          aria-expanded={open}
          aria-label={open ? 'Recolher filtros' : 'Expandir filtros'}
          onClick={() => setOpen((v) => !v)}
        >
          <span className="ks-filterbar__chev">{open ? '▾' : '▸'}</span>
          <span className="ks-filterbar__title">{title}</span>
          {!open && summary ? <span className="ks-filterbar__summary">{summary}</span> : null}
        </button>
        {right ? <div className="ks-filterbar__right">{right}</div> : null}
      </div>
      {open ? <div className="ks-filterbar__body">{children}</div> : null}
    </div>
  );
}

export function FilterRow({ children }: { children?: ReactNode }) {
  return <div className="ks-filterbar__row">{children}</div>;
}

// "“texto”" cut at `max` characters plus "…".
export function resumoBusca(busca: string, max: number): string {
  const t = busca.trim();
  if (!t) return '';
  return `“${t.length > max ? `${t.slice(0, max)}…` : t}”`;
}
