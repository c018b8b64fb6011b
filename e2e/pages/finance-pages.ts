// The cash-flow page (/fluxo-caixa) and the reports page (/relatorios).
// Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';

export const FLUXO_PAGE = {
  path: '/fluxo-caixa',
  entrada: '⬆️ Entrada',
  saida: '⬇️ Saída',
  check: '🔄 Atualizar',
  checked: 'Fluxo conferido: sem divergências encontradas.',
  periodBalance: 'Saldo do Período',
  reason: 'Ex.: sangria, reforço de caixa, pagamento fornecedor...',
  responsible: 'Seu nome',
  amount: '0,00',
} as const;

export const RELATORIOS_PAGE = {
  path: '/relatorios',
  balance: 'Saldo',
} as const;

// A StatCard's value by its title, anywhere on the page.
const CARD_VALUE = `const [title] = arguments;
  const card = Array.from(document.querySelectorAll('.stat-card')).find((c) => c.querySelector('.stat-title')?.textContent === title);
  return card ? card.querySelector('.stat-value').textContent : null;`;

export class FluxoCaixaPage {
  constructor(private readonly app: KestrovaApp) {}

  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(CARD_VALUE, title);
  }

  /** Opens the hand-entry dialog, fills it as typing does and confirms; waits for it to close. */
  async handEntry(direction: 'entrada' | 'saida', reason: string, responsible: string, amount: string): Promise<void> {
    await this.app.run(
      `const [label] = arguments;
       Array.from(document.querySelectorAll('button')).find((b) => b.textContent === label).click();`,
      direction === 'entrada' ? FLUXO_PAGE.entrada : FLUXO_PAGE.saida,
    );
    await this.app.waitFor(() => this.app.run<boolean>('return !!document.querySelector(\'input[placeholder="Seu nome"]\');'), { message: 'the hand-entry dialog' });
    await this.app.run(
      `const [fields] = arguments;
       const setArea = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
       const setInput = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       for (const [placeholder, value] of fields) {
         const el = document.querySelector('[placeholder="' + placeholder + '"]');
         (el.tagName === 'TEXTAREA' ? setArea : setInput).call(el, value);
         el.dispatchEvent(new Event('input', { bubbles: true }));
       }
       Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'Confirmar').click();`,
      [
        [FLUXO_PAGE.reason, reason],
        [FLUXO_PAGE.responsible, responsible],
        [FLUXO_PAGE.amount, amount],
      ],
    );
    await this.app.waitFor(async () => !(await this.app.run<boolean>('return !!document.querySelector(\'input[placeholder="Seu nome"]\');')), {
      message: 'the hand-entry dialog to close',
    });
  }

  async check(): Promise<void> {
    await this.app.run(
      `const [label] = arguments; Array.from(document.querySelectorAll('button')).find((b) => b.textContent === label).click();`,
      FLUXO_PAGE.check,
    );
  }

  toasts(): Promise<string[]> {
    return this.app.run("return Array.from(document.querySelectorAll('.toast-message')).map((e) => e.textContent.trim());");
  }
}

export class RelatoriosPage {
  constructor(private readonly app: KestrovaApp) {}

  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(CARD_VALUE, title);
  }
}
