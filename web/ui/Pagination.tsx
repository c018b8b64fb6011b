// The pager under a list, fed the list's paging state whole. Hidden with one
// page or none, so the item label it names is always plural.
import { useId } from 'react';
import type { PaginationState } from './usePagination';

const PAGINATION_TEXTS = {
  prev: 'Página anterior',
  next: 'Próxima página',
  goTo: (n: number) => `Ir para página ${n}`,
  summary: (start: number, end: number, total: number, label: string) => `Mostrando ${start}–${end} de ${total} ${label}`,
  perPage: 'Por página',
  perPageLabel: (plural: string) => `Quantidade de ${plural} por página`,
  region: (plural: string) => `Paginação de ${plural}`,
} as const;

export const ELLIPSIS = '…';
type PageEntry = number | typeof ELLIPSIS;

// At most seven entries, whatever the page count.
export function pageEntries(current: number, total: number): PageEntry[] {
  if (total <= 5) return Array.from({ length: Math.max(0, total) }, (_, i) => i + 1);
  if (current <= 3) return [1, 2, 3, 4, ELLIPSIS, total];
  if (current >= total - 2) return [1, ELLIPSIS, total - 3, total - 2, total - 1, total];
  return [1, ELLIPSIS, current - 1, current, current + 1, ELLIPSIS, total];
}

// What the pager reads of a list's paging state: pass `usePagination`'s
// answer whole, so every list pages, disables and summarises the same way.
export type PagerView = Pick<
  PaginationState<unknown>,
  | 'currentPage'
  | 'totalPages'
  | 'goToPage'
  | 'canGoNext'
  | 'canGoPrev'
  | 'startIndex'
  | 'endIndex'
  | 'totalItems'
  | 'itemsPerPage'
  | 'setItemsPerPage'
  | 'pageSizeOptions'
>;

interface PaginationProps {
  pager: PagerView;
  // The items in the plural, as the summary says them ("de 20 recibos").
  itemLabelPlural: string;
  // Offers the pager's page sizes in a select.
  showPageSizes?: boolean;
}

export function Pagination({ pager, itemLabelPlural: plural, showPageSizes = false }: PaginationProps) {
  const { currentPage, totalPages, goToPage, canGoNext, canGoPrev, startIndex, endIndex, totalItems, itemsPerPage } = pager;
  const selectId = useId();
  if (totalItems <= 0 || totalPages <= 1) return null;
  const showSizes = showPageSizes && pager.pageSizeOptions.length > 0;
  return (
    <nav className="pagination kestrova-pagination" aria-label={PAGINATION_TEXTS.region(plural)}>
      <span className="kestrova-pagination__info pagination-info">
        <span className="kestrova-pagination__text pagination-text">{PAGINATION_TEXTS.summary(startIndex, endIndex, totalItems, plural)}</span>
      </span>
      <div className="kestrova-pagination__controls pagination-controls">
        <button
          type="button"
          className="kestrova-pagination__button pagination-button"
          aria-label={PAGINATION_TEXTS.prev}
          disabled={!canGoPrev}
          onClick={() => goToPage(currentPage - 1)}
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
                className={
                  entry === currentPage ? 'kestrova-pagination__page pagination-page active is-active' : 'kestrova-pagination__page pagination-page'
                }
                aria-label={PAGINATION_TEXTS.goTo(entry)}
                aria-current={entry === currentPage ? 'page' : undefined}
                onClick={() => goToPage(entry)}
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
          onClick={() => goToPage(currentPage + 1)}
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
            onChange={(e) => pager.setItemsPerPage(Number(e.target.value))}
          >
            {pager.pageSizeOptions.map((n) => (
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
