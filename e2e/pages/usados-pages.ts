// The used-device purchase and sale pages, the customer-orders page and the
// customer form as the scenario drives them: field labels, button texts and
// toast texts live here, not in the tests.
import type { KestrovaApp } from '../harness/app';
import { SET_FIELD, TOASTS } from './shared-scripts';

export const COMPRA_PAGE = {
  path: '/compra-usados',
  sellerName: 'Nome do vendedor',
  title: 'Ex: iPhone 11 64GB',
  imei: 'Opcional',
  photos: 'Fotos do aparelho',
  documents: 'Documentos',
  save: 'Salvar compra',
  saved: (n: number) => `Compra salva! ${n} arquivo(s) anexado(s)`,
  savedWithoutFiles: 'Compra salva com sucesso!',
  lastCard: 'Último cadastro',
  showDocs: 'Ver documentos (1)',
  unknownPreview: 'Não foi possível pré-visualizar este tipo de arquivo.',
} as const;

export const USADOS_PAGE_SCOPE = '.usados-page';
export const ENCOMENDAS_PAGE_SCOPE = '.encomendas-page';

export const VENDA_PAGE = {
  path: '/venda-usados',
  stockSearch: 'Buscar aparelho por modelo, IMEI ou valor...',
  confirm: '✅ Confirmar Venda',
  done: 'Venda registrada com sucesso!',
  stockCard: 'Estoque disponível',
} as const;

export const ENCOMENDAS_PAGE = {
  path: '/encomendas',
  create: '+ Nova Encomenda',
  customerSearch: 'Buscar cliente por nome, telefone ou CPF...',
  statuses: ['Solicitada', 'Em Trânsito', 'Recebida', 'Cancelada'],
} as const;

export const CLIENTES_PAGE = {
  path: '/clientes',
  create: 'Novo cliente',
} as const;

// `setField` as typing does, and `byText` for an element by its own text.
const SET_VALUE = `${SET_FIELD}
  const byText = (sel, text) => Array.from(document.querySelectorAll(sel)).find((b) => b.textContent.trim() === text);
`;

export class UsadosPages {
  constructor(private readonly app: KestrovaApp) {}

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  hasText(text: string): Promise<boolean> {
    return this.app.run<boolean>('return document.body.innerText.includes(arguments[0]);', text);
  }

  async clickButton(text: string): Promise<void> {
    const ok = await this.app.run<boolean>(`${SET_VALUE} const b = byText('button', arguments[0]); if (!b) return false; b.click(); return true;`, text);
    if (!ok) throw new Error(`no button "${text}"`);
  }

  /** Fills fields found by placeholder, or by their label's text when `label:` leads the key. */
  async fill(fields: Array<[string, string]>): Promise<void> {
    const missing = await this.app.run<string | null>(
      `${SET_VALUE}
       for (const [key, value] of arguments[0]) {
         let el = null;
         if (key.startsWith('label:')) {
           const label = Array.from(document.querySelectorAll('label')).find((l) => l.firstChild && l.firstChild.textContent.trim() === key.slice(6));
           el = label && label.querySelector('input, textarea, select');
         } else el = document.querySelector('[placeholder="' + key + '"]');
         if (!el) return key;
         setField(el, value);
       }
       return null;`,
      fields,
    );
    if (missing) throw new Error(`no field ${missing}`);
  }

  /** Hands files to a picker the way the user's choice does (WebDriver's file upload). */
  async pick(label: string, path: string): Promise<void> {
    const el = await this.app.client.findElement('css selector', `input[type="file"][aria-label="${label}"]`);
    const id = Object.values(el)[0] as string;
    await this.app.client.elementSendKeys(id, path);
  }

  /** Types into a search-and-select field and clicks the option holding `option`. */
  async choose(placeholder: string, query: string, option: string): Promise<void> {
    await this.app.run(
      `${SET_VALUE} const el = document.querySelector('[placeholder="' + arguments[0] + '"]'); el.focus(); setField(el, arguments[1]);`,
      placeholder,
      query,
    );
    await this.app.waitFor(
      () =>
        this.app.run<boolean>(
          `const o = Array.from(document.querySelectorAll('[role="option"], .option-name')).find((x) => x.textContent.includes(arguments[0]));
           if (!o) return false; o.click(); return true;`,
          option,
        ),
      { message: `the option "${option}"` },
    );
  }

  /** Narrows the window (the window manager may refuse) and answers the page's width. */
  async narrowTo(width: number, height = 700): Promise<number> {
    await this.app.client.setWindowRect(null, null, width, height).catch(() => undefined);
    await this.app
      .waitFor(() => this.app.run<boolean>('return document.documentElement.clientWidth <= arguments[0];', width), { timeoutMs: 5000, message: `a ${width} px window` })
      .catch(() => undefined);
    return this.app.run<number>('return document.documentElement.clientWidth;');
  }

  /** The elements under `scope` that reach past the window's right edge, as "class: text" (none when the page fits). */
  offscreen(scope: string): Promise<string[]> {
    return this.app.run<string[]>(
      `const limit = document.documentElement.clientWidth;
       return Array.from(document.querySelectorAll(arguments[0] + ' *'))
         .filter((el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && r.right > limit + 1; })
         .slice(0, 5)
         .map((el) => String(el.className || el.tagName) + ': ' + (el.textContent || '').trim().slice(0, 40));`,
      scope,
    );
  }

  optionsOf(label: string): Promise<string[]> {
    return this.app.run<string[]>(
      `const label = Array.from(document.querySelectorAll('label')).find((l) => l.firstChild && l.firstChild.textContent.trim() === arguments[0]);
       return Array.from(label.querySelectorAll('option')).map((o) => o.textContent.trim());`,
      label,
    );
  }
}
