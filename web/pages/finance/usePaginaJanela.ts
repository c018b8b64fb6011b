// The paging of a list the host pages (one window per page): the page and
// its size live here, the rows and their count come from the host. The page
// is clamped into 1..pages as the count changes, so a list that shrinks under
// the user lands on its last page, as the in-memory pager does.
import type { PagerView } from '../../ui/Pagination';
import { usePageState } from '../../ui/usePagination';

interface PaginaJanela {
  pager: PagerView;
  offset: number;
  limit: number;
}

/** `total` is the filtered count the host last answered (0 until it answers). */
export function usePaginaJanela(total: number, resetKeys: readonly unknown[]): PaginaJanela {
  // Until the first count the requested page stands (a reload keeps its place).
  const { requestedPage, nextPage: _next, prevPage: _prev, ...state } = usePageState(total, { resetKeys }, true);
  const { currentPage, totalPages, itemsPerPage } = state;
  return {
    pager: { ...state, canGoNext: currentPage < totalPages, canGoPrev: currentPage > 1, totalItems: total },
    offset: ((total > 0 ? currentPage : requestedPage) - 1) * itemsPerPage,
    limit: itemsPerPage,
  };
}
