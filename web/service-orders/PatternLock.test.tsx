// @vitest-environment jsdom
// The 9-dot pattern input, drawn with a mouse pointer and with touch.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PatternLock, lerPadrao, pontoMaisProximo } from './PatternLock';

afterEach(cleanup);

function Harness({ initial = '', disabled = false, onChange }: { initial?: string; disabled?: boolean; onChange?: (v: string) => void }) {
  const [v, setV] = useState(initial);
  return (
    <>
      <PatternLock
        value={v}
        disabled={disabled}
        onChange={(next) => {
          onChange?.(next);
          setV(next);
        }}
      />
      <button type="button" onClick={() => setV('0-9-x-4')}>
        de fora
      </button>
    </>
  );
}

const dot = (i: number) => document.querySelector(`[data-index="${i}"]`) as HTMLElement;
const shown = () => (screen.getByPlaceholderText('Desenhe o padrão') as HTMLInputElement).value;

describe('reading a stored pattern', () => {
  it.each<[string, number[]]>([
    ['0-4-8', [0, 4, 8]],
    ['0-9-x-4', [0, 4]],
    ['4x-2', [2]],
    ['3-3-1', [3, 1]],
    [' 6 - 7 ', [6, 7]],
    ['9-8', [8]],
    ['', []],
  ])('"%s" reads as %j', (text, seq) => expect(lerPadrao(text)).toEqual(seq));

  it.each<[number, number, number | null]>([
    [16, 16, 0],
    [70, 60, 4],
    [112, 112, 8],
    [40, 40, null],
  ])('a touch at (%i, %i) finds dot %s', (x, y, i) => expect(pontoMaisProximo(x, y)).toBe(i));
});

describe('drawing', () => {
  it('stores top-left, centre, bottom-right in drawing order, passing a dot again adds nothing, and marks first and last', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.pointerDown(dot(0), { pointerType: 'mouse' });
    fireEvent.pointerEnter(dot(4), { pointerType: 'mouse' });
    fireEvent.pointerEnter(dot(0), { pointerType: 'mouse' });
    fireEvent.pointerEnter(dot(8), { pointerType: 'mouse' });
    fireEvent.pointerUp(window);
    fireEvent.pointerEnter(dot(2), { pointerType: 'mouse' });
    expect(shown()).toBe('0-4-8');
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(['0', '0-4', '0-4-8']);
    expect(dot(0).textContent).toBe('▶');
    expect(dot(8).textContent).toBe('✓');
    expect(dot(4).getAttribute('aria-pressed')).toBe('true');
  });

  it('a new press starts a new pattern with only that dot', () => {
    render(<Harness initial="0-4-8" />);
    fireEvent.pointerDown(dot(5), { pointerType: 'mouse' });
    expect(shown()).toBe('5');
  });

  it('draws with touch by the nearest centre and ignores the touch pointer events', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const grid = screen.getByRole('group');
    fireEvent.pointerDown(dot(0), { pointerType: 'touch' });
    fireEvent.touchStart(grid, { touches: [{ clientX: 16, clientY: 16 }] });
    fireEvent.touchMove(grid, { touches: [{ clientX: 40, clientY: 40 }] });
    fireEvent.touchMove(grid, { touches: [{ clientX: 66, clientY: 60 }] });
    fireEvent.touchMove(grid, { touches: [{ clientX: 110, clientY: 115 }] });
    fireEvent.touchEnd(grid);
    fireEvent.touchMove(grid, { touches: [{ clientX: 112, clientY: 16 }] });
    expect(shown()).toBe('0-4-8');
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it('shows only the valid dots of a value from outside, and "Limpar" empties it', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.click(screen.getByText('de fora'));
    expect(shown()).toBe('0-4');
    expect(dot(0).getAttribute('aria-pressed')).toBe('true');
    expect(dot(4).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByText('Limpar'));
    expect(shown()).toBe('');
    expect(onChange).toHaveBeenLastCalledWith('');
    expect((screen.getByText('Limpar') as HTMLButtonElement).disabled).toBe(true);
  });

  it('ignores presses while disabled and keeps "Limpar" off', () => {
    const onChange = vi.fn();
    render(<Harness initial="1-2" disabled onChange={onChange} />);
    fireEvent.pointerDown(dot(5), { pointerType: 'mouse' });
    fireEvent.touchStart(screen.getByRole('group'), { touches: [{ clientX: 16, clientY: 16 }] });
    expect(shown()).toBe('1-2');
    expect(onChange).not.toHaveBeenCalled();
    expect((screen.getByText('Limpar') as HTMLButtonElement).disabled).toBe(true);
  });
});
