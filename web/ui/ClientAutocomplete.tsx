// The customer picker of the business forms: matches name, phone, CPF, e-mail
// and address as typed, offers a quick create when nothing matches.
//
// Given no list (`clientes` left out), it asks the host's index as the user
// types (a window of at most 8) and reads the chosen customer by id, so a
// form never loads every customer: the index finds words of the name by
// their beginning, a CPF or phone by its digits, and an e-mail whole.
//
// Easy to get wrong: Enter chooses only when exactly one customer matches (two
// matches must not pick one silently); the input carries `data-modal-search`;
// an empty field opens nothing on focus: a list with nothing to choose would
// only cover the form's own buttons below it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useOutsidePress } from './useOutsidePress';
import { normalizeSearch } from '../format';
import { readRecord, readWindow } from '../data';
import { logger } from '../diagnostics/logger';

// The fields of a customer the picker reads; the customer record has more.
export interface ClienteResumo {
  id: string;
  nome: string;
  telefone?: string | null;
  cpf?: string | null;
  email?: string | null;
  endereco?: string | null;
}

const CLIENT_AUTOCOMPLETE_TEXTS = {
  placeholder: 'Digite o nome do cliente...',
  noMatch: 'Nenhum cliente encontrado',
  more: 'Digite mais para filtrar resultados',
  createNew: 'Criar Novo Cliente',
  quickCreate: (text: string) => `Criar "${text}"`,
  newButton: '+ Novo',
  newButtonTitle: 'Criar novo cliente',
} as const;

const CLIENT_MATCH_LIMIT = 8;

const LOG_FALHA_BUSCA = '[ClientAutocomplete] Falha ao buscar clientes:';

function isResumo(v: unknown): v is ClienteResumo {
  const c = v as Partial<ClienteResumo> | null;
  return !!c && typeof c.id === 'string' && typeof c.nome === 'string' && c.nome.trim() !== '';
}

interface Achados<C> {
  text: string;
  rows: C[];
  total: number;
}

// The window of customers a typed text finds (newest text wins) and the
// chosen customer read by id; idle while `enabled` is false.
function useClientesDoIndice<C extends ClienteResumo>(enabled: boolean, text: string, value: string) {
  const [achados, setAchados] = useState<Achados<C>>({ text: '', rows: [], total: 0 });
  const [escolhido, setEscolhido] = useState<C | null>(null);
  useEffect(() => {
    const q = text.trim();
    if (!enabled || q === '') return undefined;
    let vivo = true;
    readWindow<C>('customers', { search: q, order: 'at', limit: CLIENT_MATCH_LIMIT }).then(
      (page) => {
        if (vivo) setAchados({ text, rows: page.rows.filter(isResumo), total: page.total });
      },
      (err: unknown) => {
        logger.error(LOG_FALHA_BUSCA, err);
        if (vivo) setAchados({ text, rows: [], total: 0 });
      },
    );
    return () => {
      vivo = false;
    };
  }, [enabled, text]);
  useEffect(() => {
    if (!enabled || value === '') {
      setEscolhido(null);
      return undefined;
    }
    let vivo = true;
    readRecord<C>('customers', value).then(
      (c) => {
        if (vivo) setEscolhido(c && isResumo(c) ? c : null);
      },
      () => undefined,
    );
    return () => {
      vivo = false;
    };
  }, [enabled, value]);
  return { achados, escolhido };
}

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

interface ClientAutocompleteProps<C extends ClienteResumo = ClienteResumo> {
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
  const windowed = clientes === undefined;
  const list = useMemo(() => clientes ?? [], [clientes]);
  const [text, setText] = useState('');
  const indice = useClientesDoIndice<C>(windowed, text, value);
  const chosen = windowed ? (indice.escolhido?.id === value ? indice.escolhido : undefined) : list.find((c) => c.id === value);
  const chosenName = chosen?.nome ?? '';
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => setText(chosenName), [value, chosenName]);

  const listMatches = useMemo(() => (windowed ? [] : matchClientes(list, text)), [windowed, list, text]);
  // In the index's mode an answer counts only for the text it was asked for.
  const answered = !windowed || indice.achados.text === text;
  const matches = windowed ? (answered ? indice.achados.rows : []) : listMatches;
  const more = windowed ? answered && indice.achados.total > matches.length : list.length > matches.length;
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
  const noMatch = typed !== '' && answered && matches.length === 0;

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
          ) : more ? (
            <div className="autocomplete-footer">{CLIENT_AUTOCOMPLETE_TEXTS.more}</div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export default ClientAutocomplete;
