// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wholeReads } from '../test-support/data-faults';
import { freshSales, STORE, produtoDe } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

// Window events of the product service, in the order they fired.
function recordEvents(): string[] {
  const seen: string[] = [];
  for (const name of ['kestrova-produto-criado', 'kestrova-produto-atualizado']) {
    window.addEventListener(name, (e) => seen.push(`${name}:${JSON.stringify((e as CustomEvent).detail)}`));
  }
  window.addEventListener('storage', (e) => {
    if ((e as StorageEvent).key === 'kestrova-produtos-updated') seen.push(`storage:${/^\d+$/.test((e as StorageEvent).newValue ?? '')}`);
  });
  return seen;
}

describe('creating a product', () => {
  it('saves a product of price 0 without stock as active with stock 0, trimmed and stamped', async () => {
    const { sales } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: '  Capa  ', preco: 0, marca: ' Acme ' }));
    expect(p).toMatchObject({ nome: 'Capa', marca: 'Acme', preco: 0, estoque: 0, ativo: true, storeId: STORE });
    expect(p.created_at).toBe(p.updated_at);
    expect((await sales.listarProdutosAsync()).map((x) => x.id)).toEqual([p.id]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a blank name', { nome: '   ', preco: 1 }, 'Nome do produto é obrigatório'],
    ['a negative cost', { nome: 'A', preco: 1, custo: -1 }, 'Preço e custo não podem ser negativos'],
    ['a negative price', { nome: 'A', preco: -1 }, 'Preço e custo não podem ser negativos'],
    ['no price', { nome: 'A' }, 'Produto criado é inválido'],
    ['a NaN price', { nome: 'A', preco: Number.NaN }, 'Produto criado é inválido'],
    ['an infinite cost', { nome: 'A', preco: 1, custo: Infinity }, 'Produto criado é inválido'],
    ['an infinite stock', { nome: 'A', preco: 1, estoque: -Infinity }, 'Produto criado é inválido'],
  ])('refuses %s with its reason, writing nothing', async (_name, dados, motivo) => {
    const { sales, faults } = await freshSales();
    faults.clear();
    expect(await sales.criarProduto(dados as never)).toEqual({ ok: false, motivo });
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining(motivo));
    expect(faults.calls.filter((c) => c.cmd === 'sql|execute' && String(c.args.query).startsWith('INSERT INTO records'))).toEqual([]);
  });

  it('fires the created event then the storage event, and nothing when the write fails', async () => {
    const { sales, faults } = await freshSales();
    const seen = recordEvents();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1 }));
    expect(seen).toEqual([`kestrova-produto-criado:{"id":"${p.id}"}`, 'storage:true']);
    seen.length = 0;
    faults.fail((cmd, args) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records'), 'disk full');
    expect(await sales.criarProduto({ nome: 'B', preco: 1 })).toEqual({
      ok: false,
      motivo: 'Erro ao criar produto. Verifique os dados e tente novamente.',
    });
    expect(seen).toEqual([]);
  });
});

describe('moving stock', () => {
  const SALVAR_FALHOU = 'Não foi possível salvar o estoque. Nada foi alterado.';
  it.each<[string, number, number | undefined, boolean, string]>([
    ['a move below the minimum', -6, 0, false, 'Estoque insuficiente para "A". Disponivel: 5. Ajuste a quantidade ou reponha o estoque.'],
    ['a move whose transaction fails', -1, undefined, true, SALVAR_FALHOU],
  ])('refuses %s with its reason and leaves the stored stock', async (_name, delta, minimo, falha, motivo) => {
    const { sales, data, faults } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1, estoque: 5 }));
    if (falha) faults.fail((cmd, args) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records'), 'disk I/O error');
    expect(await sales.moverEstoque(p.id, delta, minimo)).toEqual({ ok: false, motivo });
    faults.clear();
    expect(((await data.produtosRepo.listAsync()) as unknown as Array<{ estoque: number }>)[0].estoque).toBe(5);
  });
});

describe('updating and deleting a product', () => {
  it('an update of the stock alone fires created, storage, updated, storage', async () => {
    const { sales } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1, estoque: 5 }));
    const seen = recordEvents();
    const saved = produtoDe(await sales.atualizarProduto(p.id, { estoque: 3 }));
    expect(saved).toMatchObject({ id: p.id, estoque: 3, created_at: p.created_at, storeId: STORE });
    const detail = `{"id":"${p.id}"}`;
    expect(seen).toEqual([`kestrova-produto-criado:${detail}`, 'storage:true', `kestrova-produto-atualizado:${detail}`, 'storage:true']);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['a blank name', { nome: '  ' }, 'Nome do produto não pode ser vazio'],
    ['a negative price', { preco: -0.5 }, 'Preço não pode ser negativo'],
    ['a negative cost', { custo: -2 }, 'Custo não pode ser negativo'],
    ['a NaN stock', { estoque: Number.NaN }, 'Produto atualizado é inválido'],
  ])('refuses an update with %s, answering its reason, and changes nothing', async (_name, patch, motivo) => {
    const { sales } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1, estoque: 5 }));
    const seen = recordEvents();
    expect(await sales.atualizarProduto(p.id, patch)).toEqual({ ok: false, motivo });
    expect((await sales.listarProdutosAsync())[0]).toEqual(p);
    expect(seen).toEqual([]);
  });

  it('trims the named text fields of a patch and keeps the others', async () => {
    const { sales } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1, categoria: 'Capas', modelo: 'X' }));
    const saved = produtoDe(await sales.atualizarProduto(p.id, { nome: ' B ', categoria: ' Películas ' }));
    expect(saved).toMatchObject({ nome: 'B', categoria: 'Películas', modelo: 'X' });
  });

  it('an update or delete of an unknown id is refused and fires nothing', async () => {
    const { sales } = await freshSales();
    await sales.listarProdutosAsync();
    const seen = recordEvents();
    expect(await sales.atualizarProduto('nope', { estoque: 1 })).toEqual({ ok: false, motivo: 'Produto com id nope não encontrado' });
    expect(await sales.deletarProduto('nope')).toBe(false);
    expect(seen).toEqual([]);
  });

  it('a delete fires the updated event and removes the row', async () => {
    const { sales } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'A', preco: 1 }));
    const seen = recordEvents();
    expect(await sales.deletarProduto(p.id)).toBe(true);
    expect(seen).toEqual([`kestrova-produto-atualizado:{"id":"${p.id}"}`, 'storage:true']);
    expect(await sales.listarProdutosAsync()).toEqual([]);
  });
});

describe('listing products', () => {
  it('hides stored rows without ativo or with a negative price, and lists the active ones apart', async () => {
    const { data, sales } = await freshSales();
    const db = await data.openStoreDatabase(STORE);
    const rows = [
      { id: 'ok', nome: 'A', preco: 1, estoque: -2, ativo: true },
      { id: 'off', nome: 'B', preco: 1, estoque: 0, ativo: false },
      { id: 'noativo', nome: 'C', preco: 1, estoque: 0 },
      { id: 'neg', nome: 'D', preco: -1, estoque: 0, ativo: true },
      { id: 'nullstock', nome: 'E', preco: 1, estoque: null, ativo: true },
    ];
    for (const [i, row] of rows.entries()) {
      await db.execute('INSERT INTO records VALUES (?, ?, ?, ?, ?)', [`products::${row.id}`, 'products', row.id, JSON.stringify(row), i]);
    }
    expect((await sales.listarProdutosAsync()).map((p) => p.id)).toEqual(['ok', 'off']);
    expect((await sales.listarProdutosAtivosAsync()).map((p) => p.id)).toEqual(['ok']);
    expect(sales.listarProdutosAtivos().map((p) => p.id)).toEqual(['ok']);
    // looked up by id, the same answer as the listing
    const { lerProdutosAtivos } = await import('./janela-produtos');
    expect((await lerProdutosAtivos(['ok', 'off', 'noativo', 'neg', 'nullstock', 'missing'])).map((p) => p.id)).toEqual(['ok']);
  });
});

describe('pinned products', () => {
  it('pins newest first, unpins, keeps at most 24 and announces each change', async () => {
    const { sales } = await freshSales();
    const announced: unknown[] = [];
    window.addEventListener('kestrova:pinned-products-changed', (e) => announced.push((e as CustomEvent).detail));
    expect(sales.togglePinnedProduct('a')).toEqual({ pinned: true, ids: ['a'] });
    expect(sales.togglePinnedProduct('b')).toEqual({ pinned: true, ids: ['b', 'a'] });
    expect(sales.togglePinnedProduct('a')).toEqual({ pinned: false, ids: ['b'] });
    expect(announced).toEqual([{ ids: ['a'] }, { ids: ['b', 'a'] }, { ids: ['b'] }]);
    for (let i = 0; i < 30; i++) sales.togglePinnedProduct(`p${i}`);
    const ids = sales.getPinnedProductIds();
    expect(ids).toHaveLength(24);
    expect(ids[0]).toBe('p29');
    expect(JSON.parse(localStorage.getItem(`kestrova:${STORE}:kestrova-pinned-products:v1`)!)).toEqual(ids);
  });

  it('reads a stored value that is not a list as no pins, and drops duplicates and empty entries on save', async () => {
    const { sales } = await freshSales();
    const key = `kestrova:${STORE}:kestrova-pinned-products:v1`;
    localStorage.setItem(key, '{"a":1}');
    expect(sales.getPinnedProductIds()).toEqual([]);
    localStorage.setItem(key, JSON.stringify(['x', '', 'y', 'x']));
    expect(sales.togglePinnedProduct('z').ids).toEqual(['z', 'x', 'y']);
  });
});

// Product writes on a store from an earlier run, whose catalogue this run has
// not read: each answers from the rows it reads by id (or the host's search
// by bar code) and never reads the catalogue whole; the whole list, read
// afterwards for a reader that still asks for it, agrees with each answer.
describe('product writes read single rows, never the whole catalogue', () => {
  type Sales = Awaited<ReturnType<typeof freshSales>>['sales'];
  interface Caso {
    name: string;
    run: (sales: Sales, ids: { capa: string; cabo: string }) => Promise<unknown>;
    answer: unknown;
    after: Array<[string, number]>;
  }
  const comCodigo = async (sales: Sales, codigo: string) => (await import('./janela-produtos')).produtosPorCodigo(codigo);
  const nomes = (r: unknown) => r as { ok: boolean; produto?: { nome: string; estoque: number }; motivo?: string };
  it.each<Caso>([
    {
      name: 'a create',
      run: async (sales) => nomes(await sales.criarProduto({ nome: 'Fone', preco: 30, estoque: 2 })).produto?.nome,
      answer: 'Fone',
      after: [
        ['Capa', 5],
        ['Cabo', 1],
        ['Fone', 2],
      ],
    },
    {
      name: 'a create with a bar code another product has (bar codes are not unique: both are kept and found)',
      run: async (sales) => {
        const r = nomes(await sales.criarProduto({ nome: 'Capa azul', preco: 12, estoque: 3, codigoBarras: '7891000000017' }));
        return [r.ok, (await comCodigo(sales, '7891000000017')).map((p) => p.nome)];
      },
      answer: [true, ['Capa', 'Capa azul']],
      after: [
        ['Capa', 5],
        ['Cabo', 1],
        ['Capa azul', 3],
      ],
    },
    {
      name: 'an edit of a product this run has not read',
      run: async (sales, { cabo }) => nomes(await sales.atualizarProduto(cabo, { nome: 'Cabo USB-C', preco: 15 })).produto?.nome,
      answer: 'Cabo USB-C',
      after: [
        ['Capa', 5],
        ['Cabo USB-C', 1],
      ],
    },
    {
      name: 'an edit with a blank name, refused',
      run: async (sales, { cabo }) => nomes(await sales.atualizarProduto(cabo, { nome: '  ' })).motivo,
      answer: 'Nome do produto não pode ser vazio',
      after: [
        ['Capa', 5],
        ['Cabo', 1],
      ],
    },
    {
      name: 'an edit of an unknown id, refused',
      run: async (sales) => nomes(await sales.atualizarProduto('nenhum', { preco: 1 })).motivo,
      answer: 'Produto com id nenhum não encontrado',
      after: [
        ['Capa', 5],
        ['Cabo', 1],
      ],
    },
    {
      name: 'a stock move',
      run: async (sales, { capa }) => nomes(await sales.moverEstoque(capa, -2, 0)).produto?.estoque,
      answer: 3,
      after: [
        ['Capa', 3],
        ['Cabo', 1],
      ],
    },
    {
      name: 'a delete',
      run: (sales, { capa }) => sales.deletarProduto(capa),
      answer: true,
      after: [['Cabo', 1]],
    },
    {
      name: 'a delete of an unknown id, refused',
      run: (sales) => sales.deletarProduto('nenhum'),
      answer: false,
      after: [
        ['Capa', 5],
        ['Cabo', 1],
      ],
    },
  ])('$name', async ({ run, answer, after }) => {
    const nodeFs = await import('node:fs');
    const nodeOs = await import('node:os');
    const nodePath = await import('node:path');
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-product-writes-'));
    try {
      const antes = await freshSales({ root });
      const capa = produtoDe(await antes.sales.criarProduto({ nome: 'Capa', preco: 10, estoque: 5, codigoBarras: '7891000000017' })).id;
      const cabo = produtoDe(await antes.sales.criarProduto({ nome: 'Cabo', preco: 8, estoque: 1 })).id;
      await antes.data.flushPendingWrites();

      const { data, faults, sales } = await freshSales({ root, keepStorage: true });
      expect(await data.moveStoreIndex()).toBe(true);
      faults.clear();
      expect(await run(sales, { capa, cabo })).toEqual(answer);
      expect(wholeReads(faults).products ?? 0, 'whole reads of the catalogue').toBe(0);
      // in the order the store keeps them (a write moves a row last on disk): compared by name
      const porNome = (a: [string, number], b: [string, number]) => a[0].localeCompare(b[0]);
      expect((await sales.listarProdutosAsync()).map((p): [string, number] => [p.nome, p.estoque]).sort(porNome)).toEqual([...after].sort(porNome));
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});
