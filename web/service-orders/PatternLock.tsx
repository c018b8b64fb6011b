// The 9-dot unlock pattern input of the service-order form. The value is the
// dots' indices (row × 3 + column, 0 to 8) in drawing order joined by "-";
// printing reads the same 0-based form.
//
// Easy to get wrong:
// - a touch is captured by the element it started on, so entering another
//   dot fires nothing: touch moves pick the nearest centre under 32 px from
//   the grid's own geometry;
// - a touch also raises pointer events: those are left to the touch path so
//   a dot is not pressed twice;
// - the value is a secret of the order: nothing here logs it.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type TouchEvent as ReactTouchEvent } from 'react';

const PATTERN_DOT = 32;
const PATTERN_STEP = 48;
const PATTERN_SIZE = PATTERN_STEP * 2 + PATTERN_DOT;
const TOUCH_RADIUS = 32;

const PATTERN_TEXTS = {
  placeholder: 'Desenhe o padrão',
  clear: 'Limpar',
  dot: (i: number) => `Ponto ${i + 1}`,
  label: 'Senha padrão de 9 pontos',
} as const;

/** Reads a stored pattern strictly: parts that are not whole numbers 0 to 8 are dropped, a repeat keeps its first place. */
export function lerPadrao(value: unknown): number[] {
  if (typeof value !== 'string' || value.trim() === '') return [];
  const out: number[] = [];
  for (const part of value.split('-')) {
    const t = part.trim();
    if (!/^\d+$/.test(t)) continue;
    const n = Number(t);
    if (n > 8 || out.includes(n)) continue;
    out.push(n);
  }
  return out;
}

const escreverPadrao = (seq: readonly number[]): string => seq.join('-');

function centroDoPonto(index: number): { x: number; y: number } {
  const row = Math.floor(index / 3);
  const col = index % 3;
  return { x: col * PATTERN_STEP + PATTERN_DOT / 2, y: row * PATTERN_STEP + PATTERN_DOT / 2 };
}

/** The dot whose centre lies nearest the point (grid coordinates) and closer than 32 px, or null. */
export function pontoMaisProximo(x: number, y: number): number | null {
  let best: number | null = null;
  let bestDist = TOUCH_RADIUS;
  for (let i = 0; i < 9; i++) {
    const c = centroDoPonto(i);
    const d = Math.hypot(c.x - x, c.y - y);
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

interface PatternLockProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

export function PatternLock({ value, onChange, disabled = false }: PatternLockProps) {
  const [seq, setSeq] = useState<number[]>(() => lerPadrao(value));
  const seqRef = useRef(seq);
  const drawing = useRef(false);
  const gridRef = useRef<HTMLDivElement>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  useEffect(() => {
    // a value from outside (an order opened, a reset) replaces the drawing;
    // our own reports come back equal and change nothing
    if (value !== escreverPadrao(seqRef.current)) {
      const next = lerPadrao(value);
      seqRef.current = next;
      setSeq(next);
    }
  }, [value]);

  const commit = useCallback((next: number[]) => {
    seqRef.current = next;
    setSeq(next);
    onChangeRef.current(escreverPadrao(next));
  }, []);

  const start = useCallback(
    (i: number) => {
      if (disabled) return;
      drawing.current = true;
      commit([i]);
    },
    [commit, disabled],
  );

  const enter = useCallback(
    (i: number) => {
      if (disabled || !drawing.current || seqRef.current.includes(i)) return;
      commit([...seqRef.current, i]);
    },
    [commit, disabled],
  );

  const end = useCallback(() => {
    drawing.current = false;
  }, []);

  useEffect(() => {
    window.addEventListener('pointerup', end);
    window.addEventListener('mouseup', end);
    return () => {
      window.removeEventListener('pointerup', end);
      window.removeEventListener('mouseup', end);
    };
  }, [end]);

  const touchDot = (e: ReactTouchEvent): number | null => {
    const t = e.touches[0] ?? e.changedTouches[0];
    const grid = gridRef.current;
    if (!t || !grid) return null;
    const box = grid.getBoundingClientRect();
    return pontoMaisProximo(t.clientX - box.left, t.clientY - box.top);
  };

  const isTouch = (e: ReactPointerEvent) => e.pointerType === 'touch';
  const first = seq[0];
  const last = seq.length > 1 ? seq[seq.length - 1] : undefined;

  return (
    <div className={`pattern-lock${disabled ? ' is-disabled' : ''}`}>
      <div
        ref={gridRef}
        className="pattern-lock-grid"
        role="group"
        aria-label={PATTERN_TEXTS.label}
        style={{ width: PATTERN_SIZE, height: PATTERN_SIZE }}
        onPointerLeave={(e) => {
          if (!isTouch(e)) end();
        }}
        onTouchStart={(e) => {
          const i = touchDot(e);
          if (i !== null) {
            e.preventDefault();
            start(i);
          }
        }}
        onTouchMove={(e) => {
          if (!drawing.current) return;
          e.preventDefault();
          const i = touchDot(e);
          if (i !== null) enter(i);
        }}
        onTouchEnd={end}
        onTouchCancel={end}
      >
        {Array.from({ length: 9 }, (_, i) => {
          const c = centroDoPonto(i);
          const selected = seq.includes(i);
          return (
            <button
              key={i}
              type="button"
              tabIndex={-1}
              className={`pattern-lock-dot${selected ? ' is-selected' : ''}`}
              data-index={i}
              aria-label={PATTERN_TEXTS.dot(i)}
              aria-pressed={selected}
              disabled={disabled}
              style={{ left: c.x - PATTERN_DOT / 2, top: c.y - PATTERN_DOT / 2, width: PATTERN_DOT, height: PATTERN_DOT }}
              onPointerDown={(e) => {
                if (isTouch(e)) return;
                e.preventDefault();
                start(i);
              }}
              onPointerEnter={(e) => {
                if (!isTouch(e)) enter(i);
              }}
            >
              {i === first ? '▶' : i === last ? '✓' : ''}
            </button>
          );
        })}
        <svg className="pattern-lock-lines" width={PATTERN_SIZE} height={PATTERN_SIZE} aria-hidden="true">
          {seq.slice(1).map((to, k) => {
            const a = centroDoPonto(seq[k]);
            const b = centroDoPonto(to);
            return (
              <line
                key={`${seq[k]}-${to}`}
                x1={a.x}
                y1={a.y}
                x2={b.x}
                y2={b.y}
                stroke="var(--primary, #4CAF50)"
                strokeWidth={3}
                strokeLinecap="round"
              />
            );
          })}
        </svg>
      </div>
      <div className="pattern-lock-footer">
        <input className="form-input pattern-lock-value" readOnly value={escreverPadrao(seq)} placeholder={PATTERN_TEXTS.placeholder} />
        <button type="button" className="btn btn-secondary btn-sm" disabled={disabled || seq.length === 0} onClick={() => commit([])}>
          {PATTERN_TEXTS.clear}
        </button>
      </div>
    </div>
  );
}

export default PatternLock;
