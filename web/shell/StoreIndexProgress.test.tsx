// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { RECORD_INDEX_PROGRESS_EVENT, type RecordIndexProgressDetail } from '../data';
import { STORE_INDEX_TEXTS, StoreIndexProgress } from './StoreIndexProgress';

function progress(overall: RecordIndexProgressDetail['overall'], failed?: boolean) {
  act(() => {
    window.dispatchEvent(
      new CustomEvent(RECORD_INDEX_PROGRESS_EVENT, { detail: { tableKey: 'sales', indexed: 0, total: 0, complete: false, overall, failed } }),
    );
  });
}

afterEach(cleanup);

describe('StoreIndexProgress', () => {
  it.each([
    ['a store with nothing to move shows nothing', [{ indexed: 0, total: 0, complete: true }], null],
    ['a move under way shows its share of the whole store', [{ indexed: 250, total: 1000, complete: false }], 25],
    ['a move whose last rows are not yet in never reads 100%', [{ indexed: 1000, total: 1000, complete: false }], 99],
    ['a move whose count grew meanwhile still shows a share', [{ indexed: 10, total: 0, complete: false }], 0],
    [
      'the notice goes when the whole move is complete',
      [
        { indexed: 10, total: 20, complete: false },
        { indexed: 20, total: 20, complete: true },
      ],
      null,
    ],
  ])('%s', (_name, steps, percent) => {
    render(<StoreIndexProgress />);
    for (const overall of steps) progress(overall);
    if (percent === null) {
      expect(screen.queryByRole('status')).toBeNull();
      return;
    }
    expect(screen.getByRole('status').textContent).toContain(STORE_INDEX_TEXTS.title);
    expect(screen.getByRole('status').textContent).toContain(STORE_INDEX_TEXTS.note);
    expect(screen.getByRole('progressbar', { name: STORE_INDEX_TEXTS.title }).getAttribute('value')).toBe(String(percent));
    expect(screen.getByText(`${percent}%`)).toBeTruthy();
  });

  it('a move that stopped says it goes on at the next start instead of staying at its last share', () => {
    render(<StoreIndexProgress />);
    progress({ indexed: 10, total: 20, complete: false });
    progress({ indexed: 0, total: 0, complete: false }, true);
    expect(screen.getByRole('status').textContent).toBe(STORE_INDEX_TEXTS.stopped);
    expect(screen.queryByRole('progressbar')).toBeNull();
  });
});
