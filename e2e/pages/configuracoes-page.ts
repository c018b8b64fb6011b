// The settings page (/configuracoes): the company form, the paper size of the
// printing tab and the system tab's information list. Selectors and texts
// live here.
import type { KestrovaApp } from '../harness/app';
import { clickButton, fillUntilHeld, waitForToast, watchToasts } from './shared-scripts';

export const CONFIG_PAGE = {
  path: '/configuracoes',
  tabs: { empresa: '🏢 Empresa', impressao: '🖨️ Impressão', sistema: '🛠️ Sistema' },
  save: '💾 Salvar Empresa',
  saved: 'Dados da empresa salvos com sucesso!',
  paperChanged: (size: '58mm' | '80mm') => `Tamanho de papel alterado para ${size}`,
  paperInfo: 'Tamanho do Papel:',
} as const;

export type CompanyFields = Partial<Record<'nome_fantasia' | 'razao_social' | 'cnpj' | 'telefone' | 'cidade' | 'estado', string>>;

const field = (name: string) => `.config-form input[name="${name}"]`;

export class ConfiguracoesPage {
  constructor(private readonly app: KestrovaApp) {}

  waitUntilShown(timeoutMs = 20000): Promise<string> {
    return this.app.waitFor(
      () => this.app.run<string | null>("const h = document.querySelector('.config-page h1'); return h ? h.textContent : null;"),
      { timeoutMs, message: 'the settings page' },
    );
  }

  /** Opens a tab and waits for its panel. */
  async openTab(tab: keyof typeof CONFIG_PAGE.tabs): Promise<void> {
    await clickButton(this.app, CONFIG_PAGE.tabs[tab], '.config-tabs');
    await this.app.waitFor(() => this.app.run<boolean>('return !!document.querySelector(arguments[0]);', `#config-panel-${tab}`), {
      message: `the ${tab} tab`,
    });
  }

  /** Fills the company form until it holds, saves it and waits for the page's answer. */
  async saveCompany(company: CompanyFields): Promise<void> {
    await this.openTab('empresa');
    await fillUntilHeld(
      this.app,
      Object.entries(company).map(([name, value]) => ({ selector: field(name), value: value ?? '' })),
      'the company form to hold its values',
    );
    const toasts = await watchToasts(this.app);
    await clickButton(this.app, CONFIG_PAGE.save, '.config-form');
    await waitForToast(this.app, toasts, CONFIG_PAGE.saved, 'the company saved');
  }

  /** The company form's values, once the form shows the stored company (its trade name filled). */
  companyForm(names: ReadonlyArray<keyof CompanyFields>): Promise<Record<string, string>> {
    return this.app.waitFor(
      () =>
        this.app.run<Record<string, string> | null>(
          `const [names] = arguments;
           const out = {};
           for (const n of names) {
             const el = document.querySelector('.config-form input[name="' + n + '"]');
             if (!el) return null;
             out[n] = el.value;
           }
           return out.nome_fantasia ? out : null;`,
          [...names],
        ),
      { message: 'the stored company in the form' },
    );
  }

  /** Chooses the paper ("58" or "80") on the printing tab and waits for the page to confirm it. */
  async choosePaper(width: '58' | '80'): Promise<void> {
    await this.openTab('impressao');
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const b = Array.from(document.querySelectorAll('.config-paper-option')).find((x) => x.querySelector('strong').textContent.trim() === arguments[0]);
           if (!b) return false;
           b.click();
           return true;`,
          width,
        ),
      { message: `the paper option ${width}` },
    );
    await this.app.waitFor(async () => (await this.chosenPaper()) === width, { message: `the paper ${width} chosen` });
  }

  /** The paper the printing tab shows as chosen ("58" or "80"), or null when none is. */
  chosenPaper(): Promise<string | null> {
    return this.app.run<string | null>(
      `const b = document.querySelector('.config-paper-option[aria-pressed="true"] strong');
       return b ? b.textContent.trim() : null;`,
    );
  }

  /** A value of the system tab's information list, by its label. */
  info(label: string): Promise<string | null> {
    return this.app.run<string | null>(
      `const dt = Array.from(document.querySelectorAll('.config-info dt')).find((d) => d.textContent.trim() === arguments[0]);
       return dt && dt.nextElementSibling ? dt.nextElementSibling.textContent.trim() : null;`,
      label,
    );
  }
}
