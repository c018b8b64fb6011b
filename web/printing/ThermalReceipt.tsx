// One thermal receipt of the print route, built from the document's thermal
// model and sized by the thermal print settings.
import type { CSSProperties } from 'react';
import { formatBrl } from './html-text';
import type { ThermalPrintSettings } from './print-settings';
import { DENSITY_VARIABLES, densityOf, parsePatternPoints, patternNumberGrid } from './thermal-receipt';
import type { ThermalReceiptModel } from './types';

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function Row({ label, value, grand }: { label: string; value: string; grand?: boolean }) {
  return (
    <div className={`thermal-receipt__summary-row${grand ? ' thermal-receipt__summary-row--grand' : ''}`}>
      <span className="thermal-receipt__summary-label">{label}</span>
      <span className="thermal-receipt__summary-value">{value}</span>
    </div>
  );
}

function Meta({ label, value }: { label: string; value?: string }) {
  if (!value) return null;
  return (
    <div className="thermal-receipt__meta-line">
      <span className="thermal-receipt__section-label">{label}</span>
      <span className="thermal-receipt__meta-value">{value}</span>
    </div>
  );
}

export function ThermalReceipt({ model, settings }: { model: ThermalReceiptModel; settings: ThermalPrintSettings }) {
  const company = model.company ?? { nome: '' };
  const vars: Record<string, string> = {
    '--paper-width-mm': settings.paperWidth === '80' ? '80mm' : '58mm',
    '--useful-width-mm': `${settings.usefulWidthMm}mm`,
    '--inner-margin-mm': `${settings.innerMarginMm}mm`,
    '--font-size-px': `${settings.fontSizePx}px`,
    '--line-height': String(settings.lineHeight),
    ...DENSITY_VARIABLES[densityOf(settings.printDensity)],
  };
  const address = [company.endereco, company.cidade, company.estado].filter((p) => p && String(p).trim()).join(', ');
  const points = parsePatternPoints(model.checklistPattern);
  const showSecurity = model.type === 'service-order-checklist' && (!!model.checklistPassword || points.length > 0);
  return (
    <div className="thermal-receipt" style={vars as CSSProperties}>
      <div className="thermal-receipt__inner">
        <header className="thermal-receipt__header thermal-receipt__brand">
          {settings.showLogo && company.logo_url ? (
            <img className="thermal-receipt__logo" src={company.logo_url} alt={company.nome} loading="eager" decoding="sync" />
          ) : null}
          <div className="thermal-receipt__store-name">{company.nome}</div>
          {company.cnpj ? <div className="thermal-receipt__company-line">CNPJ: {company.cnpj}</div> : null}
          {company.telefone ? <div className="thermal-receipt__company-line">Tel: {company.telefone}</div> : null}
          {address ? <div className="thermal-receipt__company-line">{address}</div> : null}
        </header>
        <section className="thermal-receipt__meta">
          <div className="thermal-receipt__title">{model.title}</div>
          <div className="thermal-receipt__doc-number">{model.documentNumber}</div>
          <div className="thermal-receipt__meta-line">
            <span className="thermal-receipt__section-label">Data</span>
            <span className="thermal-receipt__meta-value">{model.dateLabel}</span>
          </div>
          <Meta label="Cliente" value={model.customerName} />
          <Meta label="Contato" value={model.customerPhone} />
          <Meta label="Endereco" value={model.customerAddress} />
        </section>
        <section className="thermal-receipt__items">
          {(model.items ?? []).map((item, index) => (
            <article className="thermal-receipt__item" key={index}>
              <div className="thermal-receipt__item-name">{item.label}</div>
              <div className="thermal-receipt__item-line">
                <span>
                  {item.quantity ? `${item.quantity}x` : ''}
                  {isNumber(item.unitPrice) ? ` ${formatBrl(item.unitPrice)}` : ''}
                </span>
                <strong>{formatBrl(item.total ?? 0)}</strong>
              </div>
              {item.note ? <div className="thermal-receipt__item-note">{item.note}</div> : null}
            </article>
          ))}
        </section>
        <section className="thermal-receipt__totals">
          {isNumber(model.subtotal) ? <Row label="Subtotal" value={formatBrl(model.subtotal)} /> : null}
          {isNumber(model.discount) && model.discount > 0 ? <Row label="Desconto" value={`- ${formatBrl(model.discount)}`} /> : null}
          {model.paymentLabel ? <Row label="Pagamento" value={model.paymentLabel} /> : null}
          {model.installmentsLabel ? <Row label="Parcelas" value={model.installmentsLabel} /> : null}
          <Row label="Total" value={formatBrl(model.total ?? 0)} grand />
        </section>
        {showSecurity ? (
          <section className="thermal-receipt__notes thermal-receipt__notes--checklist">
            <div className="thermal-receipt__section-label">Seguranca do aparelho</div>
            {model.checklistPassword ? <div className="thermal-receipt__note">Senha: {model.checklistPassword}</div> : null}
            {points.length ? (
              <div className="thermal-pattern" aria-label="Padrao de 9 pontos">
                <div className="thermal-pattern__label">Padrao 9 pontos</div>
                <pre className="thermal-pattern__numbers">{patternNumberGrid(points)}</pre>
              </div>
            ) : null}
          </section>
        ) : null}
        {model.notes?.length ? (
          <section className="thermal-receipt__notes">
            <div className="thermal-receipt__section-label">Observacoes</div>
            {model.notes.map((note, i) => (
              <div className="thermal-receipt__note" key={i}>
                {note}
              </div>
            ))}
          </section>
        ) : null}
        <footer className="thermal-receipt__footer">
          <div className="thermal-receipt__footer-message">{model.footerMessage}</div>
          {settings.showFooterCut ? <div className="thermal-receipt__cut">corte aqui</div> : null}
        </footer>
      </div>
    </div>
  );
}
