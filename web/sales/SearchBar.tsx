// The debounced search field of the sales and service-order lists.
import { useEffect, useRef, useState, type ReactElement } from 'react';

interface SearchBarProps {
  placeholder?: string;
  onSearch: (text: string) => void;
  debounceMs?: number;
  className?: string;
}

export function SearchBar({ placeholder = 'Buscar...', onSearch, debounceMs = 250, className }: SearchBarProps): ReactElement {
  const [text, setText] = useState('');
  const onSearchRef = useRef(onSearch);
  onSearchRef.current = onSearch;
  // The clear button already told the caller; the timer must not repeat it.
  const skipNext = useRef(false);

  useEffect(() => {
    if (skipNext.current) {
      skipNext.current = false;
      return undefined;
    }
    const id = setTimeout(() => onSearchRef.current(text), debounceMs);
    return () => clearTimeout(id);
  }, [text, debounceMs]);

  return (
    <div className={`search-bar-component${className ? ` ${className}` : ''}`}>
      <input type="text" className="search-bar-input" placeholder={placeholder} value={text} onChange={(e) => setText(e.target.value)} />
      {text !== '' && (
        <button
          type="button"
          className="search-bar-clear"
          aria-label="Limpar busca"
          onClick={() => {
            skipNext.current = true;
            setText('');
            onSearchRef.current('');
          }}
        >
          ×
        </button>
      )}
    </div>
  );
}

export default SearchBar;
