// A set of chips of which one is chosen (a period, a status, a kind): the
// chosen one is pressed. Only the buttons: the caller's row lays them out.
import type { ReactNode } from 'react';

interface ChoiceChipsProps<V extends string> {
  options: ReadonlyArray<readonly [V, ReactNode]>;
  value: V;
  onChange: (value: V) => void;
}

export function ChoiceChips<V extends string>({ options, value, onChange }: ChoiceChipsProps<V>) {
  return (
    <>
      {options.map(([v, label]) => (
        <button key={v} type="button" className={`chip${value === v ? ' active' : ''}`} aria-pressed={value === v} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </>
  );
}
