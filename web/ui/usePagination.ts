// Paging state of a list. The page is always clamped into 1..pages, so a list
// that shrinks under the user lands on its last page instead of an empty one.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export const DEFAULT_PAGE_SIZE = 8;
export const DEFAULT_PAGE_SIZE_OPTIONS: readonly number[] = [8, 12, 24];

export function sanitizePageSize(n: unknown): number {
  const v = Number(n);
  return Number.isFinite(v) && v > 0 ? Math.floor(v) || DEFAULT_PAGE_SIZE : DEFAULT_PAGE_SIZE;
}

interface PageWindow {
  totalPages: number;
  currentPage: number;
  startIndex: number;
  endIndex: number;
}

export function pageWindow(totalItems: number, pageSize: number, requestedPage: number): PageWindow {
  const size = sanitizePageSize(pageSize);
  const totalPages = Math.max(1, Math.ceil(totalItems / size));
  const wanted = Number.isFinite(requestedPage) ? Math.floor(requestedPage) : 1;
  const currentPage = Math.min(Math.max(1, wanted), totalPages);
  const first = (currentPage - 1) * size;
  return {
    totalPages,
    currentPage,
    startIndex: totalItems === 0 ? 0 : first + 1,
    endIndex: Math.min(first + size, totalItems),
  };
}

interface PaginationOptions {
  itemsPerPage?: number;
  initialPage?: number;
  resetKeys?: readonly unknown[];
  pageSizeOptions?: readonly number[];
}

export interface PaginationState<T> extends PageWindow {
  paginatedItems: T[];
  goToPage: (page: number) => void;
  nextPage: () => void;
  prevPage: () => void;
  canGoNext: boolean;
  canGoPrev: boolean;
  totalItems: number;
  itemsPerPage: number;
  setItemsPerPage: (n: number) => void;
  pageSizeOptions: readonly number[];
}

export function usePagination<T>(items: readonly T[] | null | undefined, options: PaginationOptions = {}): PaginationState<T> {
  const { itemsPerPage = DEFAULT_PAGE_SIZE, initialPage = 1, resetKeys = [], pageSizeOptions = DEFAULT_PAGE_SIZE_OPTIONS } = options;
  const list = useMemo(() => items ?? [], [items]);
  const [size, setSize] = useState(() => sanitizePageSize(itemsPerPage));
  const [page, setPage] = useState(initialPage);

  useEffect(() => setSize(sanitizePageSize(itemsPerPage)), [itemsPerPage]);

  const resetText = resetKeys.map((k) => String(k)).join('||');
  const lastReset = useRef(resetText);
  useEffect(() => {
    if (lastReset.current === resetText) return;
    lastReset.current = resetText;
    setPage(1);
  }, [resetText]);

  const win = pageWindow(list.length, size, page);
  useEffect(() => {
    if (page !== win.currentPage) setPage(win.currentPage);
  }, [page, win.currentPage]);

  const paginatedItems = useMemo(() => (list.length === 0 ? [] : list.slice(win.startIndex - 1, win.endIndex)), [list, win.startIndex, win.endIndex]);
  const { totalPages, currentPage } = win;
  const goToPage = useCallback((p: number) => setPage(Math.min(Math.max(1, Math.floor(p) || 1), totalPages)), [totalPages]);
  const nextPage = useCallback(() => setPage(Math.min(currentPage + 1, totalPages)), [currentPage, totalPages]);
  const prevPage = useCallback(() => setPage(Math.max(currentPage - 1, 1)), [currentPage]);
  const setItemsPerPage = useCallback((n: number) => {
    setSize(sanitizePageSize(n));
    setPage(1);
  }, []);

  return {
    ...win,
    paginatedItems,
    goToPage,
    nextPage,
    prevPage,
    canGoNext: currentPage < totalPages,
    canGoPrev: currentPage > 1,
    totalItems: list.length,
    itemsPerPage: size,
    setItemsPerPage,
    pageSizeOptions,
  };
}

export default usePagination;

/**
 * Paging of a list read one page at a time (a window of the host's index):
 * the caller reads `offset`/`itemsPerPage` rows for the page shown and hands
 * them back with the count of every match. Clamped as `usePagination`.
 */
export function useWindowPagination<T>(
  rows: readonly T[],
  totalItems: number,
  options: PaginationOptions = {},
): PaginationState<T> & { offset: number } {
  const { itemsPerPage = DEFAULT_PAGE_SIZE, initialPage = 1, resetKeys = [], pageSizeOptions = DEFAULT_PAGE_SIZE_OPTIONS } = options;
  const [size, setSize] = useState(() => sanitizePageSize(itemsPerPage));
  const [page, setPage] = useState(initialPage);

  useEffect(() => setSize(sanitizePageSize(itemsPerPage)), [itemsPerPage]);

  const resetText = resetKeys.map((k) => String(k)).join('||');
  const lastReset = useRef(resetText);
  useEffect(() => {
    if (lastReset.current === resetText) return;
    lastReset.current = resetText;
    setPage(1);
  }, [resetText]);

  const total = Math.max(0, Math.floor(totalItems) || 0);
  const win = pageWindow(total, size, page);
  useEffect(() => {
    if (page !== win.currentPage) setPage(win.currentPage);
  }, [page, win.currentPage]);

  const { totalPages, currentPage } = win;
  const goToPage = useCallback((p: number) => setPage(Math.min(Math.max(1, Math.floor(p) || 1), totalPages)), [totalPages]);
  const nextPage = useCallback(() => setPage(Math.min(currentPage + 1, totalPages)), [currentPage, totalPages]);
  const prevPage = useCallback(() => setPage(Math.max(currentPage - 1, 1)), [currentPage]);
  const setItemsPerPage = useCallback((n: number) => {
    setSize(sanitizePageSize(n));
    setPage(1);
  }, []);
  const paginatedItems = useMemo(() => rows.slice(0, size), [rows, size]);

  return {
    ...win,
    offset: (currentPage - 1) * size,
    paginatedItems,
    goToPage,
    nextPage,
    prevPage,
    canGoNext: currentPage < totalPages,
    canGoPrev: currentPage > 1,
    totalItems: total,
    itemsPerPage: size,
    setItemsPerPage,
    pageSizeOptions,
  };
}
