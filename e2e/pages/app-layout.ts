// The signed-in layout around every page: the welcome after sign-in, the
// sidebar menu, the account menu and the bars. Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';
import { TOAST_SELECTOR } from './shared-scripts';

export const APP_LAYOUT = {
  welcomeClose: 'Fechar mensagem de boas-vindas',
  avatar: 'Abrir menu da conta',
  logout: 'Sair do sistema',
  logo: 'Trocar logo da empresa',
  logoAdminOnly: 'Apenas administradores podem alterar o logo da empresa.',
  dashboard: '/painel',
  notFound: 'Página não encontrada',
  sizes: { topbar: 74, sidebar: 286, statusbar: 48 },
} as const;

// The menu each role sees, in screen order (label and path).
export const ROLE_MENUS: Readonly<Record<'admin' | 'atendente' | 'tecnico', ReadonlyArray<readonly [string, string]>>> = {
  admin: [
    ['Painel', '/painel'],
    ['Atualizar sistema', '/atualizacoes'],
    ['Clientes', '/clientes'],
    ['Vendas', '/vendas'],
    ['Produtos', '/produtos'],
    ['Ordem de Serviço', '/ordens'],
    ['Compra (Usados)', '/compra-usados'],
    ['Venda (Usados)', '/venda-usados'],
    ['Financeiro', '/financeiro'],
    ['Fluxo de Caixa', '/fluxo-caixa'],
    ['Cobranças', '/cobrancas'],
    ['Recibo', '/recibo'],
    ['Simular Taxas', '/simular-taxas'],
    ['Estoque', '/estoque'],
    ['Encomendas', '/encomendas'],
    ['Fornecedores', '/fornecedores'],
    ['Devolução', '/devolucao'],
    ['Códigos Secretos', '/codigos'],
    ['IMEI', '/imei'],
    ['Ajuda', '/ajuda'],
    ['Backup', '/backup'],
    ['Central de Diagnóstico Técnico', '/diagnostico-tecnico'],
    ['Configurações', '/configuracoes'],
  ],
  atendente: [
    ['Painel', '/painel'],
    ['Clientes', '/clientes'],
    ['Vendas', '/vendas'],
    ['Produtos', '/produtos'],
    ['Ordem de Serviço', '/ordens'],
    ['Compra (Usados)', '/compra-usados'],
    ['Venda (Usados)', '/venda-usados'],
    ['Cobranças', '/cobrancas'],
    ['Recibo', '/recibo'],
    ['Simular Taxas', '/simular-taxas'],
    ['Estoque', '/estoque'],
    ['Encomendas', '/encomendas'],
    ['Fornecedores', '/fornecedores'],
    ['Devolução', '/devolucao'],
    ['Códigos Secretos', '/codigos'],
    ['IMEI', '/imei'],
    ['Ajuda', '/ajuda'],
    ['Central de Diagnóstico Técnico', '/diagnostico-tecnico'],
  ],
  tecnico: [
    ['Painel', '/painel'],
    ['Clientes', '/clientes'],
    ['Produtos', '/produtos'],
    ['Ordem de Serviço', '/ordens'],
    ['Compra (Usados)', '/compra-usados'],
    ['Venda (Usados)', '/venda-usados'],
    ['Estoque', '/estoque'],
    ['Códigos Secretos', '/codigos'],
    ['IMEI', '/imei'],
    ['Ajuda', '/ajuda'],
    ['Central de Diagnóstico Técnico', '/diagnostico-tecnico'],
  ],
};

export interface BarSizes {
  width: number;
  topbar: number;
  sidebar: number;
  statusbar: number;
}

/** A page's main button and whether a shown toast's box meets its box. */
export interface ToastCover {
  button: string;
  found: boolean;
  covered: boolean;
}

export class AppLayoutPage {
  constructor(private readonly app: KestrovaApp) {}

  /** Waits for the layout to stand around a page. */
  waitUntilShown(timeoutMs = 20000): Promise<true> {
    return this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.app .topbar') && !!document.querySelector('.classic-statusbar');"), {
      timeoutMs,
      message: 'the signed-in layout',
    });
  }

  welcomeShown(): Promise<boolean> {
    return this.app.run("return !!document.querySelector('.welcome-after-login-box');");
  }

  /** Waits for the greeting and closes it with its × button. */
  async closeWelcome(): Promise<void> {
    await this.app.waitFor(() => this.welcomeShown(), { message: 'the welcome after sign-in' });
    // The greeting slides in: a pointer click taken while it still moves can
    // land beside the button, so click again until it has closed.
    await this.app.waitFor(
      async () => {
        if (!(await this.welcomeShown())) return true;
        await this.clickSelector(`button[aria-label="${APP_LAYOUT.welcomeClose}"]`).catch(() => undefined);
        return !(await this.welcomeShown());
      },
      { message: 'the welcome to close' },
    );
  }

  /** The sidebar's items in screen order, as [label, path]. */
  menu(): Promise<Array<[string, string]>> {
    return this.app.run(
      "return Array.from(document.querySelectorAll('.sidebar-nav a.sidebar-item')).map((a) => [a.querySelector('.sidebar-label').textContent, a.getAttribute('href')]);",
    );
  }

  /** A real pointer click on the sidebar item with this path. */
  clickMenuItem(path: string): Promise<void> {
    return this.clickSelector(`.sidebar-nav a.sidebar-item[href="${path}"]`);
  }

  async clickSelector(selector: string): Promise<void> {
    // The sidebar scrolls inside the window: bring the item to its middle first.
    await this.app.run("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", selector);
    const found = (await this.app.client.findElement('css selector', selector)) as Record<string, string>;
    const id = Object.values(found)[0];
    await this.app.client.elementClick(id);
  }

  path(): Promise<string> {
    return this.app.run('return location.pathname;');
  }

  /** Opens the page at `path` as a reload there would, and waits for it in the page area. */
  async goTo(path: string, timeoutMs = 15000): Promise<string> {
    await this.app.open(path);
    return this.waitForPage(path, timeoutMs);
  }

  /** Waits for `path` with its page (or the not-found page) in the page area. */
  waitForPage(path: string, timeoutMs = 15000): Promise<string> {
    return this.app.waitFor(
      async () => {
        const here = await this.app.run<{ path: string; text: string; active: string | null }>(
          `const main = document.querySelector('.main-content');
           const active = document.querySelector('.sidebar-item.active');
           return { path: location.pathname, text: main ? main.textContent.trim() : '', active: active ? active.getAttribute('href') : null };`,
        );
        return here.path === path && here.text !== '' && !here.text.includes('Carregando') ? here.text : null;
      },
      { timeoutMs, message: `the page area at ${path}` },
    );
  }

  /** Leaves through the account menu, as a user does. */
  async logout(): Promise<void> {
    // Toasts stand over the account button: a click while one shows lands on it.
    await this.app.waitFor(async () => (await this.app.run<number>(`return document.querySelectorAll('${TOAST_SELECTOR}').length;`)) === 0, {
      timeoutMs: 20000, message: 'the toasts to go before the account menu',
    });
    await this.clickSelector(`button[aria-label="${APP_LAYOUT.avatar}"]`);
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.profile-dropdown');"), {
      message: 'the account menu',
    });
    try {
      await this.clickSelector(`button[aria-label="${APP_LAYOUT.logout}"]`);
    } catch {
      // The menu was still sliding in and the pointer missed its item: take
      // the item itself, as a second click of the user's would.
      await this.app.waitFor(
        () => this.app.run<boolean>(`const b = document.querySelector('button[aria-label="${APP_LAYOUT.logout}"]'); if (b) b.click(); return !!b;`),
        { message: 'the logout item' },
      );
    }
  }

  /** A non-admin's click on the sidebar logo: it only answers with a warning toast, on any page. */
  async showLogoToast(): Promise<void> {
    await this.clickSelector(`button[aria-label="${APP_LAYOUT.logo}"]`);
    await this.app.waitFor(
      () => this.app.run<boolean>("return Array.from(document.querySelectorAll('.toast-message')).some((e) => e.textContent.includes(arguments[0]));", APP_LAYOUT.logoAdminOnly),
      { message: 'the logo warning toast' },
    );
  }

  /** For each button of the page area with one of these texts: whether any shown toast's box meets its box. */
  toastCovers(buttons: readonly string[]): Promise<ToastCover[]> {
    return this.app.run(
      `const [labels] = arguments;
       const toasts = Array.from(document.querySelectorAll('.toast')).map((t) => t.getBoundingClientRect());
       const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
       return labels.map((label) => {
         const button = Array.from(document.querySelectorAll('.main-content button')).find((b) => b.textContent.trim().endsWith(label));
         if (!button) return { button: label, found: false, covered: false };
         const box = button.getBoundingClientRect();
         return { button: label, found: true, covered: toasts.some((t) => meets(t, box)) };
       });`,
      buttons,
    );
  }

  sizes(): Promise<BarSizes> {
    return this.app.run(`
      const h = (s) => { const e = document.querySelector(s); return e ? Math.round(e.getBoundingClientRect().height) : -1; };
      const w = (s) => { const e = document.querySelector(s); return e ? Math.round(e.getBoundingClientRect().width) : -1; };
      return { width: window.innerWidth, topbar: h('.topbar'), sidebar: w('.sidebar'), statusbar: h('.classic-statusbar') };
    `);
  }
}
