// The sale's terms in the form: payment method and instalments, warranty
// months and terms (each may be pinned as the store's default), discount.
import { iconeFormaPagamento } from '../../ledger/taxas';
import type { DescontoTipo, FormaPagamentoVenda } from '../../sales/types';
import { FORMAS_FORMULARIO, mesesGarantia, parcelasAoMudarForma, type FormularioVenda, type GarantiaPrefs } from './vendas-model';

const VENDA_CONDICOES_TEXTS = {
  pagamento: 'Pagamento',
  forma: 'Forma de Pagamento',
  parcelas: 'Parcelas',
  garantiaTitulo: 'Garantia e termos',
  garantiaMeses: 'Garantia (meses)',
  garantiaMesesDica: 'Aparece no comprovante da venda.',
  fixarMeses: 'Fixar garantia padrão',
  desfixarMeses: 'Desfixar garantia padrão',
  fixar: 'Fixar',
  desfixar: 'Desfixar',
  padraoMeses: (n: number) => `Padrão: ${n} mês(es)`,
  termos: 'Termos de garantia',
  termosDica: 'Sai impresso no comprovante. Use para regras de garantia e troca.',
  termosPlaceholder: 'Ex: Garantia cobre defeitos de fabricação. Não cobre quedas, líquido ou mau uso.',
  fixarTermos: 'Fixar termos de garantia como padrão',
  desfixarTermos: 'Desfixar termos de garantia',
  padraoFixo: 'Padrão fixo',
  desconto: 'Desconto',
  descontoTipo: 'Tipo de desconto',
  descontoPercentual: 'Valor do Desconto (%)',
  descontoValor: 'Valor do Desconto (R$)',
} as const;

const T = VENDA_CONDICOES_TEXTS;
const MESES = Array.from({ length: 13 }, (_, n) => n);
const rotuloMeses = (n: number) => (n === 0 ? 'Sem garantia' : n === 1 ? '1 mês' : `${n} meses`);
const PARCELAS = Array.from({ length: 12 }, (_, i) => i + 1);
const TIPOS_DESCONTO: ReadonlyArray<[DescontoTipo, string]> = [
  ['valor', 'R$'],
  ['percentual', '%'],
];

interface VendaCondicoesProps {
  form: FormularioVenda;
  mudar: (patch: Partial<FormularioVenda>) => void;
  prefs: GarantiaPrefs;
  onAlternarMesesFixos: () => void;
  onAlternarTermosFixos: () => void;
}

export function VendaCondicoes({ form, mudar, prefs, onAlternarMesesFixos, onAlternarTermosFixos }: VendaCondicoesProps) {
  const percentual = form.descontoTipo === 'percentual';
  return (
    <>
      <section className="venda-pagamento">
        <h4>{T.pagamento}</h4>
        <label>
          {T.forma}
          <select
            className="form-input"
            required
            value={form.formaPagamento}
            onChange={(e) => {
              const forma = e.target.value as FormaPagamentoVenda;
              mudar({ formaPagamento: forma, parcelas: parcelasAoMudarForma(forma, form.parcelas) });
            }}
          >
            {FORMAS_FORMULARIO.map(([valor, rotulo]) => (
              <option key={valor} value={valor}>
                {`${iconeFormaPagamento(valor)} ${rotulo}`}
              </option>
            ))}
          </select>
        </label>
        {form.formaPagamento === 'credito' && (
          <label>
            {T.parcelas}
            <select className="form-input" required value={form.parcelas} onChange={(e) => mudar({ parcelas: Number(e.target.value) || 1 })}>
              {PARCELAS.map((n) => (
                <option key={n} value={n}>{`${n}x`}</option>
              ))}
            </select>
          </label>
        )}
      </section>

      <section className="venda-garantia">
        <h4>{T.garantiaTitulo}</h4>
        <label>
          {T.garantiaMeses}
          <small className="field-hint">{T.garantiaMesesDica}</small>
          <div className="venda-garantia-row">
            <select
              className="form-input"
              disabled={prefs.pinned}
              value={form.warranty_months}
              onChange={(e) => mudar({ warranty_months: mesesGarantia(e.target.value) })}
            >
              {MESES.map((n) => (
                <option key={n} value={n}>
                  {rotuloMeses(n)}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="btn-secondary btn-sm"
              title={prefs.pinned ? T.desfixarMeses : T.fixarMeses}
              onClick={onAlternarMesesFixos}
            >
              {prefs.pinned ? T.desfixar : T.fixar}
            </button>
          </div>
          {prefs.pinned && <small className="venda-garantia-padrao">{T.padraoMeses(prefs.months)}</small>}
        </label>
        <label>
          {T.termos}
          <small className="field-hint">{T.termosDica}</small>
          <textarea
            className="form-textarea"
            rows={4}
            placeholder={T.termosPlaceholder}
            value={form.warranty_terms}
            onChange={(e) => mudar({ warranty_terms: e.target.value })}
          />
          <div className="venda-garantia-row">
            <button
              type="button"
              className="btn-secondary btn-sm"
              title={prefs.termsPinned ? T.desfixarTermos : T.fixarTermos}
              onClick={onAlternarTermosFixos}
            >
              {prefs.termsPinned ? T.desfixar : T.fixar}
            </button>
            {prefs.termsPinned && <small className="venda-garantia-padrao">{T.padraoFixo}</small>}
          </div>
        </label>
      </section>

      <section className="venda-desconto">
        <h4>{T.desconto}</h4>
        <div className="venda-desconto-tipo" role="group" aria-label={T.descontoTipo}>
          {TIPOS_DESCONTO.map(([tipo, rotulo]) => (
            <button
              key={tipo}
              type="button"
              className={form.descontoTipo === tipo ? 'btn-toggle active' : 'btn-toggle'}
              aria-pressed={form.descontoTipo === tipo}
              onClick={() => {
                if (form.descontoTipo !== tipo) mudar({ descontoTipo: tipo, desconto: '' });
              }}
            >
              {rotulo}
            </button>
          ))}
        </div>
        <label>
          {percentual ? T.descontoPercentual : T.descontoValor}
          <input
            className="form-input"
            type="number"
            min={0}
            max={percentual ? 100 : undefined}
            step={percentual ? 0.1 : 0.01}
            placeholder={percentual ? '0.00' : '0,00'}
            value={form.desconto}
            onChange={(e) => mudar({ desconto: e.target.value })}
          />
        </label>
      </section>
    </>
  );
}
