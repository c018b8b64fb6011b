// The sale form's lines: a catalogue picker or a hand-entered name, the
// quantity, the unit price, the subtotal and the hand-entered details.
//
// Easy to get wrong:
// - a scanner types straight after "+ Item": the new line's field takes the
//   focus as it appears, or the code lands on the button and its Enter adds
//   a second, empty line;
// - the quantity field shows what is typed, an empty field included; the
//   line counts it as 1 meanwhile and the field reads it back on leaving.
import { useState } from 'react';
import { Guard } from '../../access/Guard';
import { ProductAutocomplete } from '../../sales/ProductAutocomplete';
import { formatMoney } from '../../format';
import { escolherProduto, lerPreco, lerQuantidade, recalcularLinha, type LinhaVenda } from './vendas-model';

const VENDA_ITENS_TEXTS = {
  titulo: 'Itens da Venda',
  adicionar: '+ Item',
  adicionarTitulo: 'Adicionar produto do cadastro',
  manual: 'Manual',
  manualTitulo: 'Adicionar item avulso (sem cadastro)',
  semPermissao: 'Sem permissão',
  vazio: 'Nenhum item adicionado',
  manualPlaceholder: 'Ex: iPhone 13 - Branco',
  manualCampoTitulo: 'Item manual (não desconta estoque)',
  manualRotulo: 'Item manual',
  buscarProduto: 'Buscar produto por nome, código, categoria...',
  quantidade: 'Quantidade',
  preco: 'Preço unitário',
  remover: 'Remover item',
  mostrarDetalhes: 'Detalhes (modelo/cor/IMEI)',
  ocultarDetalhes: 'Ocultar detalhes',
} as const;

const T = VENDA_ITENS_TEXTS;

const DETALHES_MANUAIS = [
  ['manual_modelo', 'Modelo', 'Ex: iPhone 13'],
  ['manual_cor', 'Cor', 'Ex: Branco'],
  ['manual_imei', 'IMEI', 'Opcional'],
  ['manual_descricao', 'Descrição', 'Opcional (detalhes extras para imprimir no comprovante)'],
] as const;

// The quantity as typed: the field keeps an empty or partial entry while it
// has the focus (clearing "1" then typing "2" must give 2, not 12) and shows
// the line's number again when it loses it or when the line changes elsewhere.
function QuantidadeInput({ quantidade, onChange }: { quantidade: number; onChange: (n: number) => void }) {
  const [digitado, setDigitado] = useState<string | null>(null);
  const mostrado = digitado !== null && lerQuantidade(digitado) === quantidade ? digitado : String(quantidade);
  return (
    <input
      className="form-input venda-linha-qtd"
      type="number"
      min={1}
      step={1}
      aria-label={T.quantidade}
      value={mostrado}
      onChange={(e) => {
        setDigitado(e.target.value);
        onChange(lerQuantidade(e.target.value));
      }}
      onBlur={() => setDigitado(null)}
    />
  );
}

// The unit price with two decimals, as the subtotal beside it shows it
// ("89,90", never "89,9"), except while it is being typed: then the field
// keeps the entry as it stands ("89," on the way to "89,5").
function PrecoInput({ preco, onChange }: { preco: number; onChange: (n: number) => void }) {
  const [digitado, setDigitado] = useState<string | null>(null);
  const mostrado = digitado !== null && lerPreco(digitado) === preco ? digitado : Number.isFinite(preco) ? preco.toFixed(2) : '';
  return (
    <input
      className="form-input venda-linha-preco"
      type="number"
      min={0}
      step={0.01}
      aria-label={T.preco}
      value={mostrado}
      onChange={(e) => {
        setDigitado(e.target.value);
        onChange(lerPreco(e.target.value));
      }}
      onBlur={() => setDigitado(null)}
    />
  );
}

interface VendaItensProps {
  linhas: readonly LinhaVenda[];
  podeCriar: boolean;
  /** The line whose first field takes the focus as it appears. */
  focoKey: string | null;
  onAdicionarItem: () => void;
  onAdicionarManual: () => void;
  onMudarLinha: (key: string, change: (l: LinhaVenda) => LinhaVenda) => void;
  onRemoverLinha: (key: string) => void;
}

export function VendaItens({ linhas, podeCriar, focoKey, onAdicionarItem, onAdicionarManual, onMudarLinha, onRemoverLinha }: VendaItensProps) {
  const [detalhes, setDetalhes] = useState<Record<string, boolean>>({});
  return (
    <section className="venda-itens">
      <div className="venda-section-title">
        <h4>{T.titulo}</h4>
        <div className="venda-itens-actions">
          <Guard allowed={podeCriar} mode="disable" reason={T.semPermissao}>
            <button type="button" className="btn-secondary btn-sm" title={T.adicionarTitulo} onClick={onAdicionarItem}>
              {T.adicionar}
            </button>
            <button type="button" className="btn-secondary btn-sm" title={T.manualTitulo} onClick={onAdicionarManual}>
              {T.manual}
            </button>
          </Guard>
        </div>
      </div>
      {linhas.length === 0 ? (
        <p className="venda-itens-empty">{T.vazio}</p>
      ) : (
        linhas.map((l, index) => (
          <div key={l.key} className={l.isManual ? 'venda-linha manual' : 'venda-linha'} data-linha={index}>
            <div className="venda-linha-main">
              {l.isManual ? (
                <input
                  className="form-input"
                  placeholder={T.manualPlaceholder}
                  title={T.manualCampoTitulo}
                  aria-label={T.manualRotulo}
                  value={l.produtoNome}
                  autoFocus={l.key === focoKey}
                  onChange={(e) => onMudarLinha(l.key, (x) => ({ ...x, produtoNome: e.target.value }))}
                />
              ) : (
                <ProductAutocomplete
                  value={l.produtoId ?? ''}
                  onChange={(p) => onMudarLinha(l.key, (x) => escolherProduto(x, p))}
                  placeholder={T.buscarProduto}
                  autoFocus={l.key === focoKey}
                />
              )}
              <QuantidadeInput
                quantidade={l.quantidade}
                onChange={(quantidade) => onMudarLinha(l.key, (x) => recalcularLinha({ ...x, quantidade }))}
              />
              <PrecoInput
                preco={l.precoUnitario}
                onChange={(precoUnitario) => onMudarLinha(l.key, (x) => recalcularLinha({ ...x, precoUnitario }))}
              />
              <span className="venda-linha-subtotal">{formatMoney(l.subtotal)}</span>
              <Guard allowed={podeCriar} reason={T.semPermissao}>
                <button type="button" className="btn-icon" aria-label={T.remover} onClick={() => onRemoverLinha(l.key)}>
                  ×
                </button>
              </Guard>
            </div>
            {l.isManual && (
              <div className="venda-linha-detalhes">
                <button type="button" className="btn-link" onClick={() => setDetalhes((d) => ({ ...d, [l.key]: !d[l.key] }))}>
                  {detalhes[l.key] ? T.ocultarDetalhes : T.mostrarDetalhes}
                </button>
                {detalhes[l.key] && (
                  <div className="venda-linha-detalhes-grid">
                    {DETALHES_MANUAIS.map(([campo, rotulo, ph]) => (
                      <label key={campo}>
                        {rotulo}
                        <input
                          className="form-input"
                          placeholder={ph}
                          value={typeof l[campo] === 'string' ? (l[campo] as string) : ''}
                          onChange={(e) => onMudarLinha(l.key, (x) => ({ ...x, [campo]: e.target.value }))}
                        />
                      </label>
                    ))}
                  </div>
                )}
              </div>
            )}
          </div>
        ))
      )}
    </section>
  );
}
