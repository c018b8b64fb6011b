// Tables as cards on narrow screens: the three columns of highest priority
// (lowest number; none counts as 999) on top, the rest below.
import type { ReactNode } from 'react';

export interface TableColumn<T> {
  key: string;
  label: string;
  mobileLabel?: string;
  render?: (row: T) => ReactNode;
  align?: 'left' | 'center' | 'right';
  mobilePriority?: number;
}

const TABLE_MOBILE_EMPTY = 'Nenhum item encontrado';

function sortByMobilePriority<T>(columns: TableColumn<T>[]): TableColumn<T>[] {
  // Array.prototype.sort is stable: equal priorities keep their order.
  return [...columns].sort((a, b) => (a.mobilePriority ?? 999) - (b.mobilePriority ?? 999));
}

interface TableMobileProps<T> {
  columns: TableColumn<T>[];
  data: T[];
  keyExtractor: (row: T) => string;
  emptyMessage?: string;
  onRowClick?: (row: T) => void;
}

function cellValue<T>(column: TableColumn<T>, row: T): ReactNode {
  if (column.render) return column.render(row);
  const v = (row as Record<string, unknown>)[column.key];
  return v === null || v === undefined ? '' : (v as ReactNode);
}

export function TableMobile<T>({ columns, data, keyExtractor, emptyMessage = TABLE_MOBILE_EMPTY, onRowClick }: TableMobileProps<T>) {
  if (!data || data.length === 0) return <div className="table-mobile-empty">{emptyMessage}</div>;
  const sorted = sortByMobilePriority(columns);
  const [main, ...others] = sorted.slice(0, 3);
  const secondary = sorted.slice(3);
  const label = (c: TableColumn<T>) => c.mobileLabel ?? c.label;
  return (
    <div className="table-mobile-container">
      {data.map((row) => (
        <div
          key={keyExtractor(row)}
          className={onRowClick ? 'table-mobile-card clickable' : 'table-mobile-card'}
          onClick={onRowClick ? () => onRowClick(row) : undefined}
        >
          <div className="table-mobile-primary">
            {main ? (
              <div className="table-mobile-field main">
                <span className="table-mobile-main-value">{cellValue(main, row)}</span>
              </div>
            ) : null}
            {others.map((c) => (
              <div key={c.key} className="table-mobile-field">
                <span className="table-mobile-label">{label(c)}:</span> <span className="table-mobile-value">{cellValue(c, row)}</span>
              </div>
            ))}
          </div>
          {secondary.length > 0 ? (
            <div className="table-mobile-secondary">
              {secondary.map((c) => (
                <div key={c.key} className="table-mobile-field">
                  <span className="table-mobile-label">{label(c)}:</span> <span className="table-mobile-value">{cellValue(c, row)}</span>
                </div>
              ))}
            </div>
          ) : null}
        </div>
      ))}
    </div>
  );
}
