// The service-order page (/ordens). Selectors and page texts live here.
import type { KestrovaApp } from '../harness/app';
import { SET_FIELD, TOASTS, waitForToast, watchToasts } from './shared-scripts';

export const ORDENS_PAGE = {
  path: '/ordens',
  title: 'Ordens de serviço',
  newOrder: 'Nova ordem',
  newTitle: 'Nova Ordem de Serviço',
  editTitle: 'Editar Ordem de Serviço',
  picker: 'Digite o nome do cliente...',
  quickCreate: (nome: string) => `Criar "${nome}"`,
  customerCreated: 'Cliente criado com sucesso!',
  created: (numero: string) => `Ordem ${numero} criada com sucesso!`,
  updated: (numero: string) => `Ordem ${numero} atualizada com sucesso!`,
  deleted: '✅ Ordem excluída e estornada no fluxo de caixa!',
  deleteTitle: 'Excluir ordem',
  editTitle2: 'Editar ordem',
  codePlaceholder: 'Digite a senha',
  codeConfirm: '🗑️ Confirmar Exclusão',
  printLabel: (width: '80' | '58') => `Imprimir O.S. em ${width}mm`,
  checklistTitle: 'Checklist',
} as const;

// Sets a React-controlled field of the order form by its name, as typing or
// choosing does.
const SET_FIELDS = `${SET_FIELD}
  const [fields] = arguments;
  const form = document.querySelector('#ordem-form');
  for (const [name, value] of fields) {
    const el = form.querySelector('[name="' + name + '"]');
    if (!el) throw new Error('no field ' + name);
    setField(el, value);
  }
  return fields.every(([name, value]) => form.querySelector('[name="' + name + '"]').value === value);`;

export class OrdensPage {
  constructor(private readonly app: KestrovaApp) {}

  waitUntilShown(timeoutMs = 20000): Promise<boolean> {
    return this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.ordens-page .ks-page-header__title');"), {
      timeoutMs,
      message: 'the service-order page',
    });
  }

  private clickButton(label: string, scope = 'document'): Promise<void> {
    return this.app.run(
      `const [label] = arguments;
       const b = Array.from(${scope}.querySelectorAll('button')).find((x) => x.textContent.trim() === label && !x.disabled);
       if (!b) throw new Error('no enabled button ' + label);
       b.click();`,
      label,
    );
  }

  async openNew(): Promise<void> {
    await this.clickButton(ORDENS_PAGE.newOrder);
    await this.waitForForm(ORDENS_PAGE.newTitle);
  }

  waitForForm(title: string): Promise<boolean> {
    return this.app.waitFor(
      () => this.app.run<boolean>('return !!document.querySelector("#ordem-form") && document.body.textContent.includes(arguments[0]);', title),
      { message: `the form "${title}"` },
    );
  }

  formOpen(): Promise<boolean> {
    return this.app.run('return !!document.querySelector("#ordem-form");');
  }

  /** Types a new customer's name into the picker and takes the quick create. */
  async quickCreateCustomer(nome: string): Promise<void> {
    // typed with real keys: the picker opens its list on focus and input
    const found = (await this.app.client.findElement('css selector', `input[placeholder="${ORDENS_PAGE.picker}"]`)) as Record<string, string>;
    await this.app.client.elementSendKeys(Object.values(found)[0], nome);
    await this.app.waitFor(
      () => this.app.run<boolean>("return Array.from(document.querySelectorAll('button')).some((b) => b.textContent === arguments[0]);", ORDENS_PAGE.quickCreate(nome)),
      { message: 'the quick create' },
    );
    const collected = await watchToasts(this.app);
    await this.clickButton(ORDENS_PAGE.quickCreate(nome));
    // The picker shows the typed name at once; the customer is saved (and
    // chosen) only when its toast comes.
    await waitForToast(this.app, collected, ORDENS_PAGE.customerCreated, 'the quick-created customer saved', 20000);
    await this.app.waitFor(
      () => this.app.run<boolean>('return document.querySelector(\'input[placeholder="\' + arguments[0] + \'"]\').value === arguments[1];', ORDENS_PAGE.picker, nome),
      { message: 'the new customer chosen' },
    );
  }

  /** Sets the fields and reads them back; a value the page did not take is set again. */
  async setFields(fields: Array<[string, string]>): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>(SET_FIELDS, fields), { timeoutMs: 10000, intervalMs: 300, message: `the fields ${fields.map((f) => f[0]).join(', ')}` });
  }

  /** Ticks the check box whose label reads `label` inside the form part `scope`. */
  tick(label: string, scope = '#ordem-form'): Promise<void> {
    return this.app.run(
      `const [label, scope] = arguments;
       const l = Array.from(document.querySelector(scope).querySelectorAll('label.os-check')).find((x) => x.textContent.trim() === label);
       if (!l) throw new Error('no check box ' + label);
       l.querySelector('input').click();`,
      label,
      scope,
    );
  }

  /** Draws the unlock pattern with real pointer actions: press on the first dot, move over the others, release. */
  async drawPattern(dots: number[]): Promise<void> {
    await this.app.run("document.querySelector('.pattern-lock-grid').scrollIntoView({ block: 'center' });");
    const centres = await this.app.run<Array<[number, number]>>(
      `return arguments[0].map((i) => {
         const r = document.querySelector('.pattern-lock-dot[data-index="' + i + '"]').getBoundingClientRect();
         return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
       });`,
      dots,
    );
    const [first, ...rest] = centres;
    const actions: Array<Record<string, unknown>> = [
      { type: 'pointerMove', duration: 0, origin: 'viewport', x: first[0], y: first[1] },
      { type: 'pointerDown', button: 0 },
    ];
    for (const [x, y] of rest) actions.push({ type: 'pointerMove', duration: 150, origin: 'viewport', x, y });
    actions.push({ type: 'pointerUp', button: 0 });
    await this.app.client.performActions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
    await this.app.client.releaseActions().catch(() => undefined);
  }

  patternValue(): Promise<string> {
    return this.app.run("return document.querySelector('.pattern-lock-value').value;");
  }

  submit(): Promise<void> {
    return this.app.run("document.querySelector('#ordem-form').requestSubmit();");
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  waitForToast(text: string, timeoutMs = 20000): Promise<boolean> {
    return this.app.waitFor(async () => (await this.toasts()).includes(text), { timeoutMs, message: `the toast "${text}"` });
  }

  /** The card's text and its actions' titles, by the order's number. */
  card(numero: string): Promise<{ id: string; text: string; titles: string[] } | null> {
    return this.app.run(
      `const card = document.querySelector('.os-card[data-numero="' + arguments[0] + '"]');
       if (!card) return null;
       return { id: card.getAttribute('data-ordem-id'), text: card.textContent.replace(/\\u00a0/g, ' '), titles: Array.from(card.querySelectorAll('[title]')).map((e) => e.getAttribute('title')) };`,
      numero,
    );
  }

  waitForCard(numero: string, contains = ''): Promise<{ id: string; text: string; titles: string[] }> {
    return this.app.waitFor(
      async () => {
        const c = await this.card(numero);
        return c && c.text.includes(contains) ? c : null;
      },
      { timeoutMs: 20000, message: `the card of ${numero} with "${contains}"` },
    );
  }

  async edit(numero: string): Promise<void> {
    await this.app.run(`document.querySelector('.os-card[data-numero="' + arguments[0] + '"] [title="${ORDENS_PAGE.editTitle2}"]').click();`, numero);
    await this.waitForForm(ORDENS_PAGE.editTitle);
  }

  /** Saves the open form and waits for it to close on the success toast. */
  async saveAndWait(toast: string): Promise<void> {
    const collected = await watchToasts(this.app);
    await this.submit();
    await waitForToast(this.app, collected, toast, `the toast "${toast}"`, 20000);
    await this.app.waitFor(async () => !(await this.formOpen()), { message: 'the form to close' });
  }

  /** The card's print button for the paper width (80 or 58 mm). */
  printOrder(numero: string, width: '80' | '58'): Promise<void> {
    return this.clickCardAction(numero, `[aria-label="${ORDENS_PAGE.printLabel(width)}"]`);
  }

  /** The card's checklist button. */
  printChecklist(numero: string): Promise<void> {
    return this.clickCardAction(numero, `[title="${ORDENS_PAGE.checklistTitle}"]`);
  }

  private clickCardAction(numero: string, selector: string): Promise<void> {
    return this.app.run(
      `const b = document.querySelector('.os-card[data-numero="' + arguments[0] + '"] ' + arguments[1]);
       if (!b) throw new Error('no card action ' + arguments[1]);
       b.click();`,
      numero,
      selector,
    );
  }

  async deleteWithCode(numero: string, code: string): Promise<void> {
    await this.app.run(`document.querySelector('.os-card[data-numero="' + arguments[0] + '"] [title="${ORDENS_PAGE.deleteTitle}"]').click();`, numero);
    await this.app.waitFor(() => this.app.run<boolean>('return !!document.querySelector(\'input[placeholder="\' + arguments[0] + \'"]\');', ORDENS_PAGE.codePlaceholder), {
      message: 'the deletion prompt',
    });
    // typed with real keys, as the picker's name: a value set from a script
    // into a field the dialog is focusing can be lost
    const found = (await this.app.client.findElement('css selector', `input[placeholder="${ORDENS_PAGE.codePlaceholder}"]`)) as Record<string, string>;
    await this.app.client.elementSendKeys(Object.values(found)[0], code);
    await this.app.waitFor(
      () => this.app.run<boolean>("const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent === arguments[0]); return !!b && !b.disabled;", ORDENS_PAGE.codeConfirm),
      { message: 'the confirm button' },
    );
    await this.clickButton(ORDENS_PAGE.codeConfirm);
  }
}
