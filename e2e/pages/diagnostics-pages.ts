// The diagnostics centre (/diagnostico-tecnico), the self-test (/auto-teste),
// the help centre (/ajuda) and the top bar's attention buttons. Selectors and
// texts live here.
import { existsSync } from 'node:fs';
import type { KestrovaApp } from '../harness/app';
import { UntitledSaveDialog } from './gtk-dialogs';

export const DIAGNOSTICS_PAGES = {
  centrePath: '/diagnostico-tecnico',
  centreTitle: 'Central de Diagnóstico',
  refresh: 'Atualizar',
  refreshed: 'Diagnóstico atualizado: ',
  backupIssue: 'Backup local ausente ou antigo',
  selfTestPath: '/auto-teste',
  runSelfTest: 'Executar auto-teste',
  selfTestOk: 'OK',
  selfTestPassed: '4/4 verificações passaram • ',
  helpPath: '/ajuda',
  helpCollected: (errors: number) => `Coleta local: ${errors} erro(s)`,
  savePack: 'Baixar Pacote de Suporte (ZIP)',
  // The pack's entries, in the order the ZIP holds them, on a store with a
  // self-test stored (`logs/…` tails follow when the host wrote logs).
  packEntries: ['meta.json', 'errors.json', 'crash-log.json', 'perf.json', 'self-test.json', 'diag-log.json', 'persistence-info.json', 'SUPPORT-SUMMARY.md', 'TESTE-PDV_OFFLINE.md'],
  backupAlertTitle: 'Backup precisa de atenção',
  backupOld: (days: number) => `🔴 Último backup há ${days} dias — faça um backup agora`,
  // The kv key (in the shared "__global__" file) the last backup's time lives under.
  lastBackupKv: 'auto_backup_last_ms',
  markSeen: 'Marcar visto',
  storeFileEmptyTitle: 'Arquivo do banco da loja vazio',
  // How the store's file is kept when it was found empty at a start.
  keptEmptyFile: (fileName: string) => new RegExp(`^${fileName.replace(/\./g, '\\.')}\\.vazio-\\d{8}-\\d{6}$`),
} as const;

export interface CentreView {
  status: string;
  score: string;
  message: string;
  issues: string[];
  tests: Record<string, string>;
  /** The module cards' counts by module key ("clientes", "produtos", …). */
  modules: Record<string, string>;
}

export class DiagnosticsPages {
  constructor(private readonly app: KestrovaApp) {}

  /** Clicks the button with this text once it is enabled (live refreshes keep it busy for a moment). */
  private async clickButton(text: string): Promise<void> {
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          "const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent.trim() === arguments[0] && !x.disabled); if (b) b.click(); return !!b;",
          text,
        ),
      { timeoutMs: 30000, message: `the button "${text}" enabled` },
    );
  }

  centre(): Promise<CentreView> {
    return this.app.run(`
      const text = (s) => { const e = document.querySelector(s); return e ? e.textContent.trim() : ''; };
      const tests = {};
      for (const t of document.querySelectorAll('.p10v-test')) tests[t.querySelector('strong').textContent] = t.querySelector('p').textContent;
      const modules = {};
      for (const m of document.querySelectorAll('.p10v-module[data-module]')) modules[m.dataset.module] = m.querySelector('span').textContent;
      return {
        status: text('.p10v-hero h2'),
        score: text('.p10v-score strong'),
        message: text('.p10u-message'),
        issues: Array.from(document.querySelectorAll('.p10v-issue header strong')).map((e) => e.textContent),
        tests,
        modules,
      };`);
  }

  /** Opens the centre and waits for its first snapshot. */
  async openCentre(): Promise<CentreView> {
    await this.app.open(DIAGNOSTICS_PAGES.centrePath);
    return this.app.waitFor(async () => {
      const view = await this.centre();
      return view.message.startsWith(DIAGNOSTICS_PAGES.refreshed) ? view : null;
    }, { timeoutMs: 30000, message: 'the diagnostics centre with its first snapshot' });
  }

  /** Presses "Atualizar" and waits for the new snapshot. */
  async refresh(): Promise<CentreView> {
    await this.app.run("document.querySelector('.p10u-message').textContent = '';");
    await this.clickButton(DIAGNOSTICS_PAGES.refresh);
    return this.app.waitFor(async () => {
      const view = await this.centre();
      return view.message.startsWith(DIAGNOSTICS_PAGES.refreshed) ? view : null;
    }, { timeoutMs: 30000, message: 'the refreshed diagnostics' });
  }

  async runSelfTest(): Promise<{ pill: string; summary: string }> {
    await this.app.open(DIAGNOSTICS_PAGES.selfTestPath);
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.selftest-page');"), { timeoutMs: 20000, message: 'the self-test page' });
    await this.clickButton(DIAGNOSTICS_PAGES.runSelfTest);
    return this.app.waitFor(
      () =>
        this.app.run<{ pill: string; summary: string } | null>(`
          const pill = document.querySelector('.selftest-pill');
          const summary = document.querySelector('.selftest-summary span:last-child');
          return pill && summary ? { pill: pill.textContent, summary: summary.textContent } : null;`),
      { message: 'the self-test result' },
    );
  }

  /** Waits on the open help centre for its counts to read `expected`. */
  helpCollected(expected: string, timeoutMs = 20000): Promise<string> {
    return this.app.waitFor(async () => {
      const line = await this.app.run<string>(
        "const p = Array.from(document.querySelectorAll('.ajuda-support p')).find((e) => e.textContent.startsWith('Coleta local')); return p ? p.textContent : '';",
      );
      return line.startsWith(expected) ? line : null;
    }, { timeoutMs, message: `the help centre's "${expected}"` });
  }

  /** The badge text of the quick button for `mode`, or "" without one. */
  quickBadge(mode: 'alerts' | 'notifications' | 'messages'): Promise<string> {
    const index = { alerts: 0, notifications: 1, messages: 2 }[mode];
    return this.app.run(
      "const b = document.querySelectorAll('.topbar-quick-button')[arguments[0]]; const s = b && b.querySelector('.topbar-quick-button__badge'); return s ? s.textContent : '';",
      index,
    );
  }

  /** Opens the quick panel for `mode`; answers once the panel shows. */
  async openQuickPanel(mode: 'alerts' | 'notifications' | 'messages'): Promise<void> {
    const index = { alerts: 0, notifications: 1, messages: 2 }[mode];
    await this.app.run("document.querySelectorAll('.topbar-quick-button')[arguments[0]].click();", index);
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.attention-panel');"), { message: `the ${mode} panel` });
  }

  /** The open quick panel's card titles (it fills them after it shows). */
  panelCards(): Promise<string[]> {
    return this.app.run<string[]>(
      "const p = document.querySelector('.attention-panel'); return p ? Array.from(p.querySelectorAll('.attention-card h3')).map((e) => e.textContent) : [];",
    );
  }

  /**
   * On the open help centre, presses "Baixar Pacote de Suporte (ZIP)",
   * answers the native save dialog with `path` and waits for the page to be
   * done with the save (the button comes back once the save answered).
   */
  async savePackTo(path: string): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.ajuda-support');"), { timeoutMs: 20000, message: 'the help centre' });
    const before = await UntitledSaveDialog.windowsBefore(this.app.pid);
    await this.clickButton(DIAGNOSTICS_PAGES.savePack);
    await UntitledSaveDialog.answer(this.app.pid, before, path);
    await this.app.waitFor(
      async () =>
        existsSync(path) &&
        (await this.app.run<boolean>(
          "const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent.trim() === arguments[0]); return !!b && !b.disabled;",
          DIAGNOSTICS_PAGES.savePack,
        )),
      { timeoutMs: 60000, message: 'the support pack saved' },
    );
  }

  /** Presses the secondary button `label` on the open panel's card titled `title`. */
  async pressCardButton(title: string, label: string): Promise<void> {
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const card = Array.from(document.querySelectorAll('.attention-panel .attention-card')).find((c) => c.querySelector('h3').textContent === arguments[0]);
           const b = card && Array.from(card.querySelectorAll('button')).find((x) => x.textContent.trim() === arguments[1]);
           if (b) b.click(); return !!b;`,
          title,
          label,
        ),
      { message: `"${label}" on the card "${title}"` },
    );
  }

  /** The message of the open panel's card titled `title`, or "" without that card. */
  cardMessage(title: string): Promise<string> {
    return this.app.run<string>(
      `const card = Array.from(document.querySelectorAll('.attention-panel .attention-card')).find((c) => c.querySelector('h3').textContent === arguments[0]);
       const p = card && card.querySelector('p');
       return p ? p.textContent : '';`,
      title,
    );
  }

  /** The labels of the buttons on the open panel's card titled `title`. */
  cardButtons(title: string): Promise<string[]> {
    return this.app.run<string[]>(
      `const card = Array.from(document.querySelectorAll('.attention-panel .attention-card')).find((c) => c.querySelector('h3').textContent === arguments[0]);
       return card ? Array.from(card.querySelectorAll('button')).map((x) => x.textContent.trim()) : [];`,
      title,
    );
  }

  async closeQuickPanel(): Promise<void> {
    await this.app.run("const b = document.querySelector('.attention-panel__close'); if (b) b.click();");
    await this.app.waitFor(() => this.app.run<boolean>("return !document.querySelector('.attention-panel');"), { message: 'the quick panel closed' });
  }
}
