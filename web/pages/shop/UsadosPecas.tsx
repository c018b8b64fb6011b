// The form and page pieces the used-device purchase and sale pages share:
// the person fields (seller or buyer), the device fields, the payment
// method, the receipt-size buttons and the summary cards.
//
// Easy to get wrong: the field's text must stay the label's first child
// (the end-to-end page objects find fields by it).
import type { ReactNode } from 'react';
import { FORMAS_PAGAMENTO_USADO, rotuloTamanho, TAMANHOS_RECIBO, type AparelhoCampos, type PessoaCampos, type TamanhoRecibo } from './usados-shared';

const PESSOA_ROTULOS: ReadonlyArray<readonly [keyof PessoaCampos, string]> = [
  ['nome', 'Nome *'],
  ['telefone', 'Telefone'],
  ['cpfCnpj', 'CPF/CNPJ'],
  ['endereco', 'Endereço'],
];

interface PessoaFieldsProps {
  value: PessoaCampos;
  onChange: (key: keyof PessoaCampos, value: string) => void;
  disabled?: boolean;
  nomePlaceholder?: string;
}

export function PessoaFields({ value, onChange, disabled, nomePlaceholder }: PessoaFieldsProps) {
  return (
    <div className="usados-form">
      {PESSOA_ROTULOS.map(([k, label]) => (
        <label key={k} className="usados-label">
          {label}
          <input
            className="usados-input"
            placeholder={k === 'nome' ? nomePlaceholder : undefined}
            disabled={disabled}
            value={value[k]}
            onChange={(e) => onChange(k, e.target.value)}
          />
        </label>
      ))}
    </div>
  );
}

interface AparelhoFieldsProps {
  value: AparelhoCampos;
  onChange: (key: keyof AparelhoCampos, value: string) => void;
  disabled?: boolean;
  tituloLabel: string;
  tituloPlaceholder: string;
  descricaoLabel: string;
  descricaoPlaceholder: string;
  /** Shows the colour field (a one-off sale names model and colour). */
  comCor?: boolean;
  /** Fields after the device's own (the purchase's price and payment). */
  children?: ReactNode;
}

export function AparelhoFields({
  value,
  onChange,
  disabled,
  tituloLabel,
  tituloPlaceholder,
  descricaoLabel,
  descricaoPlaceholder,
  comCor,
  children,
}: AparelhoFieldsProps) {
  return (
    <div className="usados-form">
      <label className="usados-label">
        {tituloLabel}
        <input
          className="usados-input"
          placeholder={tituloPlaceholder}
          disabled={disabled}
          value={value.titulo}
          onChange={(e) => onChange('titulo', e.target.value)}
        />
      </label>
      {comCor ? (
        <label className="usados-label">
          Cor
          <input
            className="usados-input"
            placeholder="Ex: Branco"
            disabled={disabled}
            value={value.cor ?? ''}
            onChange={(e) => onChange('cor', e.target.value)}
          />
        </label>
      ) : null}
      <label className="usados-label">
        IMEI
        <input
          className="usados-input"
          placeholder="Opcional"
          disabled={disabled}
          value={value.imei}
          onChange={(e) => onChange('imei', e.target.value)}
        />
      </label>
      <label className="usados-label">
        {descricaoLabel}
        <textarea
          className="usados-textarea"
          rows={4}
          placeholder={descricaoPlaceholder}
          disabled={disabled}
          value={value.descricao}
          onChange={(e) => onChange('descricao', e.target.value)}
        />
      </label>
      {children}
    </div>
  );
}

export function FormaPagamentoSelect({ value, onChange, disabled }: { value: string; onChange: (v: string) => void; disabled?: boolean }) {
  return (
    <label className="usados-label">
      Forma de pagamento *
      <select className="usados-input" disabled={disabled} value={value} onChange={(e) => onChange(e.target.value)}>
        {FORMAS_PAGAMENTO_USADO.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
    </label>
  );
}

interface ReciboButtonsProps {
  onPrint: (size: TamanhoRecibo) => void;
  /** The button's text for a size ("Imprimir 80mm", "🖨️ 80mm"). */
  label: (size: string) => string;
  title?: (size: string) => string;
  disabled?: boolean;
  className?: string;
}

export function ReciboButtons({ onPrint, label, title, disabled, className = 'btn-secondary' }: ReciboButtonsProps) {
  return (
    <>
      {TAMANHOS_RECIBO.map((size) => (
        <button key={size} type="button" className={className} disabled={disabled} title={title?.(rotuloTamanho(size))} onClick={() => onPrint(size)}>
          {label(rotuloTamanho(size))}
        </button>
      ))}
    </>
  );
}

/** Label, figure and helper line of each card, in order. */
export function UsadosResumo({ cards }: { cards: ReadonlyArray<readonly [string, ReactNode, string]> }) {
  return (
    <div className="usados-summary-grid">
      {cards.map(([label, value, helper]) => (
        <div key={label} className="usados-summary-card">
          <span className="usados-summary-label">{label}</span>
          <strong className="usados-summary-value">{value}</strong>
          <span className="usados-summary-helper">{helper}</span>
        </div>
      ))}
    </div>
  );
}
