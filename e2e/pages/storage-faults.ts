// What the window says when the disk under the store fails: the toast of an
// operation not saved, the blocking notice of a store whose folder vanished,
// and the notice a start shows instead of the login. Texts live here.
import type { KestrovaApp } from '../harness/app';
import { clickButton, watchToasts } from './shared-scripts';
import { VENDAS_PAGE } from './vendas-page';

export const STORAGE_FAULTS = {
  fullPrefix: 'Disco cheio: ',
  full:
    'Disco cheio: não há espaço para gravar os dados da loja, e esta operação não foi salva. ' +
    'O que já estava salvo continua guardado. Libere espaço no disco (apague arquivos que não usa ou esvazie a lixeira) e tente de novo.',
  protectedPrefix: 'A pasta de dados foi removida ou está protegida',
  protectedWrite: 'A pasta de dados foi removida ou está protegida contra gravação: os dados da loja não puderam ser gravados, e esta operação não foi salva.',
  startTitle: 'Os dados da loja não puderam ser abertos',
  goneTitle: 'Dados da loja removidos',
  goneSaveBackup: 'Salvar backup em outro lugar',
  goneClose: 'Fechar o programa',
} as const;

export type SaleOutcome = { saved: true; toast: string } | { saved: false; toast: string };

export class StorageFaultsView {
  constructor(private readonly app: KestrovaApp) {}

  /**
   * Clicks "Finalizar Venda" on the open sale form and answers the first toast
   * that settles it: the sale's, or any other (a refusal).
   */
  async finishSale(): Promise<SaleOutcome> {
    const collected = await watchToasts(this.app);
    await clickButton(this.app, VENDAS_PAGE.finalizar);
    const toast = await this.app.waitFor(async () => (await collected())[0] ?? null, { timeoutMs: 20000, message: 'a toast after "Finalizar Venda"' });
    return toast.startsWith(VENDAS_PAGE.registrada) ? { saved: true, toast } : { saved: false, toast };
  }

  /** The open modals (a notice can stand over a form's), each with its title, text and buttons. */
  modals(): Promise<Array<{ title: string; text: string; buttons: string[] }>> {
    return this.app.run(
      `return Array.from(document.querySelectorAll('[role="dialog"]')).map((m) => {
         const t = m.querySelector('.modal-title');
         return { title: t ? t.textContent.trim() : '', text: m.textContent.replace(/\\u00a0/g, ' '),
                  buttons: Array.from(m.querySelectorAll('button')).map((b) => b.textContent.trim()) };
       });`,
    );
  }

  /** Waits for the modal of this title. */
  waitForModal(title: string, timeoutMs = 20000): Promise<{ title: string; text: string; buttons: string[] }> {
    return this.app.waitFor(async () => (await this.modals()).find((m) => m.title === title) ?? null, {
      timeoutMs,
      message: `the notice "${title}"`,
    });
  }

  /** The whole text of the page, for a notice shown in place of the login. */
  bodyText(): Promise<string> {
    return this.app.run<string>("return document.body.textContent.replace(/\\u00a0/g, ' ');");
  }
}
