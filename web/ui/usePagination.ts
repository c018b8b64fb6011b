// Paging state of a list. The page is always clamped into 1..pages, so a list
// that shrinks under the user lands on its last page instead of an empty one.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

const DEFAULT_PAGE_SIZE = 8;
const DEFAULT_PAGE_SIZE_OPTIONS: readonly number[] = [8, 12, 24];

function sanitizePageSize(n: unknown): number {
  const v = Number(n);
  return Number.isFinite(v) && v > 0 ? Math.floor(v) || DEFAULT_PAGE_SIZE : DEFAULT_PAGE_SIZE;
}

interface PageWindow {
  totalPages: number;
  currentPage: number;
  startIndex: number;
  endIndex: number;
}

function pageWindow(totalItems: number, pageSize: number, requestedPage: number): PageWindow {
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

interface PageState extends PageWindow {
  /** The page asked for, before it is clamped to the count. */
  requestedPage: number;
  itemsPerPage: number;
  goToPage: (page: number) => void;
  nextPage: () => void;
  prevPage: () => void;
  setItemsPerPage: (n: number) => void;
  pageSizeOptions: readonly number[];
}

/**
 * The page and its size for a list of `totalItems`, shared by every pager:
 * back to page 1 when a reset key changes, clamped into 1..pages as the count
 * changes. `holdWhileEmpty` keeps the requested page while the count is 0, for
 * a list whose count has not come back from the host yet.
 */
export function usePageState(totalItems: number, options: PaginationOptions = {}, holdWhileEmpty = false): PageState {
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
  const clamp = total > 0 || !holdWhileEmpty;
  useEffect(() => {
    if (clamp && page !== win.currentPage) setPage(win.currentPage);
  }, [clamp, page, win.currentPage]);

  const { totalPages, currentPage } = win;
  const goToPage = useCallback((p: number) => setPage(Math.min(Math.max(1, Math.floor(p) || 1), totalPages)), [totalPages]);
  const nextPage = useCallback(() => setPage(Math.min(currentPage + 1, totalPages)), [currentPage, totalPages]);
  const prevPage = useCallback(() => setPage(Math.max(currentPage - 1, 1)), [currentPage]);
  const setItemsPerPage = useCallback((n: number) => {
    setSize(sanitizePageSize(n));
    setPage(1);
  }, []);
  return { ...win, requestedPage: page, itemsPerPage: size, goToPage, nextPage, prevPage, setItemsPerPage, pageSizeOptions };
}

export function usePagination<T>(items: readonly T[] | null | undefined, options: PaginationOptions = {}): PaginationState<T> {
  const list = useMemo(() => items ?? [], [items]);
  const { requestedPage: _requested, ...state } = usePageState(list.length, options);
  const paginatedItems = useMemo(
    () => (list.length === 0 ? [] : list.slice(state.startIndex - 1, state.endIndex)),
    [list, state.startIndex, state.endIndex],
  );
  return {
    ...state,
    paginatedItems,
    canGoNext: state.currentPage < state.totalPages,
    canGoPrev: state.currentPage > 1,
    totalItems: list.length,
  };
}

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
  const { requestedPage: _requested, ...state } = usePageState(totalItems, options);
  const size = state.itemsPerPage;
  const paginatedItems = useMemo(() => rows.slice(0, size), [rows, size]);
  return {
    ...state,
    offset: (state.currentPage - 1) * size,
    paginatedItems,
    canGoNext: state.currentPage < state.totalPages,
    canGoPrev: state.currentPage > 1,
    totalItems: Math.max(0, Math.floor(totalItems) || 0),
  };
}
