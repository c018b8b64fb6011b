// The printing tab: the default printer (its own lazily loaded card), the
// paper width and the thermal finishing.
import { Suspense, lazy } from 'react';
import { ConfigSwitch } from './ConfigSwitch';
import { CONFIG_TEXTS } from './configuracoes-texts';
import type { PaperSize } from './paper-size';
import type { PrintSettings } from './usePrintSettings';

const PrinterSettings = lazy(() => import('../../printing/PrinterSettings'));

export function PrintTab({ print }: { print: PrintSettings }) {
  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.printCard}</h2>
      <div className="config-print-head">
        <strong>{CONFIG_TEXTS.printHeader}</strong>
        <span className="config-badge">{CONFIG_TEXTS.printBadge}</span>
      </div>
      <p className="config-hint">{CONFIG_TEXTS.printHint}</p>
      <h3>{CONFIG_TEXTS.printerTitle}</h3>
      <p className="config-hint">{CONFIG_TEXTS.printerHint}</p>
      <Suspense fallback={<p className="config-hint">{CONFIG_TEXTS.printerLoading}</p>}>
        <PrinterSettings />
      </Suspense>
      <h3>{CONFIG_TEXTS.paperTitle}</h3>
      <p className="config-hint">{CONFIG_TEXTS.paperHint}</p>
      <div className="config-paper">
        {(['80', '58'] as const).map((w) => {
          const size: PaperSize = w === '58' ? '58mm' : '80mm';
          const chosen = print.paper === size;
          return (
            <button
              key={w}
              type="button"
              aria-pressed={chosen}
              className={chosen ? 'config-paper-option chosen' : 'config-paper-option'}
              onClick={() => print.choosePaper(size)}
            >
              <span aria-hidden="true">🧾</span> <strong>{w}</strong>
              <small>{`Bobina térmica ${w}mm`}</small>
              {chosen && <span className="config-check">✓</span>}
            </button>
          );
        })}
      </div>
      <p>
        {CONFIG_TEXTS.paperCurrent}
        <strong>{print.paper}</strong>
      </p>
      <details className="config-finishing" open={print.finishingOpen} onToggle={(e) => print.setFinishingOpen(e.currentTarget.open)}>
        <summary>{CONFIG_TEXTS.finishing}</summary>
        <div className="config-switch-row">
          <div>
            <strong>Impressão silenciosa</strong>
            <small>Envia direto para a impressora configurada, sem abrir diálogo.</small>
          </div>
          <ConfigSwitch
            on={print.thermal.silentPrinting}
            label="Impressão silenciosa"
            onToggle={() => print.changeThermal({ silentPrinting: !print.thermal.silentPrinting })}
          />
        </div>
        <div className="config-switch-row">
          <div>
            <strong>Corte automático</strong>
            <small>Ativa o corte parcial quando o modelo da impressora oferecer suporte.</small>
          </div>
          <ConfigSwitch
            on={print.thermal.autoCut}
            label="Corte automático"
            onToggle={() => print.changeThermal({ autoCut: !print.thermal.autoCut })}
          />
        </div>
        <label className="config-field">
          <span>Colunas 80mm</span>
          <input type="number" min={40} max={64} value={print.thermal.columns80mm} onChange={print.numberField('columns80mm', 48)} />
        </label>
        <label className="config-field">
          <span>Colunas 58mm</span>
          <input type="number" min={24} max={42} value={print.thermal.columns58mm} onChange={print.numberField('columns58mm', 32)} />
        </label>
        <label className="config-field">
          <span>Avanço final</span>
          <input type="number" min={5} max={12} value={print.thermal.finalFeedLines} onChange={print.numberField('finalFeedLines', 6)} />
        </label>
      </details>
    </div>
  );
}
