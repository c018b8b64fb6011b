// The customers page (/clientes). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';
import { clickButton, fillUntilHeld, TOASTS, watchToasts } from './shared-scripts';

export const CLIENTES_PAGE = {
  path: '/clientes',
  novo: 'Novo cliente',
  novoVazio: '+ Novo cliente',
  criar: 'Criar',
  form: '#cliente-form',
  criado: 'Cliente criado com sucesso!',
} as const;

export class ClientesPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.clientes-grid, .clientes-empty-state');"), {
      message: 'the customers page',
    });
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  /** Registers a customer with a name (and the other fields by their labels); waits for the card. */
  async create(nome: string, fields: Record<string, string> = {}): Promise<void> {
    await this.app.waitFor(
      async () =>
        (await this.app.run<boolean>(
          `const b = Array.from(document.querySelectorAll('button')).find((x) => (x.textContent.trim() === arguments[0] || x.textContent.trim() === arguments[1]) && !x.disabled);
           if (!b) return false; b.click(); return true;`,
          CLIENTES_PAGE.novo,
          CLIENTES_PAGE.novoVazio,
        )) || null,
      { message: 'the new customer button' },
    );
    await this.app.waitFor(() => this.app.run<boolean>(`return !!document.querySelector('${CLIENTES_PAGE.form}');`), { message: 'the customer form' });
    await fillUntilHeld(
      this.app,
      Object.entries({ Nome: nome, ...fields }).map(([label, value]) => ({ scope: CLIENTES_PAGE.form, label, value })),
      'the customer fields',
    );
    const collected = await watchToasts(this.app);
    await clickButton(this.app, CLIENTES_PAGE.criar);
    await this.app.waitFor(async () => (await collected()).includes(CLIENTES_PAGE.criado), { message: 'the customer created toast' });
    await this.app.waitFor(
      () => this.app.run<boolean>("return Array.from(document.querySelectorAll('.cliente-card h3')).some((h) => h.textContent === arguments[0]);", nome),
      { message: `the card of "${nome}"` },
    );
  }
}
