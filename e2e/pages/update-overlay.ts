// The mandatory-update overlay, shown over any page (the login included).
// Selectors and texts live here, not in the tests.
import type { KestrovaApp } from '../harness/app';

export const UPDATE_OVERLAY = {
  title: 'Atualização obrigatória',
  install: 'Atualizar agora',
  retry: 'Tentar novamente',
  installing: 'Instalando atualização...',
  badSignature: 'Assinatura da atualização inválida.',
} as const;

export interface UpdateOverlayView {
  shown: boolean;
  title: string;
  current: string;
  next: string;
  error: string;
  button: string;
  path: string;
}

export class UpdateOverlay {
  constructor(private readonly app: KestrovaApp) {}

  // Read through an asynchronous script: once a host call has been rejected
  // (a refused install), WebKitWebDriver 2.50 answers every later synchronous
  // script of the page with that rejection's text, while asynchronous ones
  // still run.
  view(): Promise<UpdateOverlayView> {
    return this.app.runAsync<UpdateOverlayView>(`
      const box = document.querySelector('.update-overlay[role="dialog"]');
      const text = (sel) => { const el = box && box.querySelector(sel); return el ? el.textContent.trim() : ''; };
      return {
        shown: !!box,
        title: text('.update-overlay-title'),
        current: text('[data-testid="update-overlay-current"]'),
        next: text('[data-testid="update-overlay-next"]'),
        error: text('.update-overlay-error'),
        button: text('.update-overlay-button'),
        path: location.pathname,
      };
    `);
  }

  /** The host's check runs at start-up and may take its 12 s limit before the overlay comes. */
  waitUntilShown(timeoutMs = 45000): Promise<UpdateOverlayView> {
    return this.app.waitFor(
      async () => {
        const v = await this.view();
        return v.shown ? v : null;
      },
      { timeoutMs, message: 'the mandatory-update overlay' },
    );
  }

  waitForError(text: string, timeoutMs = 60000): Promise<UpdateOverlayView> {
    return this.app.waitFor(
      async () => {
        const v = await this.view();
        return v.error === text ? v : null;
      },
      { timeoutMs, message: `the overlay's error "${text}"` },
    );
  }

  /** Presses the overlay's only button; the program may end before this answers. */
  async pressInstall(): Promise<void> {
    await this.app.run("document.querySelector('.update-overlay-button').click();");
  }
}

/** What the page's update log says, newest last; tells whether the start-up check has run. */
export function updateLogMessages(app: KestrovaApp): Promise<string[]> {
  return app.run<string[]>(
    "try { return (JSON.parse(localStorage.getItem('kestrova:update-log')) || []).map((e) => e.message); } catch (e) { return []; }",
  );
}
