// The update page's small building blocks: a callout, a labelled figure and
// the change-log sections.
import type { ReactNode } from 'react';
import type { ChangelogEntry } from '../../updates';
import { ATUALIZACOES_TEXTS, formatUpdateDate, sectionIcon } from './atualizacoes-texts';

export function Callout({ tone, icon, title, children }: { tone: string; icon: string; title?: ReactNode; children?: ReactNode }) {
  return (
    <div className={`upd-callout upd-callout--${tone}`} role={tone === 'danger' || tone === 'warning' ? 'alert' : undefined}>
      <span className="upd-callout-icon" aria-hidden="true">
        {icon}
      </span>
      <div className="upd-callout-body">
        {title ? <strong className="upd-callout-title">{title}</strong> : null}
        {children}
      </div>
    </div>
  );
}

export function Figure({ label, value, children }: { label: string; value: ReactNode; children?: ReactNode }) {
  return (
    <div className="upd-figure">
      <span className="upd-figure-label">{label}</span>
      <strong className="upd-figure-value">{value}</strong>
      {children}
    </div>
  );
}

export function SectionBoxes({ sections, showEmpty }: { sections: Record<string, ChangelogEntry[]>; showEmpty: boolean }) {
  return (
    <div className="upd-sections">
      {Object.entries(sections).map(([name, entries]) => (
        <div key={name} className="upd-section">
          <div className="upd-section-head">
            <span aria-hidden="true">{sectionIcon(name)}</span> <strong>{name}</strong>
            <span className="upd-pill">{entries.length}</span>
          </div>
          {entries.length === 0 && showEmpty ? <p className="upd-muted">{ATUALIZACOES_TEXTS.emptySection}</p> : null}
          <ul className="upd-entries">
            {entries.map((e, i) => (
              <li key={`${e.hash}-${i}`}>
                <span>{e.text}</span>
                <small className="upd-muted">
                  {e.hash} • {formatUpdateDate(e.date)}
                </small>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}
