// The pager under a list. Hidden with one page or none, so the item label it
// names is always plural.
import { useId } from 'react';

export const PAGINATION_TEXTS = {
  prev: 'Página anterior',
  next: 'Próxima página',
  goTo: (n: number) => `Ir para página ${n}`,
  summary: (start: number, end: number, total: number, label: string) => `Mostrando ${start}–${end} de ${total} ${label}`,
  perPage: 'Por página',
  perPageLabel: (plural: string) => `Quantidade de ${plural} por página`,
  region: (plural: string) => `Paginação de ${plural}`,
  fallbackLabel: 'itens',
} as const;

export const ELLIPSIS = '…';
export type PageEntry = number | typeof ELLIPSIS;

export function pluralLabel(itemLabel?: string, itemLabelPlural?: string): string {
  if (itemLabelPlural) return itemLabelPlural;
  if (itemLabel) return `${itemLabel}s`;
  return PAGINATION_TEXTS.fallbackLabel;
}

// At most seven entries, whatever the page count.
export function pageEntries(current: number, total: number): PageEntry[] {
  if (total <= 5) return Array.from({ length: Math.max(0, total) }, (_, i) => i + 1);
  if (current <= 3) return [1, 2, 3, 4, ELLIPSIS, total];
  if (current >= total - 2) return [1, ELLIPSIS, total - 3, total - 2, total - 1, total];
  return [1, ELLIPSIS, current - 1, current, current + 1, ELLIPSIS, total];
}

export interface PaginationProps {
  currentPage: number;
  totalPages: number;
  onPageChange: (page: number) => void;
  onNext?: () => void;
  onPrev?: () => void;
  canGoNext?: boolean;
  canGoPrev?: boolean;
  startIndex?: number;
  endIndex?: number;
  totalItems?: number;
  itemsPerPage?: number;
  itemLabel?: string;
  itemLabelPlural?: string;
  pageSizeOptions?: readonly number[];
  onItemsPerPageChange?: (n: number) => void;
}

export function Pagination({
  currentPage,
  totalPages,
  onPageChange,
  onNext,
  onPrev,
  canGoNext = true,
  canGoPrev = true,
  startIndex,
  endIndex,
  totalItems,
  itemsPerPage,
  itemLabel,
  itemLabelPlural,
  pageSizeOptions,
  onItemsPerPageChange,
}: PaginationProps) {
  const selectId = useId();
  if ((totalItems ?? 0) <= 0 || totalPages <= 1) return null;
  const plural = pluralLabel(itemLabel, itemLabelPlural);
  const showSummary = startIndex !== undefined && endIndex !== undefined && totalItems !== undefined;
  const showSizes = !!pageSizeOptions && pageSizeOptions.length > 0 && itemsPerPage !== undefined && !!onItemsPerPageChange;
  return (
    <nav className="pagination kestrova-pagination" aria-label={PAGINATION_TEXTS.region(plural)}>
      {showSummary ? <span className="kestrova-pagination__info pagination-info"><span className="kestrova-pagination__text pagination-text">{PAGINATION_TEXTS.summary(startIndex, endIndex, totalItems, plural)}</span></span> : null}
      <div className="kestrova-pagination__controls pagination-controls">
        <button
          type="button"
          className="kestrova-pagination__button pagination-button"
          aria-label={PAGINATION_TEXTS.prev}
          disabled={!canGoPrev}
          onClick={() => (onPrev ? onPrev() : onPageChange(currentPage - 1))}
        >
          ‹
        </button>
        <span className="kestrova-pagination__pages pagination-pages">
          {pageEntries(currentPage, totalPages).map((entry, i) =>
            entry === ELLIPSIS ? (
              <span key={`gap-${i}`} className="kestrova-pagination__ellipsis pagination-ellipsis" aria-hidden="true">
                {ELLIPSIS}
              </span>
            ) : (
              <button
                key={entry}
                type="button"
                className={entry === currentPage ? 'kestrova-pagination__page pagination-page active is-active' : 'kestrova-pagination__page pagination-page'}
                aria-label={PAGINATION_TEXTS.goTo(entry)}
                aria-current={entry === currentPage ? 'page' : undefined}
                onClick={() => onPageChange(entry)}
              >
                {entry}
              </button>
            ),
          )}
        </span>
        <button
          type="button"
          className="kestrova-pagination__button pagination-button"
          aria-label={PAGINATION_TEXTS.next}
          disabled={!canGoNext}
          onClick={() => (onNext ? onNext() : onPageChange(currentPage + 1))}
        >
          ›
        </button>
      </div>
      {showSizes ? (
        <label className="kestrova-pagination__size" htmlFor={selectId}>
          <span>{PAGINATION_TEXTS.perPage}</span>
          <select
            id={selectId}
            aria-label={PAGINATION_TEXTS.perPageLabel(plural)}
            value={itemsPerPage}
            onChange={(e) => onItemsPerPageChange!(Number(e.target.value))}
          >
            {pageSizeOptions!.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </label>
      ) : null}
    </nav>
  );
}

export default Pagination;
