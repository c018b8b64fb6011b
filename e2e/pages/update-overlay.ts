// The mandatory-update overlay, shown over any page (the login included).
// Selectors and texts live here, not in the tests.
import type { KestrovaApp } from '../harness/app';

export const UPDATE_OVERLAY = {
  title: 'Atualização obrigatória',
  install: 'Atualizar agora',
  retry: 'Tentar novamente',
  installing: 'Instalando atualização...',
  badSignature: 'Assinatura da atualização inválida.',
  continueWithout: 'Continuar sem atualizar',
} as const;

/** The update log's line for an update the host found but cannot install here. */
export const notInstallableLine = (version: string, reason: string) =>
  `Atualização desktop ${version} encontrada, mas não pode ser instalada aqui: ${reason}`;

/** The host's reason for a program folder it may not write. */
export const noPermissionReason = (folder: string) => `Sem permissão para instalar a atualização em ${folder}.`;

export interface UpdateOverlayView {
  shown: boolean;
  title: string;
  current: string;
  next: string;
  error: string;
  button: string;
  /** The "Continuar sem atualizar" button's text, empty while it is not offered. */
  continueButton: string;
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
        continueButton: text('.update-overlay-continue'),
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

  /** Presses the overlay's install button; the program may end before this answers. */
  async pressInstall(): Promise<void> {
    await this.app.run("document.querySelector('.update-overlay-button').click();");
  }

  /** Presses "Continuar sem atualizar" (offered after a failed install) and waits for the overlay to go. */
  async continueWithoutUpdate(timeoutMs = 10000): Promise<void> {
    const pressed = await this.app.runAsync<boolean>(
      "const b = document.querySelector('.update-overlay-continue'); if (!b) return false; b.click(); return true;",
    );
    if (!pressed) throw new Error(`"${UPDATE_OVERLAY.continueWithout}" is not offered`);
    await this.app.waitFor(async () => !(await this.view()).shown, { timeoutMs, message: 'the overlay to go down' });
  }
}

/** What the page's update log says, newest last; tells whether the start-up check has run. */
export function updateLogMessages(app: KestrovaApp): Promise<string[]> {
  return app.runAsync<string[]>(
    "try { return (JSON.parse(localStorage.getItem('kestrova:update-log')) || []).map((e) => e.message); } catch (e) { return []; }",
  );
}
