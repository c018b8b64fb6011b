// The returns page (/devolucao). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';
import { clickButton, confirmDeletionCode, fillUntilHeld, TOASTS, typeInto, watchToasts } from './shared-scripts';

export const DEVOLUCAO_PAGE = {
  path: '/devolucao',
  nova: '+ Nova Devolução',
  criar: 'Criar',
  form: '#devolucao-form',
  clienteInput: '#devolucao-form .client-autocomplete input',
  vendaInput: '#devolucao-form .search-select input',
  excluida: '✅ Devolução excluída e estornada no fluxo de caixa!',
  deleteTitle: 'Excluir devolução',
  pdfLabel: 'Salvar comprovante em PDF 80mm',
} as const;

export interface NovaDevolucao {
  cliente: string;
  /** Typed into the sale picker; the option whose label is the customer is taken. */
  vendaCliente: string;
  valor: string;
  motivo: string;
}

export class DevolucaoPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.devolucao-page .devolucao-toolbar');"), {
      message: 'the returns page',
    });
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  private formOpen(): Promise<boolean> {
    return this.app.run<boolean>(`return !!document.querySelector('${DEVOLUCAO_PAGE.form}');`);
  }

  async create(d: NovaDevolucao): Promise<void> {
    await clickButton(this.app, DEVOLUCAO_PAGE.nova);
    await this.app.waitFor(() => this.formOpen(), { message: 'the return form' });
    await typeInto(this.app, DEVOLUCAO_PAGE.clienteInput, d.cliente);
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const o = Array.from(document.querySelectorAll('#devolucao-form .client-autocomplete .autocomplete-option')).find((x) => x.querySelector('.option-name').textContent === arguments[0]);
           if (!o) return false; o.click(); return true;`,
          d.cliente,
        ),
      { message: `the customer "${d.cliente}"` },
    );
    await typeInto(this.app, DEVOLUCAO_PAGE.vendaInput, d.vendaCliente);
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const o = Array.from(document.querySelectorAll('#devolucao-form .search-select [role="option"]')).find((x) => x.textContent.includes(arguments[0]));
           if (!o) return false; o.click(); return true;`,
          d.vendaCliente,
        ),
      { message: `the sale of "${d.vendaCliente}"` },
    );
    await fillUntilHeld(
      this.app,
      [
        { scope: DEVOLUCAO_PAGE.form, label: 'Valor Devolvido', value: d.valor },
        { scope: DEVOLUCAO_PAGE.form, label: 'Motivo', value: d.motivo },
      ],
      'the amount and the reason',
    );
    await clickButton(this.app, DEVOLUCAO_PAGE.criar);
    await this.app.waitFor(async () => !(await this.formOpen()), { timeoutMs: 20000, message: 'the return form to close' });
  }

  /** The cards' customer name and sale chip, in screen order. */
  cards(): Promise<Array<{ cliente: string; chips: string[]; valor: string }>> {
    return this.app.run(
      "return Array.from(document.querySelectorAll('.devolucao-card')).map((c) => ({ cliente: c.querySelector('h3').textContent, chips: Array.from(c.querySelectorAll('.devolucao-chip')).map((x) => x.textContent), valor: c.querySelector('.devolucao-valor').textContent }));",
    );
  }

  /** Deletes the first card's return behind the deletion code. */
  async deleteFirst(code: string): Promise<void> {
    await this.app.waitFor(
      () => this.app.run<boolean>(`const b = document.querySelector('.devolucao-card button[title="${DEVOLUCAO_PAGE.deleteTitle}"]'); if (!b) return false; b.click(); return true;`),
      { message: 'the delete button of a return' },
    );
    const collected = await watchToasts(this.app);
    await confirmDeletionCode(this.app, code);
    await this.app.waitFor(async () => (await collected()).includes(DEVOLUCAO_PAGE.excluida), { timeoutMs: 20000, message: 'the return deleted toast' });
  }
}
