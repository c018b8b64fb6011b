// The start page: what "index.html" shows when the window opens or reloads.
// Its texts and marks are kept here, so a changed page is fixed in one place.
import type { KestrovaApp } from '../harness/app';

export const START_PAGE = {
  title: 'Kestrova',
  // Every page the start document leads to names the product.
  text: /Kestrova/,
  // The start document's own inline style paints this before any script runs.
  background: 'rgb(6, 16, 26)',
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

  /** Waits for the start document to show its first content in the root element. */
  async waitUntilShown(timeoutMs = 20000): Promise<StartPageState> {
    return this.app.waitFor(
      async () => {
        const s = await this.state();
        return s.title === START_PAGE.title && s.rootText !== '' ? s : null;
      },
      { timeoutMs, message: 'the start page to show its content' },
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
