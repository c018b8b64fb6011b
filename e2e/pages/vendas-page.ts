// The point of sale (/vendas): the sale form and the sale cards. Selectors
// and texts live here.
import type { KestrovaApp } from '../harness/app';
import { CLICK_BUTTON, clickButton, confirmDeletionCode, ENTER_KEY, fillUntilHeld, TOASTS, typeInto, watchToasts } from './shared-scripts';

export const VENDAS_PAGE = {
  path: '/vendas',
  nova: 'Nova venda',
  rapida: 'Venda rápida',
  addItem: '+ Item',
  manualItem: 'Manual',
  manualName: 'Item manual',
  quantity: 'Quantidade',
  unitPrice: 'Preço unitário',
  remarksPlaceholder: 'Observações sobre a venda...',
  finalizar: 'Finalizar Venda',
  form: '#venda-form',
  clientInput: '#venda-form .client-autocomplete input',
  registrada: '💰 Venda de R$ ',
  excluida: '✅ Venda excluída e estornada no fluxo de caixa!',
  pdfLabel: 'Salvar comprovante em PDF 80mm',
  pdfIdle: 'Salvar PDF',
  pdfSaved: 'PDF 80mm salvo no local escolhido.',
  printLabel: 'Imprimir',
  deleteTitle: 'Excluir venda',
  card: (numero: string) => `article[aria-label="Venda ${numero}"]`,
  cardNumber: 'article.venda-card .venda-card-numero',
  picker: (line: number) => `#venda-form .venda-linha[data-linha="${line}"] .product-autocomplete input`,
} as const;

export interface VendaCardView {
  numero: string;
  cliente: string;
  itens: string[];
  rows: Array<[string, string]>;
}

export class VendasPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.vendas-page .ks-page-toolbar');"), {
      message: 'the sales page',
    });
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  private formOpen(): Promise<boolean> {
    return this.app.run<boolean>(`return !!document.querySelector('${VENDAS_PAGE.form}');`);
  }

  async openNewSale(): Promise<void> {
    await clickButton(this.app, VENDAS_PAGE.nova, '.vendas-page .ks-page-header');
    await this.app.waitFor(() => this.formOpen(), { message: 'the sale form' });
  }

  /** Types part of the name into the customer picker and takes the customer of that name. */
  async chooseCustomer(typed: string, nome: string): Promise<void> {
    await typeInto(this.app, VENDAS_PAGE.clientInput, typed);
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const o = Array.from(document.querySelectorAll('#venda-form .client-autocomplete .autocomplete-option')).find((x) => x.querySelector('.option-name').textContent === arguments[0]);
           if (!o) return false; o.click(); return true;`,
          nome,
        ),
      { message: `the customer "${nome}" among the options` },
    );
  }

  private lineCount(): Promise<number> {
    return this.app.run<number>("return document.querySelectorAll('#venda-form .venda-linha').length;");
  }

  private async newLine(button: string = VENDAS_PAGE.addItem): Promise<number> {
    const before = await this.lineCount();
    if (button !== VENDAS_PAGE.addItem) {
      // A hand-entered line needs no catalogue: one click, one line.
      await clickButton(this.app, button, VENDAS_PAGE.form);
      await this.app.waitFor(async () => (await this.lineCount()) === before + 1, { message: 'a new sale line' });
      return before;
    }
    // A click lands while the form is still settling: click again until the
    // line is there (a line added before the catalogue has loaded waits for it).
    await this.app.waitFor(
      async () => {
        if ((await this.lineCount()) > before) return true;
        await this.app.run<boolean>(CLICK_BUTTON, VENDAS_PAGE.addItem, VENDAS_PAGE.form);
        return (await this.lineCount()) === before + 1;
      },
      { message: 'a new sale line' },
    );
    return before;
  }

  /** The product chosen in a line (its "Selecionado" box), or null. */
  chosenIn(line: number): Promise<string | null> {
    return this.app.run<string | null>(
      `const box = document.querySelector('#venda-form .venda-linha[data-linha="' + arguments[0] + '"] .product-autocomplete-chosen strong');
       return box ? box.textContent.replace(/\\u00a0/g, ' ') : null;`,
      line,
    );
  }

  /** A new line whose product is found by typing part of its name and clicking its option. */
  async addProductByTyping(typed: string, nome: string): Promise<void> {
    const line = await this.newLine();
    await typeInto(this.app, VENDAS_PAGE.picker(line), typed);
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const o = Array.from(document.querySelectorAll('#venda-form .venda-linha[data-linha="' + arguments[0] + '"] .product-option')).find((x) => x.querySelector('.option-name').textContent === arguments[1]);
           if (!o) return false; o.click(); return true;`,
          line,
          nome,
        ),
      { message: `"${nome}" among the product options` },
    );
    await this.app.waitFor(async () => (await this.chosenIn(line)) === nome, { message: `"${nome}" chosen` });
  }

  /** A new line whose product is found as a scanner sends it: the code, then Enter. */
  async addProductByScan(code: string, nome: string): Promise<void> {
    const line = await this.newLine();
    await typeInto(this.app, VENDAS_PAGE.picker(line), code + ENTER_KEY);
    await this.app.waitFor(async () => (await this.chosenIn(line)) === nome, { message: `"${nome}" chosen by its bar code` });
  }

  /** Fills fields by selector the way typing does, until each holds its value (`fillUntilHeld`). */
  private fillSettled(fields: Array<[string, string]>, what: string): Promise<void> {
    return fillUntilHeld(this.app, fields.map(([selector, value]) => ({ selector, value })), what);
  }

  /** A new hand-entered line (no product of the catalogue): name, quantity and unit price; answers its index. */
  async addManualItem(nome: string, quantidade: number, preco: number): Promise<number> {
    const line = await this.newLine(VENDAS_PAGE.manualItem);
    await this.settleManualItem(line, nome, quantidade, preco);
    return line;
  }

  /** Sets a hand-entered line's fields again until they hold. */
  settleManualItem(line: number, nome: string, quantidade: number, preco: number): Promise<void> {
    const field = (label: string) => `${VENDAS_PAGE.form} .venda-linha[data-linha="${line}"] [aria-label="${label}"]`;
    return this.fillSettled(
      [
        [field(VENDAS_PAGE.manualName), nome],
        [field(VENDAS_PAGE.quantity), String(quantidade)],
        [field(VENDAS_PAGE.unitPrice), String(preco)],
      ],
      `the hand-entered line "${nome}"`,
    );
  }

  /** Sets the payment method's select again until it holds (a cash method: no instalments). */
  settlePayment(forma: string): Promise<void> {
    return this.fillSettled([[`${VENDAS_PAGE.form} .venda-pagamento select`, forma]], `the payment method ${forma}`);
  }

  /** The warranty months, its terms and the sale's remarks, all printed on the receipt. */
  async setWarrantyAndRemarks(meses: number, termos: string, observacoes: string): Promise<void> {
    await this.fillSettled(
      [
        [`${VENDAS_PAGE.form} .venda-garantia select`, String(meses)],
        [`${VENDAS_PAGE.form} .venda-garantia textarea`, termos],
        [`${VENDAS_PAGE.form} textarea[placeholder="${VENDAS_PAGE.remarksPlaceholder}"]`, observacoes],
      ],
      'the warranty and the remarks',
    );
  }

  async setPayment(forma: string, parcelas?: number): Promise<void> {
    await fillUntilHeld(this.app, [{ scope: VENDAS_PAGE.form, label: 'Forma de Pagamento', value: forma }], 'the payment method');
    if (parcelas !== undefined) {
      // The instalments appear once the method asks for them.
      await fillUntilHeld(this.app, [{ scope: VENDAS_PAGE.form, label: 'Parcelas', value: String(parcelas) }], 'the instalments');
    }
  }

  /** The summary card's rows as [label, value]. */
  summary(): Promise<Array<[string, string]>> {
    return this.app.run(
      "return Array.from(document.querySelectorAll('#venda-form .resumo-row')).map((r) => [r.querySelector('.resumo-label').textContent.replace(/\\u00a0/g, ' '), r.querySelector('.resumo-valor').textContent.replace(/\\u00a0/g, ' ')]);",
    );
  }

  /** Finishes the sale; answers the success toast once the form has closed. */
  async finish(): Promise<string> {
    const collected = await watchToasts(this.app);
    await clickButton(this.app, VENDAS_PAGE.finalizar);
    const toast = await this.app.waitFor(
      async () => (await collected()).find((t) => t.startsWith(VENDAS_PAGE.registrada)) ?? null,
      { timeoutMs: 20000, message: 'the sale toast' },
    );
    await this.app.waitFor(async () => !(await this.formOpen()), { message: 'the sale form to close' });
    return toast;
  }

  card(numero: string): Promise<VendaCardView | null> {
    return this.app.run<VendaCardView | null>(
      `const card = document.querySelector(arguments[0]);
       if (!card) return null;
       const cliente = card.querySelector('.venda-card-cliente');
       return {
         numero: card.querySelector('.venda-card-numero').textContent,
         cliente: cliente ? cliente.textContent : '',
         itens: Array.from(card.querySelectorAll('.venda-card-itens li')).map((li) => li.textContent.replace(/\\u00a0/g, ' ')),
         rows: Array.from(card.querySelectorAll('.venda-money-row')).map((r) => [r.children[0].textContent.replace(/\\u00a0/g, ' '), r.children[1].textContent.replace(/\\u00a0/g, ' ')]),
       };`,
      VENDAS_PAGE.card(numero),
    );
  }

  waitForCard(numero: string): Promise<VendaCardView> {
    return this.app.waitFor(() => this.card(numero), { timeoutMs: 20000, message: `the card of ${numero}` });
  }

  /** The accessible names of a card's buttons. */
  cardButtons(numero: string): Promise<string[]> {
    return this.app.run<string[]>(
      "const card = document.querySelector(arguments[0]); return card ? Array.from(card.querySelectorAll('button')).map((b) => b.getAttribute('aria-label') || b.textContent.trim()) : [];",
      VENDAS_PAGE.card(numero),
    );
  }

  /** Deletes a sale behind the deletion code; waits for the success toast. */
  async deleteSale(numero: string, code: string): Promise<void> {
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const card = document.querySelector(arguments[0]); const b = card && card.querySelector('button[title="${VENDAS_PAGE.deleteTitle}"]');
           if (!b) return false; b.click(); return true;`,
          VENDAS_PAGE.card(numero),
        ),
      { message: `the delete button of ${numero}` },
    );
    const collected = await watchToasts(this.app);
    await confirmDeletionCode(this.app, code);
    await this.app.waitFor(async () => (await collected()).includes(VENDAS_PAGE.excluida), { timeoutMs: 20000, message: 'the sale deleted toast' });
  }

  /** The sale numbers the list shows, in screen order. */
  numbers(): Promise<string[]> {
    return this.app.run<string[]>(
      'return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent.trim());',
      VENDAS_PAGE.cardNumber,
    );
  }

  // Clicks a card's button by its accessible name; answers the page's clock
  // (epoch ms) at the click, for the benchmarks.
  private clickCardButton(numero: string, label: string): Promise<number> {
    return this.app.run<number>(
      `const card = document.querySelector(arguments[0]);
       const b = card.querySelector('button[aria-label="' + arguments[1] + '"]');
       const at = Date.now();
       b.click();
       return at;`,
      VENDAS_PAGE.card(numero),
      label,
    );
  }

  /** The card's print button: ESC/POS or the print route, as the print settings say. */
  print(numero: string): Promise<number> {
    return this.clickCardButton(numero, VENDAS_PAGE.printLabel);
  }

  /** The card's "Salvar PDF" button, which opens the save dialog. */
  savePdf(numero: string): Promise<number> {
    return this.clickCardButton(numero, VENDAS_PAGE.pdfLabel);
  }

  /** The text of the card's PDF button ("Salvar PDF", or "Gerando PDF..." while it works). */
  pdfButtonText(numero: string): Promise<string | null> {
    return this.app.run<string | null>(
      `const card = document.querySelector(arguments[0]);
       const b = card && card.querySelector('button[aria-label="' + arguments[1] + '"]');
       return b ? b.textContent.replace(/\\u00a0/g, ' ').replace(/\s+/g, ' ').trim() : null;`,
      VENDAS_PAGE.card(numero),
      VENDAS_PAGE.pdfLabel,
    );
  }
}
