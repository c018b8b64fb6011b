// The customer picker of the business forms: matches name, phone, CPF, e-mail
// and address as typed, offers a quick create when nothing matches.
//
// Easy to get wrong: Enter chooses only when exactly one customer matches (two
// matches must not pick one silently); the input carries `data-modal-search`;
// an empty field opens nothing on focus: a list with nothing to choose would
// only cover the form's own buttons below it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useOutsidePress } from './useOutsidePress';
import { normalizeSearch } from '../format';

// The fields of a customer the picker reads; the customer record has more.
export interface ClienteResumo {
  id: string;
  nome: string;
  telefone?: string | null;
  cpf?: string | null;
  email?: string | null;
  endereco?: string | null;
}

export const CLIENT_AUTOCOMPLETE_TEXTS = {
  placeholder: 'Digite o nome do cliente...',
  noMatch: 'Nenhum cliente encontrado',
  more: 'Digite mais para filtrar resultados',
  createNew: 'Criar Novo Cliente',
  quickCreate: (text: string) => `Criar "${text}"`,
  newButton: '+ Novo',
  newButtonTitle: 'Criar novo cliente',
} as const;

export const CLIENT_MATCH_LIMIT = 8;

export function matchClientes<C extends ClienteResumo>(clientes: C[], text: string, limit = CLIENT_MATCH_LIMIT): C[] {
  const q = normalizeSearch(text.trim());
  if (!q) return [];
  const out: C[] = [];
  for (const c of clientes) {
    const fields = [c.nome, c.telefone, c.cpf, c.email, c.endereco];
    if (fields.some((f) => typeof f === 'string' && normalizeSearch(f).includes(q))) out.push(c);
    if (out.length >= limit) break;
  }
  return out;
}

export interface ClientAutocompleteProps<C extends ClienteResumo = ClienteResumo> {
  clientes?: C[] | null;
  value: string;
  onChange: (id: string) => void;
  onNewClient?: () => void;
  onQuickCreate?: (text: string) => void;
  onSelectCliente?: (cliente: C) => void;
  disabled?: boolean;
  required?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
}

export function ClientAutocomplete<C extends ClienteResumo = ClienteResumo>({
  clientes,
  value,
  onChange,
  onNewClient,
  onQuickCreate,
  onSelectCliente,
  disabled = false,
  required = false,
  placeholder = CLIENT_AUTOCOMPLETE_TEXTS.placeholder,
  autoFocus = false,
}: ClientAutocompleteProps<C>) {
  const list = useMemo(() => clientes ?? [], [clientes]);
  const chosen = list.find((c) => c.id === value);
  const chosenName = chosen?.nome ?? '';
  const [text, setText] = useState(chosenName);
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => setText(chosenName), [value, chosenName]);

  const matches = useMemo(() => matchClientes(list, text), [list, text]);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(rootRef, open, close);

  const choose = (c: C) => {
    onChange(c.id);
    onSelectCliente?.(c);
    setText(c.nome);
    setOpen(false);
    inputRef.current?.blur();
  };

  const typed = text.trim();
  const noMatch = typed !== '' && matches.length === 0;

  return (
    <div ref={rootRef} className="client-autocomplete">
      <div className="input-with-action">
        <input
          ref={inputRef}
          type="text"
          className="form-input"
          role="combobox"
          aria-expanded={open}
          aria-autocomplete="list"
          data-modal-search="true"
          value={text}
          placeholder={placeholder}
          disabled={disabled}
          required={required && !value}
          autoFocus={autoFocus}
          onFocus={() => {
            if (text.trim() !== '') setOpen(true);
          }}
          onChange={(e) => {
            const next = e.target.value;
            setText(next);
            if (next.trim() === '') {
              setOpen(false);
              onChange('');
            } else {
              setOpen(true);
            }
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              if (open && matches.length === 1) {
                e.preventDefault();
                choose(matches[0]);
              }
            } else if (e.key === 'Escape') {
              setOpen(false);
              inputRef.current?.blur();
            }
          }}
        />
        {onNewClient && !disabled ? (
          <button type="button" className="btn btn-secondary btn-sm" title={CLIENT_AUTOCOMPLETE_TEXTS.newButtonTitle} onClick={onNewClient}>
            {CLIENT_AUTOCOMPLETE_TEXTS.newButton}
          </button>
        ) : null}
      </div>
      {open && !disabled ? (
        <div className="autocomplete-dropdown">
          {matches.length > 0 ? (
            <ul role="listbox">
              {matches.map((c) => {
                const details = [c.telefone, c.cpf, c.email].filter((v): v is string => typeof v === 'string' && v !== '');
                return (
                  <li
                    key={c.id}
                    role="option"
                    aria-selected={c.id === value}
                    className={c.id === value ? 'autocomplete-option selected' : 'autocomplete-option'}
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => choose(c)}
                  >
                    <strong className="option-name">{c.nome}</strong>
                    {details.length > 0 ? <span className="option-phone">{details.join(' · ')}</span> : null}
                  </li>
                );
              })}
            </ul>
          ) : null}
          {noMatch ? (
            <div className="autocomplete-empty">
              <span>{CLIENT_AUTOCOMPLETE_TEXTS.noMatch}</span>
              {onQuickCreate ? (
                <button
                  type="button"
                  onClick={() => {
                    onQuickCreate(typed);
                    setOpen(false);
                  }}
                >
                  {CLIENT_AUTOCOMPLETE_TEXTS.quickCreate(typed)}
                </button>
              ) : onNewClient ? (
                <button type="button" onClick={onNewClient}>
                  {CLIENT_AUTOCOMPLETE_TEXTS.createNew}
                </button>
              ) : null}
            </div>
          ) : list.length > matches.length ? (
            <div className="autocomplete-footer">{CLIENT_AUTOCOMPLETE_TEXTS.more}</div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export default ClientAutocomplete;
