// How the pages fit the window, read from the real layout: texts cut or
// running out of their boxes, values broken across lines, and toasts lying
// over a dialog's buttons. Selectors and page texts live here.
import type { KestrovaApp } from '../harness/app';

/** The list and card pages checked at each width, with the view to switch to first (a button's text), if any. */
export const LIST_PAGES: ReadonlyArray<{ path: string; view?: string }> = [
  { path: '/produtos' },
  { path: '/produtos', view: 'Normal' },
  { path: '/estoque' },
  { path: '/fluxo-caixa' },
  { path: '/financeiro' },
  { path: '/relatorios' },
  { path: '/backup' },
];

export const LAYOUT_WIDTHS = [
  { width: 1024, height: 700 },
  { width: 1366, height: 768 },
] as const;

export const SALE_DIALOG_BUTTONS = ['Cancelar', 'Finalizar Venda'] as const;
export const DIALOG_CLOSE = '.modal-content .modal-close';
/** The sale form's submit button, in the dialog's action row. */
export const FINALIZAR_BUTTON = '.modal-footer button[form="venda-form"]';

export interface TextFault {
  text: string;
  element: string;
  fault: 'cut without an ellipsis' | 'ellipsis without the full text' | 'runs out of its box';
}

// Every box in the page area that holds text and is narrower than it. A
// clipping box is fine only when it ends its own text in an ellipsis (a
// block box: on a flex or grid box the ellipsis never shows, its items are
// cut instead) and the full text is a title away; a box that does not clip
// may not overflow with its own text at all.
const TEXT_FAULTS = `
  const area = document.querySelector('.main-content');
  if (!area) return [];
  const faults = [];
  const describe = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\\s+/).join('.') : '');
  const ownText = (el) => Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
  for (const el of area.querySelectorAll('*')) {
    if (el.closest('svg') || el.matches('input, textarea, select, option')) continue;
    const cs = getComputedStyle(el);
    if (cs.display === 'none' || cs.display === 'contents' || cs.display === 'inline' || cs.visibility === 'hidden') continue;
    if (cs.overflowX === 'auto' || cs.overflowX === 'scroll') continue;
    const text = (el.textContent || '').trim();
    if (text === '' || el.scrollWidth <= el.clientWidth + 1) continue;
    const clips = cs.overflowX !== 'visible';
    if (!clips) {
      if (ownText(el)) faults.push({ text: text.slice(0, 80), element: describe(el), fault: 'runs out of its box' });
      continue;
    }
    const blockBox = ['block', 'inline-block', 'list-item', 'table-cell', 'flow-root'].includes(cs.display);
    if (cs.textOverflow !== 'ellipsis' || !blockBox || !ownText(el)) {
      faults.push({ text: text.slice(0, 80), element: describe(el), fault: 'cut without an ellipsis' });
      continue;
    }
    const titled = el.closest('[title]');
    if (!titled || !titled.getAttribute('title').includes(text.slice(0, 20))) {
      faults.push({ text: text.slice(0, 80), element: describe(el), fault: 'ellipsis without the full text' });
    }
  }
  return faults;
`;

// The metric cards' values whose text is drawn on more than one line.
const BROKEN_VALUES = `
  const broken = [];
  for (const v of document.querySelectorAll('.main-content .stat-value, .main-content .movx-amount')) {
    const range = document.createRange();
    range.selectNodeContents(v);
    const tops = new Set(Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    if (tops.size > 1) broken.push(v.textContent.trim());
  }
  return broken;
`;

// Label and value pairs drawn as one run of text ("STORE_ID atuallocal"):
// the value starts on the label's line, less than a space after it.
const RUN_TOGETHER = `
  const joined = [];
  for (const grid of document.querySelectorAll('.main-content .backup-restore-status-grid')) {
    for (const label of grid.querySelectorAll('span')) {
      const value = label.nextElementSibling;
      if (!value) continue;
      const a = label.getBoundingClientRect();
      const b = value.getBoundingClientRect();
      const sameLine = b.top < a.bottom && a.top < b.bottom;
      if (sameLine && b.left - a.right < 4) joined.push(label.textContent.trim() + value.textContent.trim());
    }
  }
  return joined;
`;

export interface ButtonReach {
  button: string;
  found: boolean;
  /** Whether a toast's box meets the button's box. */
  covered: boolean;
  /** Whether a click at the button's centre reaches the button. */
  reached: boolean;
}

const BUTTON_REACH = `
  const [labels, closeSelector] = arguments;
  const toasts = Array.from(document.querySelectorAll('.toast')).map((t) => t.getBoundingClientRect());
  const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const dialog = document.querySelector('.modal-content');
  const buttons = labels.map((label) => [label, dialog && Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent.trim() === label)]);
  buttons.push(['×', document.querySelector(closeSelector)]);
  return buttons.map(([label, button]) => {
    if (!button) return { button: label, found: false, covered: false, reached: false };
    const box = button.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return { button: label, found: true, covered: toasts.some((t) => meets(t, box)), reached: !!hit && button.contains(hit) };
  });
`;

export class LookChecks {
  constructor(private readonly app: KestrovaApp) {}

  textFaults(): Promise<TextFault[]> {
    return this.app.run<TextFault[]>(TEXT_FAULTS);
  }

  brokenValues(): Promise<string[]> {
    return this.app.run<string[]>(BROKEN_VALUES);
  }

  labelsRunIntoValues(): Promise<string[]> {
    return this.app.run<string[]>(RUN_TOGETHER);
  }

  saleDialogButtons(): Promise<ButtonReach[]> {
    return this.app.run<ButtonReach[]>(BUTTON_REACH, [...SALE_DIALOG_BUTTONS], DIALOG_CLOSE);
  }

  toastCount(): Promise<number> {
    return this.app.run<number>("return document.querySelectorAll('.toast').length;");
  }

  /** Resizes the window and waits until the page has the width. */
  async resize(width: number, height: number): Promise<void> {
    await this.app.client.setWindowRect(null, null, width, height).catch(() => undefined);
    await this.app.waitFor(async () => (await this.app.run<number>('return window.innerWidth;')) <= width, {
      timeoutMs: 5000,
      message: `a window ${width} px wide`,
    });
  }
}
