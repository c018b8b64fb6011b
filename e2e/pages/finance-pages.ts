// The money pages: the movements (/financeiro) and cash-flow (/fluxo-caixa)
// ledger lists, the reports page (/relatorios), receivables and receipts.
// Selectors and texts live here.
import { join } from 'node:path';
import type { KestrovaApp } from '../harness/app';
import type { Profile } from '../harness/profile';
import { DATA_STORE, DataStoreView, storeDbFileName } from './data-store';
import { clickButton, confirmDeletionCode, fillUntilHeld, HOST_CALL, TOASTS, waitForToast, watchToasts } from './shared-scripts';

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

export const FINANCEIRO_PAGE = {
  path: '/financeiro',
} as const;

export const LEDGER_LIST = {
  card: '.movx-list .movx-card',
  // what must stay inside the window: the amount, its direction and the card's buttons
  parts: ['.movx-amount', '.movx-direction', '.movx-btn'],
  description: '.movx-desc',
} as const;

export interface LedgerCardView {
  text: string;
  description: string;
  outside: string[];
}

/** The ledger cards of the movements and cash-flow pages, as the window lays them out. */
export class LedgerList {
  constructor(private readonly app: KestrovaApp) {}

  /** Each card's text, shown description and those of its parts that reach past the window's right edge. */
  cards(): Promise<LedgerCardView[]> {
    return this.app.run<LedgerCardView[]>(
      `const [card, parts, description] = arguments;
       const width = document.documentElement.clientWidth;
       return Array.from(document.querySelectorAll(card)).map((c) => ({
         text: c.textContent,
         description: c.querySelector(description)?.textContent ?? '',
         outside: parts.flatMap((p) => Array.from(c.querySelectorAll(p)))
           .filter((e) => { const r = e.getBoundingClientRect(); return r.left < 0 || r.right > width; })
           .map((e) => e.className + ' ' + e.textContent + ' at ' + Math.round(e.getBoundingClientRect().right) + ' > ' + width),
       }));`,
      LEDGER_LIST.card,
      LEDGER_LIST.parts,
      LEDGER_LIST.description,
    );
  }

  /** Waits for at least `n` cards on the page. */
  waitForCards(n: number): Promise<LedgerCardView[]> {
    return this.app.waitFor(async () => {
      const cards = await this.cards();
      return cards.length >= n ? cards : null;
    }, { message: `${n} ledger cards` });
  }
}

export const RELATORIOS_PAGE = {
  path: '/relatorios',
  balance: 'Saldo',
} as const;

// A StatCard's value by its title, anywhere on the page.
const CARD_VALUE = `const [title] = arguments;
  const card = Array.from(document.querySelectorAll('.stat-card')).find((c) => c.querySelector('.stat-title')?.textContent === title);
  return card ? card.querySelector('.stat-value').textContent.replace(/\\u00a0/g, ' ') : null;`;

export class FluxoCaixaPage {
  constructor(private readonly app: KestrovaApp) {}

  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(CARD_VALUE, title);
  }

  /** Opens the hand-entry dialog, fills it as typing does and confirms; waits for it to close. */
  async handEntry(direction: 'entrada' | 'saida', reason: string, responsible: string, amount: string): Promise<void> {
    const open = () => this.app.run<boolean>('return !!document.querySelector(\'input[placeholder="Seu nome"]\');');
    await this.app.run(
      `const [label] = arguments;
       Array.from(document.querySelectorAll('button')).find((b) => b.textContent === label).click();`,
      direction === 'entrada' ? FLUXO_PAGE.entrada : FLUXO_PAGE.saida,
    );
    await this.app.waitFor(open, { message: 'the hand-entry dialog' });
    // A refused confirm leaves the dialog open: fill and confirm again.
    const fields = [
      [FLUXO_PAGE.reason, reason],
      [FLUXO_PAGE.responsible, responsible],
      [FLUXO_PAGE.amount, amount],
    ].map(([placeholder, value]) => ({ selector: `[placeholder="${placeholder}"]`, value }));
    await this.app.waitFor(
      async () => {
        if (!(await open())) return true;
        await fillUntilHeld(this.app, fields, 'the hand-entry fields');
        await clickButton(this.app, 'Confirmar');
        const end = Date.now() + 3000;
        while (Date.now() < end) {
          if (!(await open())) return true;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        return false;
      },
      { message: 'the hand-entry dialog to close', timeoutMs: 30000 },
    );
  }

  async check(): Promise<void> {
    await this.app.run(
      `const [label] = arguments; Array.from(document.querySelectorAll('button')).find((b) => b.textContent === label).click();`,
      FLUXO_PAGE.check,
    );
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }
}

export class RelatoriosPage {
  constructor(private readonly app: KestrovaApp) {}

  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(CARD_VALUE, title);
  }
}

// ------------------------------------------------ receivables and receipts

export const COBRANCAS_PAGE = {
  path: '/cobrancas',
  nova: 'Nova cobrança',
  criar: 'Criar',
  salvar: 'Salvar',
  modal: '.modal-content',
  picker: 'Digite o nome do cliente...',
  quickCreate: (nome: string) => `Criar "${nome}"`,
  clienteCriado: 'Cliente criado com sucesso!',
  criada: 'Cobrança criada com sucesso!',
  atualizada: 'Cobrança atualizada.',
  editTitle: 'Editar cobrança',
  labels: { valor: 'Valor *', vencimento: 'Vencimento *', status: 'Status *', descricao: 'Descrição *' },
} as const;

export const RECIBO_PAGE = {
  path: '/recibo',
  gerar: '+ Gerar recibo',
  confirmar: 'Gerar',
  modal: '.modal-content',
  avulso: 'Ex.: João da Silva',
  valor: '0,00',
  descricao: 'Descreva o que está sendo recebido…',
  gerado: 'Recibo gerado com sucesso!',
  excluido: '✅ Recibo excluído e estornado no fluxo de caixa!',
  deleteTitle: 'Excluir recibo',
} as const;

export interface NovaCobranca {
  cliente: string;
  valor: string;
  vencimento: string; // YYYY-MM-DD
  descricao: string;
}

export class CobrancasPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.cobrancas-page .fin-toolbar');"), { message: 'the receivables page' });
  }

  /** A pending receivable for a customer made by the picker's quick create. */
  async createWithNewCustomer(c: NovaCobranca): Promise<void> {
    const collected = await watchToasts(this.app);
    await clickButton(this.app, COBRANCAS_PAGE.nova);
    const modal = COBRANCAS_PAGE.modal;
    await fillUntilHeld(this.app, [{ selector: `${modal} [placeholder="${COBRANCAS_PAGE.picker}"]`, value: c.cliente }], 'the customer picker');
    await clickButton(this.app, COBRANCAS_PAGE.quickCreate(c.cliente), modal);
    await waitForToast(this.app, collected, COBRANCAS_PAGE.clienteCriado, 'the customer created toast');
    const { labels } = COBRANCAS_PAGE;
    await fillUntilHeld(
      this.app,
      [
        { scope: modal, label: labels.valor, value: c.valor },
        { scope: modal, label: labels.vencimento, value: c.vencimento },
        { scope: modal, label: labels.descricao, value: c.descricao },
      ],
      'the receivable fields',
    );
    await clickButton(this.app, COBRANCAS_PAGE.criar, modal);
    await waitForToast(this.app, collected, COBRANCAS_PAGE.criada, 'the receivable created toast');
  }

  /** Opens the customer's receivable, sets it "Paga" (cash) and saves. */
  async markPaid(cliente: string): Promise<void> {
    const collected = await watchToasts(this.app);
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const [cliente, title] = arguments;
           const card = Array.from(document.querySelectorAll('.fin-card')).find((c) => c.querySelector('strong')?.textContent === cliente);
           const b = card && card.querySelector('button[title="' + title + '"]');
           if (!b) return false; b.click(); return true;`,
          cliente,
          COBRANCAS_PAGE.editTitle,
        ),
      { message: `the receivable of "${cliente}"` },
    );
    await fillUntilHeld(this.app, [{ scope: COBRANCAS_PAGE.modal, label: COBRANCAS_PAGE.labels.status, value: 'paga' }], 'the receivable status');
    await clickButton(this.app, COBRANCAS_PAGE.salvar, COBRANCAS_PAGE.modal);
    await waitForToast(this.app, collected, COBRANCAS_PAGE.atualizada, 'the receivable updated toast');
  }
}

export class ReciboPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.recibo-page .ks-stats-grid');"), { message: 'the receipts page' });
  }

  /** A receipt for a one-off customer. */
  async generate(avulso: string, valor: string, descricao: string): Promise<void> {
    const collected = await watchToasts(this.app);
    await clickButton(this.app, RECIBO_PAGE.gerar);
    await fillUntilHeld(
      this.app,
      [
        [RECIBO_PAGE.avulso, avulso],
        [RECIBO_PAGE.valor, valor],
        [RECIBO_PAGE.descricao, descricao],
      ].map(([placeholder, value]) => ({ selector: `${RECIBO_PAGE.modal} [placeholder="${placeholder}"]`, value })),
      'the receipt fields',
    );
    await clickButton(this.app, RECIBO_PAGE.confirmar, RECIBO_PAGE.modal);
    await waitForToast(this.app, collected, RECIBO_PAGE.gerado, 'the receipt generated toast');
  }

  /** Deletes the first receipt card behind the deletion code. */
  async deleteFirst(code: string): Promise<void> {
    await this.app.waitFor(
      () => this.app.run<boolean>(`const b = document.querySelector('.fin-card button[title="${RECIBO_PAGE.deleteTitle}"]'); if (!b) return false; b.click(); return true;`),
      { message: 'the delete button of a receipt' },
    );
    const collected = await watchToasts(this.app);
    await confirmDeletionCode(this.app, code);
    await this.app.waitFor(async () => (await collected()).includes(RECIBO_PAGE.excluido), { timeoutMs: 20000, message: 'the receipt deleted toast' });
  }
}

/**
 * Writes ledger rows straight into the store's records table as plain JSON
 * (the store reads unencrypted values as they are), as a damaged or older
 * ledger would hold them; the page sees them after its next load.
 */
export async function plantLedgerRows(app: KestrovaApp, profile: Profile, rows: Array<Record<string, unknown> & { id: string }>): Promise<void> {
  const storeId = await new DataStoreView(app).storedStoreId();
  await app.runAsync(
    `const [db, rows] = args;
     ${HOST_CALL}
     await call('sql|load', { db });
     for (const row of rows) {
       await call('sql|execute', {
         db,
         query: 'INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ($1, $2, $3, $4, $5)',
         values: ['finance::' + row.id, 'finance', row.id, JSON.stringify(row), Date.now()],
       });
     }`,
    `sqlite::${join(profile.appData, DATA_STORE.dbFolder, storeDbFileName(storeId))}`,
    rows,
  );
}
