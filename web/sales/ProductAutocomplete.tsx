// The product picker of the sale form: each keystroke asks the host's index
// for the active products the text finds (name, brand, model, bar code and
// category by their beginning, description words whole; accents and case
// aside), at most 8, newest answer wins; it takes a scanner's code followed
// by Enter. The catalogue is never held here.
//
// Easy to get wrong: Enter picks the highlighted option or else the first
// (a scanner types the whole code and presses Enter at once); an Enter that
// arrives before the answer for the text typed is kept and answered once it
// arrives, so a fast scan is not lost nor given an older text's product; a
// product with no stock can still be chosen, the sale service refuses short
// stock; an inactive product is never offered.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Produto } from './types';
import { formatMoney } from '../format';
import { lerProduto, sugerirProdutosVenda } from './janela-produtos';
import { logger } from '../diagnostics';
import { errorText } from '../platform';

export const PRODUCT_PICKER_TEXTS = {
  semResultado: 'Nenhum produto encontrado. Use “Item Manual” para venda avulsa.',
  filtrar: 'Digite nome, marca, modelo, código ou categoria para filtrar',
  abrir: 'Abrir produtos',
  semMarca: 'Sem marca/modelo',
  semCodigo: 'Sem código',
  selecionado: 'Selecionado',
  semEstoque: 'Sem estoque',
  carregando: 'Carregando produtos...',
  logFalha: '[ProductAutocomplete] Falha ao buscar produtos:',
} as const;

const s = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The answer for one text typed. */
interface Sugestoes {
  texto: string;
  produtos: Produto[];
  total: number;
}

function marcaModelo(p: Produto): string {
  const t = [s(p.marca), s(p.modelo)].filter(Boolean).join(' ');
  return t || PRODUCT_PICKER_TEXTS.semMarca;
}

interface ProductAutocompleteProps {
  value: string;
  onChange: (produto: Produto) => void;
  disabled?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
}

export function ProductAutocomplete({ value, onChange, disabled = false, placeholder, autoFocus = false }: ProductAutocompleteProps) {
  const [chosen, setChosen] = useState<Produto | null>(null);
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [sugestoes, setSugestoes] = useState<Sugestoes | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const enterPendente = useRef(false);
  // The seller moved the highlight over the options shown since the last
  // keystroke: Enter takes that one, even before the newest answer.
  const navegou = useRef(false);
  const pedido = useRef(0);

  // The chosen product as stored, read by id when the form hands one in.
  useEffect(() => {
    if (!value) {
      setChosen(null);
      setText('');
      return undefined;
    }
    if (chosen?.id === value) return undefined;
    let vivo = true;
    lerProduto(value).then(
      (p) => {
        if (!vivo) return;
        setChosen(p);
        setText(p?.nome ?? '');
      },
      (err: unknown) => logger.error(PRODUCT_PICKER_TEXTS.logFalha, errorText(err)),
    );
    return () => {
      vivo = false;
    };
    // only a new id is read; the product picked here is already known
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);

  // Each text typed while the list is open asks the index; the newest wins.
  useEffect(() => {
    if (!open || disabled) return;
    const n = ++pedido.current;
    const texto = text;
    sugerirProdutosVenda(texto).then(
      (r) => {
        if (n === pedido.current) setSugestoes({ texto, produtos: r.produtos, total: r.total });
      },
      (err: unknown) => {
        logger.error(PRODUCT_PICKER_TEXTS.logFalha, errorText(err));
        if (n === pedido.current) setSugestoes({ texto, produtos: [], total: 0 });
      },
    );
  }, [open, disabled, text]);

  const atual = sugestoes !== null && sugestoes.texto === text;
  const options = sugestoes?.produtos ?? [];
  const carregando = !atual;

  const close = useCallback(() => {
    setOpen(false);
    setText(chosen?.nome ?? '');
  }, [chosen]);

  useEffect(() => {
    if (!open) return undefined;
    const onDown = (e: Event) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) close();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('touchstart', onDown);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('touchstart', onDown);
    };
  }, [open, close]);

  const pick = useCallback(
    (p: Produto) => {
      setChosen(p);
      onChange(p);
      setText(p.nome);
      setOpen(false);
    },
    [onChange],
  );

  // An Enter typed before its text's answer: answered by that answer.
  useEffect(() => {
    if (!atual || !enterPendente.current) return;
    enterPendente.current = false;
    const p = sugestoes?.produtos[0];
    if (p) pick(p);
  }, [atual, sugestoes, pick]);

  return (
    <div ref={rootRef} className="product-autocomplete">
      <div className="product-autocomplete-input">
        <input
          type="text"
          className="form-input"
          role="combobox"
          aria-expanded={open}
          aria-autocomplete="list"
          value={text}
          placeholder={placeholder}
          disabled={disabled}
          autoFocus={autoFocus}
          data-modal-autofocus={autoFocus ? 'true' : undefined}
          onFocus={() => setOpen(true)}
          onChange={(e) => {
            setText(e.target.value);
            setHighlight(0);
            navegou.current = false;
            setOpen(true);
          }}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') {
              e.preventDefault();
              if (!open) setOpen(true);
              else setHighlight((h) => Math.min(h + 1, Math.max(0, options.length - 1)));
              navegou.current = open;
            } else if (e.key === 'ArrowUp') {
              e.preventDefault();
              setHighlight((h) => Math.max(0, h - 1));
              navegou.current = open;
            } else if (e.key === 'Enter') {
              // Ctrl+Enter belongs to the dialog (it finishes the sale).
              if (e.ctrlKey || e.metaKey) return;
              e.preventDefault();
              if (carregando && !navegou.current) {
                enterPendente.current = text.trim() !== '';
                if (!open) setOpen(true);
                return;
              }
              const p = options[highlight] ?? options[0];
              if (open && p) pick(p);
            } else if (e.key === 'Escape') {
              if (open) {
                e.stopPropagation();
                e.nativeEvent.stopImmediatePropagation?.();
              }
              close();
            }
          }}
        />
        <button
          type="button"
          className="product-autocomplete-caret"
          aria-label={PRODUCT_PICKER_TEXTS.abrir}
          title={PRODUCT_PICKER_TEXTS.abrir}
          disabled={disabled}
          onClick={() => (open ? close() : setOpen(true))}
        >
          ▾
        </button>
      </div>
      {open && !disabled ? (
        <div className="autocomplete-dropdown product-autocomplete-dropdown">
          {carregando && options.length === 0 ? (
            <div className="autocomplete-empty">{PRODUCT_PICKER_TEXTS.carregando}</div>
          ) : options.length > 0 ? (
            <ul role="listbox">
              {options.map((p, i) => {
                const estoque = typeof p.estoque === 'number' ? p.estoque : 0;
                const classes = ['autocomplete-option', 'product-option'];
                if (i === highlight) classes.push('highlighted');
                if (estoque <= 0) classes.push('sem-estoque');
                return (
                  <li
                    key={p.id}
                    role="option"
                    aria-selected={i === highlight}
                    className={classes.join(' ')}
                    onMouseDown={(e) => e.preventDefault()}
                    onMouseEnter={() => setHighlight(i)}
                    onClick={() => pick(p)}
                  >
                    <div className="product-option-top">
                      <strong className="option-name">{p.nome}</strong>
                      <span className="product-option-price">{formatMoney(typeof p.preco === 'number' ? p.preco : 0)}</span>
                    </div>
                    <div className="product-option-meta">
                      <span>{marcaModelo(p)}</span>
                      <span>{s(p.codigoBarras) ? `Código: ${p.codigoBarras}` : PRODUCT_PICKER_TEXTS.semCodigo}</span>
                      <span className={estoque <= 0 ? 'product-option-stock empty' : 'product-option-stock'}>
                        {`Estoque: ${estoque}`}
                        {estoque <= 0 ? ` (${PRODUCT_PICKER_TEXTS.semEstoque})` : ''}
                      </span>
                      {s(p.categoria) ? <span className="product-option-category">{p.categoria}</span> : null}
                    </div>
                  </li>
                );
              })}
            </ul>
          ) : (
            <div className="autocomplete-empty">{PRODUCT_PICKER_TEXTS.semResultado}</div>
          )}
          {options.length > 0 && (sugestoes?.total ?? 0) > options.length ? (
            <div className="autocomplete-footer">{PRODUCT_PICKER_TEXTS.filtrar}</div>
          ) : null}
        </div>
      ) : null}
      {chosen ? (
        <div className="product-autocomplete-chosen">
          <span className="product-chosen-badge">{PRODUCT_PICKER_TEXTS.selecionado}</span>
          <strong>{chosen.nome}</strong>
          <span>{marcaModelo(chosen)}</span>
          <span>{`Estoque ${typeof chosen.estoque === 'number' ? chosen.estoque : 0}`}</span>
          <span>{formatMoney(typeof chosen.preco === 'number' ? chosen.preco : 0)}</span>
        </div>
      ) : null}
    </div>
  );
}

export default ProductAutocomplete;
