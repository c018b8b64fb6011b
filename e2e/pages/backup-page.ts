// The backup page (/backup). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';
import { PickBackupDialog, UntitledSaveDialog } from './gtk-dialogs';
import { clickButton, TOASTS, waitForToast, watchToasts } from './shared-scripts';

export const BACKUP_PAGE = {
  path: '/backup',
  title: 'Backup e restauração',
  lastBackup: 'last',
  restoreButton: 'Restaurar Backup',
  confirm: 'Confirmar Restauração',
  restored: 'Restauração concluída. Feche e abra o sistema para validar todos os dados antes de vender.',
  backupsFolder: 'backups',
  rescuePrefix: 'resgate-antes-restore-',
  // The rescue copy of the key-value file, beside the store's.
  rescueKvSuffix: '-kv.db',
  restoreTxLabel: 'backup-restore:sqlite-transaction:p10k',
  fullBackup: 'Fazer Backup Completo',
  zipSaved: 'Backup completo ZIP exportado!',
  zipAttachments: 'Anexos no ZIP:',
  loadFailed: 'Erro ao carregar arquivo de backup: ',
  // The temporary name a backups-folder write uses before its rename.
  tempPattern: /^\.(?:backup-kestrova-|resgate-antes-restore-).+\.\d+-\d+\.tmp$/,
} as const;

const PICK_BUTTON = 'button[data-backup-pick]';

export class BackupPage {
  constructor(private readonly app: KestrovaApp) {}

  waitUntilShown(timeoutMs = 20000): Promise<string> {
    return this.app.waitFor(
      () => this.app.run<string | null>("const h = document.querySelector('.backup-page h1'); return h ? h.textContent : null;"),
      { timeoutMs, message: 'the backup page' },
    );
  }

  /** The value of a summary card ("last", "next", "folder", "store"). */
  summary(card: string): Promise<string | null> {
    return this.app.run<string | null>(
      "const v = document.querySelector('[data-summary=\"' + arguments[0] + '\"] .backup-summary-value'); return v ? v.textContent.trim() : null;",
      card,
    );
  }

  /** Presses "Restaurar Backup" and picks `path` in the host's file chooser, as a person would. */
  async chooseFile(path: string): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>('const b = document.querySelector(arguments[0]); return !!b && !b.disabled;', PICK_BUTTON), {
      timeoutMs: 20000,
      message: 'the restore button',
    });
    await this.app.run('document.querySelector(arguments[0]).click();', PICK_BUTTON);
    await PickBackupDialog.answer(path);
  }

  /** The confirmation dialog's facts, "Integridade:" and the rest, once it is open. */
  waitForConfirmation(timeoutMs = 20000): Promise<Record<string, string>> {
    return this.app.waitFor(
      () =>
        this.app.run<Record<string, string> | null>(
          `const grid = document.querySelector('.backup-preview-meta-grid');
           if (!grid) return null;
           const out = {};
           const dts = grid.querySelectorAll('dt');
           dts.forEach((dt) => { out[dt.textContent.trim()] = dt.nextElementSibling ? dt.nextElementSibling.textContent.trim() : ''; });
           return out;`,
        ),
      { timeoutMs, message: 'the restore confirmation' },
    );
  }

  confirmRestore(): Promise<void> {
    return this.app.run(
      `const b = Array.from(document.querySelectorAll('.backup-modal-actions button')).find((x) => x.textContent.trim() === arguments[0]);
       b.click();`,
      BACKUP_PAGE.confirm,
    );
  }

  /**
   * Presses "Fazer Backup Completo", answers the native save dialog with
   * `path` and waits for the page to say the ZIP was exported.
   */
  async fullBackupTo(path: string): Promise<void> {
    const before = await UntitledSaveDialog.windowsBefore(this.app.pid);
    const toasts = await watchToasts(this.app);
    await clickButton(this.app, BACKUP_PAGE.fullBackup, '.backup-page');
    await UntitledSaveDialog.answer(this.app.pid, before, path);
    await waitForToast(this.app, toasts, BACKUP_PAGE.zipSaved, 'the ZIP exported', 60000);
  }

  /**
   * Confirms the restore shown and waits for the page's answer that it is
   * done. The page is marked first, so the reload that follows a restore can
   * be told from this page (`waitForReloadAfterRestore`).
   */
  async confirmRestoreAndWait(): Promise<void> {
    const toasts = await watchToasts(this.app);
    await this.app.run('window.__e2eBeforeReload = true;');
    await this.confirmRestore();
    await waitForToast(this.app, toasts, BACKUP_PAGE.restored, 'the restore toast', 60000);
  }

  /** After a restore the page reloads itself: waits until a new page (without the mark) shows the backup page again. */
  async waitForReloadAfterRestore(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>('return window.__e2eBeforeReload !== true;'), { timeoutMs: 30000, message: 'the reload after the restore' });
    await this.waitUntilShown();
  }

  /**
   * Picks `path` and waits for the page to refuse it; answers the toast
   * ("Erro ao carregar arquivo de backup: <why>").
   */
  async chooseRefusedFile(path: string, timeoutMs = 120000): Promise<string> {
    const toasts = await watchToasts(this.app);
    await this.chooseFile(path);
    return this.app.waitFor(async () => (await toasts()).find((t) => t.startsWith(BACKUP_PAGE.loadFailed)) ?? null, {
      timeoutMs,
      intervalMs: 100,
      message: `the page to refuse ${path}`,
    });
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  /** Labels of the page's pending writes right now (the window mirror). */
  pendingWriteLabels(): Promise<string[]> {
    return this.app.run<string[]>(
      'const d = window.__kestrovaPendingWriteDiagnostics; return Array.isArray(d) ? d.map((w) => w.label) : [];',
    );
  }
}
