// The products page (/produtos) and the stock page (/estoque). Selectors and
// texts live here. The product form's fields are found by their `name`,
// which the page keeps stable for this purpose.
import type { KestrovaApp } from '../harness/app';
import { CLICK_BUTTON, fillUntilHeld, SET_FIELD, TOASTS, waitForToast, watchToasts } from './shared-scripts';

export const PRODUTOS_PAGE = {
  path: '/produtos',
  heading: 'Produtos',
  novo: 'Novo produto',
  criar: 'Criar',
  form: '#produto-form',
  criado: 'Produto criado com sucesso!',
  fotoAdicionada: 'Foto do produto adicionada.',
  normal: 'Normal',
} as const;

export const ESTOQUE_PAGE = {
  path: '/estoque',
  total: 'Total de Produtos',
  baixo: 'Estoque Baixo',
  zerado: 'Estoque Zerado',
  salvar: 'Salvar ajuste',
} as const;

/** What the form takes; texts as typed. Absent fields stay empty. */
export interface NovoProduto {
  nome: string;
  preco: string;
  estoque: string;
  marca?: string;
  modelo?: string;
  descricao?: string;
  custo?: string;
  codigoBarras?: string;
  categoria?: string;
  ativo?: 'Ativo' | 'Inativo';
}


const CARD_VALUE = `const [title] = arguments;
  const card = Array.from(document.querySelectorAll('.stat-card')).find((c) => c.querySelector('.stat-title')?.textContent === title);
  return card ? card.querySelector('.stat-value').textContent : null;`;

export class ProdutosPage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.produtos-page');"), { message: 'the products page' });
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }

  async openNewForm(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>(CLICK_BUTTON, PRODUTOS_PAGE.novo), { message: 'the "Novo produto" button' });
    await this.app.waitFor(() => this.app.run<boolean>(`return !!document.querySelector('${PRODUTOS_PAGE.form}');`), { message: 'the product form' });
  }

  async fill(produto: Partial<NovoProduto>): Promise<void> {
    const fields = Object.entries(produto).filter((e): e is [string, string] => e[1] !== undefined);
    await fillUntilHeld(
      this.app,
      fields.map(([name, value]) => ({ selector: `${PRODUTOS_PAGE.form} [name="${name}"]`, value })),
      'the product fields',
    );
  }

  /**
   * Attaches a picture of the given size, drawn in the page as a PNG file, to
   * the form's photo field, as choosing a file does; waits for the photo toast.
   */
  async attachPhoto(width: number, height: number): Promise<void> {
    await this.app.runAsync(
      `const [form, width, height] = args;
       const canvas = document.createElement('canvas');
       canvas.width = width;
       canvas.height = height;
       const ctx = canvas.getContext('2d');
       ctx.fillStyle = '#2a6';
       ctx.fillRect(0, 0, width, height);
       ctx.fillStyle = '#fff';
       ctx.fillRect(width / 4, height / 4, width / 2, height / 2);
       const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
       const file = new File([blob], 'foto.png', { type: 'image/png' });
       const input = document.querySelector(form + ' input[type="file"]');
       const dt = new DataTransfer();
       dt.items.add(file);
       input.files = dt.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      PRODUTOS_PAGE.form,
      width,
      height,
    );
    await this.app.waitFor(async () => (await this.toasts()).includes(PRODUTOS_PAGE.fotoAdicionada), { message: 'the photo toast' });
  }

  /** The form preview's data URL type and the picture's size. */
  photoPreview(): Promise<{ type: string; width: number; height: number } | null> {
    return this.app.runAsync(
      `const img = document.querySelector('${PRODUTOS_PAGE.form} .produto-foto-preview img');
       if (!img) return null;
       if (!img.complete) await new Promise((r) => { img.onload = r; img.onerror = r; });
       const m = /^data:([^;,]*)/.exec(img.getAttribute('src') || '');
       return { type: m ? m[1] : '', width: img.naturalWidth, height: img.naturalHeight };`,
    );
  }

  /** Clicks "Criar" and waits for the form to close with the success toast. */
  async submitNew(): Promise<void> {
    const collected = await watchToasts(this.app);
    await this.app.waitFor(() => this.app.run<boolean>(CLICK_BUTTON, PRODUTOS_PAGE.criar), { message: `the button "${PRODUTOS_PAGE.criar}"` });
    await waitForToast(this.app, collected, PRODUTOS_PAGE.criado, 'the product created toast');
    await this.app.waitFor(async () => !(await this.app.run<boolean>(`return !!document.querySelector('${PRODUTOS_PAGE.form}');`)), {
      message: 'the product form to close',
    });
  }

  /** Creates one product through the form; the page must be shown. */
  async create(produto: NovoProduto): Promise<void> {
    await this.openNewForm();
    await this.fill(produto);
    await this.submitNew();
    await this.waitForListed(produto.nome);
  }

  /** Names of the products the page shows now (either view). */
  listedNames(): Promise<string[]> {
    return this.app.run<string[]>(
      "return Array.from(document.querySelectorAll('.produto-linha-nome strong, .produto-card h3')).map((e) => e.textContent.trim());",
    );
  }

  async waitForListed(nome: string): Promise<void> {
    await this.app.waitFor(async () => (await this.listedNames()).includes(nome), { message: `"${nome}" in the product list` });
  }
}

export class EstoquePage {
  constructor(private readonly app: KestrovaApp) {}

  async waitUntilShown(): Promise<void> {
    await this.app.waitFor(() => this.app.run<boolean>("return !!document.querySelector('.estoque-page');"), { message: 'the stock page' });
  }

  count(title: string): Promise<string | null> {
    return this.app.run<string | null>(CARD_VALUE, title);
  }

  /** The level badge and stock line of a product's card, or null when it is not shown. */
  card(nome: string): Promise<{ badge: string; atual: string } | null> {
    return this.app.run(
      `const [nome] = arguments;
       const card = Array.from(document.querySelectorAll('.estoque-card')).find((c) => c.querySelector('h3').textContent === nome);
       return card ? { badge: card.querySelector('.estoque-badge').textContent, atual: card.querySelector('.estoque-atual').textContent } : null;`,
      nome,
    );
  }

  /** Types the new stock into the product's card and saves it. */
  async setStock(nome: string, estoque: string): Promise<void> {
    await this.app.waitFor(() => this.card(nome), { message: `the stock card of "${nome}"` });
    const card = `const card = Array.from(document.querySelectorAll('.estoque-card')).find((c) => c.querySelector('h3').textContent === arguments[0]);`;
    await this.app.run(
      `${SET_FIELD}
       ${card}
       setField(card.querySelector('input'), arguments[1]);`,
      nome,
      estoque,
    );
    // A second script: the page takes the typed value on its next render.
    await this.app.run(`${card} Array.from(card.querySelectorAll('button')).find((b) => b.textContent.trim() === arguments[1]).click();`, nome, ESTOQUE_PAGE.salvar);
  }
}
