// A select with a search box. The typed text starts as the chosen option's
// label; typing that label again does not filter, so the whole list shows
// when the user only reopens it.
//
// Given `onSearch`, the options are the caller's answer to the typed text
// (asked of the host as the user types) and are shown as they come: the
// select tells the caller each text ('' for the chosen label, as above) and
// filters nothing itself. The chosen option then need not be among them:
// `selected` keeps its label shown.
//
// Easy to get wrong: disabled options are shown but never chosen (Enter falls
// to the first selectable one); the input carries `data-modal-search`, which
// the dialog's Ctrl+F looks for.
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useOutsidePress } from './useOutsidePress';
import { normalizeSearch } from '../format';

export interface SearchSelectOption {
  value: string;
  label: string;
  meta?: string;
  badge?: string;
  disabled?: boolean;
}

export const SEARCH_SELECT_TEXTS = {
  placeholder: 'Buscar e selecionar...',
  empty: 'Nenhum resultado encontrado.',
  more: 'Digite para filtrar mais resultados',
  caret: 'Abrir seleção',
} as const;

interface SearchSelectProps {
  options?: SearchSelectOption[] | null;
  value: string;
  onChange: (value: string, option?: SearchSelectOption) => void;
  placeholder?: string;
  emptyLabel?: string;
  disabled?: boolean;
  required?: boolean;
  maxVisible?: number;
  className?: string;
  /** The options come from the caller, asked again with each typed text. */
  onSearch?: (query: string) => void;
  /** The chosen option when the caller's answer no longer holds it. */
  selected?: SearchSelectOption | null;
  /** The caller's answer holds fewer options than match. */
  hasMore?: boolean;
}

const norm = (s: unknown) => normalizeSearch(String(s ?? '').trim());

function filterOptions(options: SearchSelectOption[], query: string, chosenLabel: string): SearchSelectOption[] {
  const q = norm(query);
  if (!q || q === norm(chosenLabel)) return options;
  return options.filter((o) => [o.label, o.meta, o.badge, o.value].map(norm).join(' ').includes(q));
}

export function SearchSelect({
  options,
  value,
  onChange,
  placeholder = SEARCH_SELECT_TEXTS.placeholder,
  emptyLabel = SEARCH_SELECT_TEXTS.empty,
  disabled = false,
  required = false,
  maxVisible = 8,
  className,
  onSearch,
  selected,
  hasMore = false,
}: SearchSelectProps) {
  const list = useMemo(() => options ?? [], [options]);
  const chosen = list.find((o) => o.value === value) ?? (selected?.value === value ? selected : undefined);
  const chosenLabel = chosen?.label ?? '';
  const [query, setQuery] = useState(chosenLabel);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listId = useId();

  useEffect(() => setQuery(chosenLabel), [value, chosenLabel]);

  const external = onSearch !== undefined;
  const asked = norm(query) === norm(chosenLabel) ? '' : query;
  // Asked once per text: a caller's new function on each render asks nothing.
  const onSearchRef = useRef(onSearch);
  onSearchRef.current = onSearch;
  useEffect(() => onSearchRef.current?.(asked), [asked]);
  const filtered = useMemo(() => (external ? list : filterOptions(list, query, chosenLabel)), [external, list, query, chosenLabel]);
  const shown = filtered.slice(0, Math.max(0, maxVisible));
  const selectable = (o: SearchSelectOption | undefined): o is SearchSelectOption => !!o && !o.disabled;

  const closeAndRestore = useCallback(() => {
    setOpen(false);
    setQuery(chosenLabel);
  }, [chosenLabel]);
  useOutsidePress(rootRef, open, closeAndRestore);

  const choose = (o: SearchSelectOption) => {
    if (o.disabled) return;
    onChange(o.value, o);
    setQuery(o.label);
    setOpen(false);
    inputRef.current?.blur();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setOpen(true);
      setActive((a) => Math.min(a + 1, Math.max(0, shown.length - 1)));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((a) => Math.max(a - 1, 0));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (!open && shown.some(selectable)) {
        setOpen(true);
        return;
      }
      const pick = selectable(shown[active]) ? shown[active] : shown.find(selectable);
      if (pick) choose(pick);
    } else if (e.key === 'Escape') {
      closeAndRestore();
      inputRef.current?.blur();
    }
  };

  return (
    <div ref={rootRef} className={['search-select', className].filter(Boolean).join(' ')}>
      <input
        ref={inputRef}
        type="text"
        className="search-select-input"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        data-modal-search="true"
        value={query}
        placeholder={placeholder}
        disabled={disabled}
        required={required && !value}
        onFocus={() => setOpen(true)}
        onChange={(e) => {
          const text = e.target.value;
          setQuery(text);
          setOpen(true);
          setActive(0);
          if (text === '') onChange('');
        }}
        onKeyDown={onKeyDown}
      />
      <button
        type="button"
        className="search-select-caret"
        aria-label={SEARCH_SELECT_TEXTS.caret}
        tabIndex={-1}
        disabled={disabled}
        onClick={() => {
          setOpen((o) => !o);
          inputRef.current?.focus();
        }}
      >
        ▾
      </button>
      {open && !disabled ? (
        <div className="search-select-dropdown">
          <ul id={listId} role="listbox">
            {shown.length === 0 ? <li className="search-select-empty">{emptyLabel}</li> : null}
            {shown.map((o, i) => {
              const classes = ['search-select-option'];
              if (o.value === value) classes.push('selected');
              if (i === active) classes.push('active');
              if (o.disabled) classes.push('disabled');
              return (
                <li
                  key={o.value}
                  role="option"
                  aria-selected={o.value === value}
                  aria-disabled={o.disabled || undefined}
                  className={classes.join(' ')}
                  onMouseDown={(e) => e.preventDefault()}
                  onMouseEnter={() => setActive(i)}
                  onClick={() => choose(o)}
                >
                  <span className="search-select-option-main">
                    <strong>{o.label}</strong>
                    {o.badge ? <span className="search-select-option-badge">{o.badge}</span> : null}
                  </span>
                  {o.meta ? <span className="search-select-option-meta">{o.meta}</span> : null}
                </li>
              );
            })}
          </ul>
          {filtered.length > shown.length || (external && hasMore) ? <div className="search-select-footer">{SEARCH_SELECT_TEXTS.more}</div> : null}
        </div>
      ) : null}
    </div>
  );
}
