// The start document ("index.html"): what the window shows when it opens or
// reloads, until the boot has led to a page (the login at every start). Its
// texts and marks are kept here, so a changed page is fixed in one place.
import type { KestrovaApp } from '../harness/app';

export const START_PAGE = {
  title: 'Kestrova',
  // Every page the start document leads to names the product.
  text: /Kestrova/,
  // The start document's own inline style paints this before any script runs.
  background: 'rgb(6, 16, 26)',
  // The route guard's row while it decides; not yet a page.
  guardWaiting: 'Carregando…',
} as const;

export interface StartPageState {
  title: string;
  rootText: string;
  readyState: string;
}

export class StartPage {
  constructor(private readonly app: KestrovaApp) {}

  state(): Promise<StartPageState> {
    return this.app.run<StartPageState>(
      "const root = document.getElementById('root');" +
        'return { title: document.title, rootText: root ? root.textContent.trim() : "", readyState: document.readyState };',
    );
  }

  /** Waits for the boot to show a page (not the guard's waiting row) in the root element. */
  async waitUntilShown(timeoutMs = 20000): Promise<StartPageState> {
    return this.app.waitFor(
      async () => {
        const s = await this.state();
        return s.title === START_PAGE.title && s.rootText !== '' && !s.rootText.startsWith(START_PAGE.guardWaiting)
          ? s
          : null;
      },
      { timeoutMs, message: 'the boot to show its first page' },
    );
  }

  theme(): Promise<string | null> {
    return this.app.run("return document.documentElement.getAttribute('data-theme');");
  }

  /** The nonce the host gave the start document's inline style block. */
  styleNonce(): Promise<string> {
    return this.app.run(
      "const s = document.querySelector('head style'); return s ? (s.nonce || s.getAttribute('nonce') || '') : '';",
    );
  }

  background(): Promise<string> {
    return this.app.run('return getComputedStyle(document.body).backgroundColor;');
  }
}
