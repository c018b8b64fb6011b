// The paging of a list the host pages (one window per page): the page and
// its size live here, the rows and their count come from the host. The page
// is clamped into 1..pages as the count changes, so a list that shrinks under
// the user lands on its last page, as the in-memory pager does.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PagerView } from '../../ui/Pagination';
import { DEFAULT_PAGE_SIZE, DEFAULT_PAGE_SIZE_OPTIONS, pageWindow, sanitizePageSize } from '../../ui/usePagination';

interface PaginaJanela {
  pager: PagerView;
  offset: number;
  limit: number;
}

/** `total` is the filtered count the host last answered (0 until it answers). */
export function usePaginaJanela(total: number, resetKeys: readonly unknown[]): PaginaJanela {
  const [size, setSize] = useState(DEFAULT_PAGE_SIZE);
  const [page, setPage] = useState(1);
  const resetText = resetKeys.map((k) => String(k)).join('||');
  const lastReset = useRef(resetText);
  useEffect(() => {
    if (lastReset.current === resetText) return;
    lastReset.current = resetText;
    setPage(1);
  }, [resetText]);

  const win = pageWindow(total, size, page);
  useEffect(() => {
    if (total > 0 && page !== win.currentPage) setPage(win.currentPage);
  }, [total, page, win.currentPage]);

  const { totalPages, currentPage } = win;
  const goToPage = useCallback((p: number) => setPage(Math.min(Math.max(1, Math.floor(p) || 1), totalPages)), [totalPages]);
  const setItemsPerPage = useCallback((n: number) => {
    setSize(sanitizePageSize(n));
    setPage(1);
  }, []);
  return {
    pager: {
      ...win,
      goToPage,
      canGoNext: currentPage < totalPages,
      canGoPrev: currentPage > 1,
      totalItems: total,
      itemsPerPage: size,
      setItemsPerPage,
      pageSizeOptions: DEFAULT_PAGE_SIZE_OPTIONS,
    },
    // Until the first count the requested page stands (a reload keeps its place).
    offset: ((total > 0 ? currentPage : page) - 1) * size,
    limit: size,
  };
}
