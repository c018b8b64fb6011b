// The sale form's cards: the item (from stock through the search-select, or
// one-off typed in), the buyer (picked, or typed in as a new person) and the
// sale terms (price, payment method, notes).
import { useMemo } from 'react';
import { formatMoney } from '../../format';
import type { Pessoa, Usado } from '../../shop/types';
import { SearchSelect, type SearchSelectOption } from '../../ui/SearchSelect';
import { AparelhoFields, FormaPagamentoSelect, PessoaFields } from './UsadosPecas';
import { text } from './usados-shared';
import type { useVendaForm } from './useVendaUsados';
import { AVULSO_OPTION } from './venda-usados-model';

type VendaForm = ReturnType<typeof useVendaForm>;

export function VendaItemCard({
  form,
  estoque,
  selecionado,
  loaded,
}: {
  form: VendaForm;
  estoque: Usado[];
  selecionado: Usado | undefined;
  loaded: boolean;
}) {
  const { modo, avulso } = form;
  const options = useMemo<SearchSelectOption[]>(
    () => [
      { value: AVULSO_OPTION, label: 'Celular avulso', meta: 'Digitar manualmente modelo, cor e IMEI', badge: 'Manual' },
      ...estoque.map((u) => ({
        value: u.id,
        label: u.titulo,
        meta: [u.imei ? `IMEI: ${u.imei}` : '', text(u.descricao), `Compra: ${formatMoney(u.valorCompra)}`].filter(Boolean).join(' · '),
        badge: formatMoney(u.valorCompra),
      })),
    ],
    [estoque],
  );
  return (
    <section className="usados-card">
      <h2>📦 Item</h2>
      <div className="usados-toggle">
        <button
          type="button"
          className={modo === 'estoque' ? 'btn-primary' : 'btn-secondary'}
          onClick={() => form.setModo(estoque.length === 0 && loaded ? 'avulso' : 'estoque')}
        >
          📦 Estoque
        </button>
        <button type="button" className={modo === 'avulso' ? 'btn-primary' : 'btn-secondary'} onClick={() => form.setModo('avulso')}>
          ＋ Avulso
        </button>
      </div>
      {modo === 'estoque' ? (
        <>
          <label className="usados-label">Selecionar</label>
          <SearchSelect
            className="usados-search-select"
            options={options}
            value={form.usadoId}
            placeholder="Buscar aparelho por modelo, IMEI ou valor..."
            emptyLabel="Nenhum aparelho encontrado em estoque."
            onChange={(value) => {
              if (value === AVULSO_OPTION) {
                form.setUsadoId('');
                form.setModo('avulso');
              } else form.setUsadoId(value);
            }}
          />
          {selecionado ? (
            <div className="usados-info">
              <strong>{selecionado.titulo}</strong>
              {selecionado.imei ? <span className="muted">{`IMEI: ${selecionado.imei}`}</span> : null}
              {selecionado.descricao ? <span className="muted">{selecionado.descricao}</span> : null}
            </div>
          ) : null}
        </>
      ) : (
        <>
          <AparelhoFields
            value={avulso}
            onChange={form.setAvulsoCampo}
            comCor
            tituloLabel="Modelo/Título *"
            tituloPlaceholder="Ex: iPhone 13"
            descricaoLabel="Descrição (opcional)"
            descricaoPlaceholder="Ex: Acompanha carregador. Sem marcas."
          />
          {avulso.titulo || avulso.cor || avulso.imei ? (
            <div className="usados-info">
              <strong>{[avulso.titulo.trim(), avulso.cor.trim()].filter(Boolean).join(' - ')}</strong>
              {avulso.imei.trim() ? <span className="muted">{`IMEI: ${avulso.imei.trim()}`}</span> : null}
            </div>
          ) : null}
        </>
      )}
    </section>
  );
}

export function CompradorCard({ form, pessoas }: { form: VendaForm; pessoas: Pessoa[] }) {
  // People are sorted once per load, not per keystroke.
  const options = useMemo<SearchSelectOption[]>(
    () => [
      { value: '', label: 'Novo comprador', meta: 'Cadastrar dados abaixo', badge: 'Novo' },
      ...[...pessoas]
        .sort((a, b) => a.nome.localeCompare(b.nome))
        .map((p) => ({ value: p.id, label: p.nome, meta: [text(p.telefone), text(p.cpfCnpj), text(p.endereco)].filter(Boolean).join(' · ') })),
    ],
    [pessoas],
  );
  return (
    <section className="usados-card">
      <h2>👤 Comprador</h2>
      <label className="usados-label">Selecionar existente (opcional)</label>
      <SearchSelect
        className="usados-search-select"
        options={options}
        value={form.compradorId}
        placeholder="Buscar comprador por nome, telefone ou CPF..."
        emptyLabel="Nenhum comprador encontrado."
        onChange={(value) => form.setCompradorId(value)}
      />
      {!form.compradorId ? <PessoaFields value={form.novo} onChange={form.setNovoCampo} /> : null}
    </section>
  );
}

export function VendaTermosCard({ form }: { form: VendaForm }) {
  return (
    <section className="usados-card">
      <h2>💰 Venda</h2>
      <div className="usados-form">
        <label className="usados-label">
          Valor de venda (R$) *
          <input className="usados-input" type="number" min={0} step="0.01" value={form.preco} onChange={(e) => form.setPreco(e.target.value)} />
        </label>
        <FormaPagamentoSelect value={form.forma} onChange={form.setForma} />
        <label className="usados-label">
          Observações
          <textarea className="usados-textarea" rows={4} value={form.obs} onChange={(e) => form.setObs(e.target.value)} />
        </label>
      </div>
    </section>
  );
}
