// The print route (/print/:docType/:id): the thermal receipt the window
// prints, its status line, and the settings the route reads. Texts and
// storage keys live here.
import type { KestrovaApp } from '../harness/app';

export const PRINT_ROUTE = {
  loading: 'Preparando cupom…',
  ready: (paper: '58' | '80') => `Cupom ${paper}mm pronto para impressão`,
  // The thermal settings of a store; absent fields take the preset's values.
  settingsKey: (storeId: string) => `kestrova-thermal-print-settings-v1:${storeId}`,
  storeIdKey: 'kestrova:singleStoreId',
} as const;

export interface PrintRouteView {
  path: string;
  status: string;
  storeName: string;
  docNumber: string;
  pageStyle: string;
}

export class PrintRoutePage {
  constructor(private readonly app: KestrovaApp) {}

  view(): Promise<PrintRouteView> {
    return this.app.run<PrintRouteView>(`
      const text = (sel) => { const e = document.querySelector(sel); return e ? e.textContent.trim() : ''; };
      const style = document.getElementById('kestrova-thermal-page-style');
      return {
        path: location.pathname,
        status: text('.thermal-print-page__status'),
        storeName: text('.thermal-receipt__store-name'),
        docNumber: text('.thermal-receipt__doc-number'),
        pageStyle: style ? style.textContent : '',
      };
    `);
  }

  /** Waits until the receipt is shown and its page size announced, which is when the page prints. */
  waitUntilReady(paper: '58' | '80', timeoutMs = 20000): Promise<PrintRouteView> {
    return this.app.waitFor(
      async () => {
        const v = await this.view();
        return v.status === PRINT_ROUTE.ready(paper) && v.pageStyle !== '' ? v : null;
      },
      { timeoutMs, message: 'the print route to show its receipt' },
    );
  }

  /**
   * Ends the print the way the closing print dialog does, and waits for the
   * page to leave. WebKit ignores window.print() in a page under automation
   * (no dialog, no print events), so a WebDriver test stands in for the
   * dialog here. The page listens only from its call to print(), a moment
   * after the receipt shows: the event is sent again until the page goes.
   */
  async endPrintAsTheDialogDoes(timeoutMs = 15000): Promise<void> {
    await this.app.waitFor(
      async () => {
        const path = await this.app.run<string>(
          "if (location.pathname.startsWith('/print/')) window.dispatchEvent(new Event('afterprint')); return location.pathname;",
        );
        return !path.startsWith('/print/');
      },
      { timeoutMs, intervalMs: 400, message: 'the print route to leave after the print' },
    );
  }

  storeId(): Promise<string | null> {
    return this.app.run<string | null>('return localStorage.getItem(arguments[0]);', PRINT_ROUTE.storeIdKey);
  }

  /** Writes the store's thermal settings as the printer settings page saves them locally. */
  async setThermalSettings(storeId: string, settings: Record<string, unknown>): Promise<void> {
    await this.app.run('localStorage.setItem(arguments[0], arguments[1]);', PRINT_ROUTE.settingsKey(storeId), JSON.stringify(settings));
  }
}
