// A scrolling box of rows of one fixed height that builds only the rows in
// view plus an overscan above and below, so a list of thousands scrolls
// without thousands of elements.
//
// Easy to get wrong: the inner block keeps the full height (count × row) so
// the scroll bar is true, and each row is placed absolutely at its index.
import { useEffect, useState, type ReactNode } from 'react';

interface RowRange {
  start: number;
  end: number; // exclusive
}

export function visibleRowRange(scrollTop: number, viewportHeight: number, rowHeight: number, overscan: number, count: number): RowRange {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const top = Math.max(0, scrollTop);
  const first = Math.floor(top / rowHeight);
  const last = Math.ceil((top + Math.max(0, viewportHeight)) / rowHeight);
  return {
    start: Math.min(count, Math.max(0, first - overscan)),
    end: Math.min(count, last + overscan),
  };
}

interface VirtualRowsProps {
  count: number;
  rowHeight: number;
  height: number;
  overscan: number;
  renderRow: (index: number) => ReactNode;
  rowKey: (index: number) => string;
  className?: string;
  rowClassName?: (index: number) => string;
  ariaLabel?: string;
  /** The rows built (in view and overscan) changed: a list read in windows reads them. */
  onRange?: (start: number, end: number) => void;
}

export function VirtualRows({
  count,
  rowHeight,
  height,
  overscan,
  renderRow,
  rowKey,
  className,
  rowClassName,
  ariaLabel,
  onRange,
}: VirtualRowsProps) {
  const [scrollTop, setScrollTop] = useState(0);
  const { start, end } = visibleRowRange(scrollTop, height, rowHeight, overscan, count);
  useEffect(() => {
    onRange?.(start, end);
  }, [onRange, start, end]);
  const rows: ReactNode[] = [];
  for (let i = start; i < end; i += 1) {
    rows.push(
      <div
        key={rowKey(i)}
        role="listitem"
        className={['virtual-row', rowClassName?.(i)].filter(Boolean).join(' ')}
        style={{ position: 'absolute', top: i * rowHeight, left: 0, right: 0, height: rowHeight }}
      >
        {renderRow(i)}
      </div>,
    );
  }
  return (
    <div
      className={['virtual-rows', className].filter(Boolean).join(' ')}
      style={{ height, overflowY: 'auto', position: 'relative' }}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <div role="list" aria-label={ariaLabel} style={{ height: count * rowHeight, position: 'relative' }}>
        {rows}
      </div>
    </div>
  );
}
