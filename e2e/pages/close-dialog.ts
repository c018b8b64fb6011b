// The close question of the protected close (CloseBackupDialog). Closing the
// window through the window manager opens it; the program ends only after
// an answer. Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';

export const CLOSE_DIALOG = {
  root: '.close-backup-dialog',
  keepUsing: 'Continuar usando',
  skip: 'Sair sem backup',
  backup: 'Fazer backup e sair',
} as const;

export type CloseAnswer = 'skip' | 'backup' | 'keepUsing';

export class CloseDialogPage {
  constructor(private readonly app: KestrovaApp) {}

  /** Whether the question is up with its buttons enabled. */
  isAsking(): Promise<boolean> {
    return this.app.run<boolean>(
      `const root = document.querySelector(arguments[0]);
       if (!root) return false;
       const buttons = Array.from(root.querySelectorAll('.close-backup-dialog__actions button'));
       return buttons.length === 3 && buttons.every((b) => !b.disabled);`,
      CLOSE_DIALOG.root,
    );
  }

  /** Clicks the answer's button; answers whether it was there to click. */
  answer(choice: CloseAnswer): Promise<boolean> {
    return this.app.run<boolean>(
      `const [root, label] = arguments;
       const box = document.querySelector(root);
       if (!box) return false;
       const button = Array.from(box.querySelectorAll('button')).find((b) => b.textContent.trim() === label && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      CLOSE_DIALOG.root,
      CLOSE_DIALOG[choice],
    );
  }

  /** The stage the dialog shows ("waiting", "saving", "closing", "error", …), or null when closed. */
  stage(): Promise<string | null> {
    return this.app.run<string | null>(
      "const box = document.querySelector(arguments[0]); return box ? box.getAttribute('data-stage') : null;",
      CLOSE_DIALOG.root,
    );
  }
}
