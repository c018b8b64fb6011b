// The product picker of the sale form: matches the typed text anywhere in a
// product's name, brand, model, bar code, category, description or id, shows
// at most 8 options, and takes a scanner's code followed by Enter.
//
// Easy to get wrong: Enter picks the highlighted option or else the first
// (a scanner types the whole code and presses Enter at once); an Enter that
// arrives while the catalogue is still loading is kept and answered once it
// has loaded, so a scan made in the first second is not lost; a product
// with no stock can still be chosen, the sale service refuses short stock.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Produto } from './types';
import { formatMoney, normalizeSearch } from '../format';

const PRODUCT_PICKER_LIMIT = 8;

export const PRODUCT_PICKER_TEXTS = {
  semResultado: 'Nenhum produto encontrado. Use “Item Manual” para venda avulsa.',
  filtrar: 'Digite nome, marca, modelo, código ou categoria para filtrar',
  abrir: 'Abrir produtos',
  semMarca: 'Sem marca/modelo',
  semCodigo: 'Sem código',
  selecionado: 'Selecionado',
  semEstoque: 'Sem estoque',
  carregando: 'Carregando produtos...',
} as const;

const s = (v: unknown): string => (typeof v === 'string' ? v : '');

interface ProdutoIndexado {
  produto: Produto;
  key: string;
}

// The active products with their lower-case search text, built once per
// product list: every picker of the form shares the page's list, so a
// keystroke is one substring test per product. A reload hands back the same
// cached product objects, so their texts are kept per product too.
const chaves = new WeakMap<Produto, string>();
const indices = new WeakMap<readonly Produto[], ProdutoIndexado[]>();

function chave(p: Produto): string {
  let k = chaves.get(p);
  if (k === undefined) {
    k = normalizeSearch(`${s(p.nome)} ${s(p.marca)} ${s(p.modelo)} ${s(p.codigoBarras)} ${s(p.categoria)} ${s(p.descricao)} ${s(p.id)}`);
    chaves.set(p, k);
  }
  return k;
}

export function indexarProdutosPicker(produtos: readonly Produto[]): ProdutoIndexado[] {
  let index = indices.get(produtos);
  if (!index) {
    index = [];
    for (const p of produtos) if (p.ativo !== false) index.push({ produto: p, key: chave(p) });
    indices.set(produtos, index);
  }
  return index;
}

export function filtrarProdutosPicker(index: readonly ProdutoIndexado[], query: string, limit = PRODUCT_PICKER_LIMIT): Produto[] {
  const q = normalizeSearch(query.trim());
  const out: Produto[] = [];
  for (const i of index) {
    if (q && !i.key.includes(q)) continue;
    out.push(i.produto);
    if (out.length >= limit) break;
  }
  return out;
}

function marcaModelo(p: Produto): string {
  const t = [s(p.marca), s(p.modelo)].filter(Boolean).join(' ');
  return t || PRODUCT_PICKER_TEXTS.semMarca;
}

interface ProductAutocompleteProps {
  produtos: readonly Produto[];
  value: string;
  onChange: (produto: Produto) => void;
  disabled?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
  /** The catalogue has not answered yet: say so instead of "no product found". */
  carregando?: boolean;
}

export function ProductAutocomplete({
  produtos,
  value,
  onChange,
  disabled = false,
  placeholder,
  autoFocus = false,
  carregando = false,
}: ProductAutocompleteProps) {
  const chosen = useMemo(() => (value ? (produtos.find((p) => p.id === value) ?? null) : null), [produtos, value]);
  const [text, setText] = useState(chosen?.nome ?? '');
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const enterPendente = useRef(false);

  useEffect(() => setText(chosen?.nome ?? ''), [chosen]);

  const index = useMemo(() => (open ? indexarProdutosPicker(produtos) : []), [produtos, open]);
  const options = useMemo(() => filtrarProdutosPicker(index, text), [index, text]);
  const ativos = index.length;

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
      onChange(p);
      setText(p.nome);
      setOpen(false);
    },
    [onChange],
  );

  useEffect(() => {
    if (carregando || !enterPendente.current) return;
    enterPendente.current = false;
    const p = filtrarProdutosPicker(indexarProdutosPicker(produtos), text, 1)[0];
    if (p) pick(p);
  }, [carregando, produtos, text, pick]);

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
            setOpen(true);
          }}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') {
              e.preventDefault();
              if (!open) setOpen(true);
              else setHighlight((h) => Math.min(h + 1, Math.max(0, options.length - 1)));
            } else if (e.key === 'ArrowUp') {
              e.preventDefault();
              setHighlight((h) => Math.max(0, h - 1));
            } else if (e.key === 'Enter') {
              // Ctrl+Enter belongs to the dialog (it finishes the sale).
              if (e.ctrlKey || e.metaKey) return;
              e.preventDefault();
              if (carregando) {
                enterPendente.current = text.trim() !== '';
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
          {options.length > 0 && ativos > options.length ? <div className="autocomplete-footer">{PRODUCT_PICKER_TEXTS.filtrar}</div> : null}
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
