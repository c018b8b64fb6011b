// The point of sale (/vendas): the new-sale form and the list of sales, each
// card with its print and "Salvar PDF" buttons. Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';

export const VENDAS_PAGE = {
  path: '/vendas',
  newSale: 'Nova venda',
  manualItem: 'Manual',
  finish: 'Finalizar Venda',
  itemName: 'Item manual',
  quantity: 'Quantidade',
  unitPrice: 'Preço unitário',
  warrantyTerms: 'Ex: Garantia cobre defeitos de fabricação. Não cobre quedas, líquido ou mau uso.',
  remarks: 'Observações sobre a venda...',
  card: 'article.venda-card',
  cardNumber: '.venda-card-numero',
  printButton: 'button.print-button',
  pdfButton: 'button.pdf-download-button',
  pdfIdle: 'Salvar PDF',
  pdfBusy: 'Gerando PDF...',
  pdfSaved: 'PDF 80mm salvo no local escolhido.',
} as const;

export interface NewSale {
  item: string;
  quantity: number;
  unitPrice: number;
  /** A value of the payment select: dinheiro, pix, debito, credito, outro. */
  payment: string;
  warrantyMonths: number;
  warrantyTerms: string;
  remarks: string;
}

// Sets a control's value the way typing or choosing does, so React's state follows.
const SET_VALUE = `
  function setValue(el, value) {
    const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : el.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, String(value));
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  }
  function button(text, root) {
    return Array.from((root || document).querySelectorAll('button')).find((b) => b.textContent.trim() === text);
  }`;

export class VendasPage {
  constructor(private readonly app: KestrovaApp) {}

  private clickButton(text: string): Promise<void> {
    return this.app.run(`${SET_VALUE} button(arguments[0]).click();`, text);
  }

  /** Fills the new-sale form with one hand-entered item and finishes the sale; waits for its card. */
  async sell(sale: NewSale): Promise<void> {
    const before = await this.cardCount();
    await this.clickButton(VENDAS_PAGE.newSale);
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.getElementById('venda-form');"), { message: 'the new-sale form' });
    await this.clickButton(VENDAS_PAGE.manualItem);
    await this.app.waitFor(() => this.app.run<boolean>('return !!document.querySelector(\'[aria-label="Item manual"]\');'), {
      message: 'the hand-entered item line',
    });
    await this.app.run(
      `${SET_VALUE}
       const [s, t] = arguments;
       const form = document.getElementById('venda-form');
       setValue(form.querySelector('[aria-label="' + t.itemName + '"]'), s.item);
       setValue(form.querySelector('[aria-label="' + t.quantity + '"]'), s.quantity);
       setValue(form.querySelector('[aria-label="' + t.unitPrice + '"]'), s.unitPrice);
       setValue(form.querySelector('.venda-pagamento select'), s.payment);
       setValue(form.querySelector('.venda-garantia select'), s.warrantyMonths);
       setValue(form.querySelector('textarea[placeholder="' + t.warrantyTerms + '"]'), s.warrantyTerms);
       setValue(form.querySelector('textarea[placeholder="' + t.remarks + '"]'), s.remarks);`,
      sale,
      VENDAS_PAGE,
    );
    await this.clickButton(VENDAS_PAGE.finish);
    await this.app.waitFor(async () => (await this.cardCount()) > before, { timeoutMs: 20000, message: 'the new sale in the list' });
  }

  cardCount(): Promise<number> {
    return this.app.run<number>('return document.querySelectorAll(arguments[0]).length;', VENDAS_PAGE.card);
  }

  /** The sale numbers the list shows, in screen order. */
  numbers(): Promise<string[]> {
    return this.app.run<string[]>(
      'return Array.from(document.querySelectorAll(arguments[0] + " " + arguments[1])).map((e) => e.textContent.trim());',
      VENDAS_PAGE.card,
      VENDAS_PAGE.cardNumber,
    );
  }

  // Answers the page's clock (epoch ms) at the click, for the benchmarks.
  private clickInCard(number: string, selector: string): Promise<number> {
    return this.app.run<number>(
      `const [card, num, numberSel, sel] = arguments;
       const found = Array.from(document.querySelectorAll(card)).find((c) => c.querySelector(numberSel).textContent.trim() === num);
       const at = Date.now();
       found.querySelector(sel).click();
       return at;`,
      VENDAS_PAGE.card,
      number,
      VENDAS_PAGE.cardNumber,
      selector,
    );
  }

  print(number: string): Promise<number> {
    return this.clickInCard(number, VENDAS_PAGE.printButton);
  }

  savePdf(number: string): Promise<number> {
    return this.clickInCard(number, VENDAS_PAGE.pdfButton);
  }

  /** The text of the sale's PDF button ("Salvar PDF", or "Gerando PDF..." while it works). */
  pdfButtonText(number: string): Promise<string | null> {
    return this.app.run<string | null>(
      `const [card, num, numberSel, sel] = arguments;
       const found = Array.from(document.querySelectorAll(card)).find((c) => c.querySelector(numberSel).textContent.trim() === num);
       const b = found && found.querySelector(sel);
       return b ? b.textContent.replace(/\\s+/g, ' ').trim() : null;`,
      VENDAS_PAGE.card,
      number,
      VENDAS_PAGE.cardNumber,
      VENDAS_PAGE.pdfButton,
    );
  }

  toasts(): Promise<string[]> {
    return this.app.run("return Array.from(document.querySelectorAll('.toast-message')).map((e) => e.textContent.trim());");
  }
}
