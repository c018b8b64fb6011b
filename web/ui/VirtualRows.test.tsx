// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { visibleRowRange, VirtualRows } from './VirtualRows';

afterEach(() => cleanup());

describe('the rows in view', () => {
  it.each<[string, number, number, number, number, { start: number; end: number }]>([
    ['the top of a long list', 0, 520, 8, 1000, { start: 0, end: 17 }],
    ['the middle, overscan both sides', 6400, 520, 8, 1000, { start: 92, end: 117 }],
    ['the bottom', 63480, 520, 8, 1000, { start: 983, end: 1000 }],
    ['a list shorter than the box', 0, 520, 8, 3, { start: 0, end: 3 }],
    ['an empty list', 0, 520, 8, 0, { start: 0, end: 0 }],
    ['a negative scroll (elastic overscroll)', -50, 520, 8, 1000, { start: 0, end: 17 }],
  ])('%s', (_label, scrollTop, height, overscan, count, range) => {
    expect(visibleRowRange(scrollTop, height, 64, overscan, count)).toEqual(range);
  });
});

describe('the virtual rows box', () => {
  it('builds only the rows in view of a list of 5000, and follows the scroll', () => {
    const { container } = render(
      <VirtualRows count={5000} rowHeight={64} height={520} overscan={8} rowKey={(i) => `r${i}`} renderRow={(i) => <span>linha {i}</span>} />,
    );
    expect(container.querySelectorAll('[role="listitem"]')).toHaveLength(17);
    const box = container.querySelector('.virtual-rows') as HTMLDivElement;
    box.scrollTop = 64 * 2000;
    fireEvent.scroll(box);
    const rows = Array.from(container.querySelectorAll('[role="listitem"]'));
    expect(rows).toHaveLength(25);
    expect(rows[0].textContent).toBe('linha 1992');
    expect((rows[0] as HTMLElement).style.top).toBe(`${1992 * 64}px`);
    expect((container.querySelector('[role="list"]') as HTMLElement).style.height).toBe(`${5000 * 64}px`);
  });
});
