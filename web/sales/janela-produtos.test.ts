// @vitest-environment jsdom
// The catalogue's windows (the products page, the sale form's picker, the
// stock page's list and counts) equal a full recomputation over the products
// after creates, edits and deletions; a product is found by name, brand,
// model, category, description word and bar code, accents and case aside.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import type { FiltroStatusProduto } from './catalogo';
import type { Produto } from './types';

const STORE = '45454545-4545-4545-8545-454545454545';

type Data = Awaited<ReturnType<typeof freshData>>['data'];
type Janela = typeof import('./janela-produtos');

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function setup(): Promise<{ data: Data; janela: Janela }> {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const janela = await import('./janela-produtos');
  return { data: fresh.data, janela };
}

let relogio = 0;
function produto(id: string, nome: string, estoque: number, ativo: boolean, extra: Partial<Produto> = {}): Produto {
  const at = new Date(Date.UTC(2026, 0, 1) + (relogio += 60_000)).toISOString();
  return { id, nome, preco: 10, estoque, ativo, created_at: at, updated_at: at, ...extra };
}

const norm = (t: unknown) =>
  (typeof t === 'string' ? t : '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter(Boolean);

// Every query word begins a word of the name, brand, model or category, or
// is a whole word of the description; 3 or more digits also find a bar code
// that begins with them.
function acha(p: Produto, busca: string): boolean {
  if (/^\d{3,}$/.test(busca)) {
    const palavras = [p.nome, p.marca, p.modelo, p.categoria].flatMap(norm);
    return (p.codigoBarras ?? '').startsWith(busca) || palavras.some((w) => w.startsWith(busca));
  }
  const inicio = [p.nome, p.marca, p.modelo, p.categoria].flatMap(norm);
  const inteiras = norm(p.descricao).map((w) => w.slice(0, 12));
  return norm(busca).every((q) => inicio.some((w) => w.startsWith(q.slice(0, 12))) || inteiras.includes(q.slice(0, 12)));
}

const porCriacao = (a: Produto, b: Produto) => (a.created_at! < b.created_at! ? -1 : a.created_at! > b.created_at! ? 1 : a.id < b.id ? -1 : 1);
const porEstoque = (a: Produto, b: Produto) => a.estoque - b.estoque || porCriacao(a, b);

const CONSULTAS: Array<[string, string, FiltroStatusProduto]> = [
  ['the whole catalogue', '', 'todos'],
  ['the active ones', '', 'ativos'],
  ['the inactive ones', '', 'inativos'],
  ['a brand by its beginning', 'SAMS', 'todos'],
  ['a model and a category, active only', 'a15 capa', 'ativos'],
  ['a description word without its accent', 'protecao', 'todos'],
  ['the first digits of a bar code', '789100', 'todos'],
  ['a whole bar code of 13 digits, as scanned', '7891000100103', 'todos'],
  ['a name without its accent', 'pelicula', 'todos'],
];

async function expectEqualsRecomputation(data: Data, janela: Janela, step: string): Promise<void> {
  const todos = ((await data.produtosRepo.listAsync()) as Produto[]).slice().sort(porCriacao);
  for (const [what, busca, status] of CONSULTAS) {
    const esperados = todos.filter((p) => (status === 'todos' || p.ativo === (status === 'ativos')) && (!busca || acha(p, busca)));
    const page = await janela.lerJanelaProdutos({ busca, status, offset: 1, limit: 2 });
    expect(page.total, `${step}: ${what}`).toBe(esperados.length);
    expect(page.totalGeral, `${step}: ${what}`).toBe(todos.length);
    expect(
      page.produtos.map((p) => p.id),
      `${step}: ${what}`,
    ).toEqual(esperados.slice(1, 3).map((p) => p.id));
  }
  for (const busca of ['', 'pel', 'samsung']) {
    const ativos = todos.filter((p) => p.ativo && (!busca || acha(p, busca)));
    const sugestoes = await janela.sugerirProdutosVenda(busca);
    expect(sugestoes.total, `${step}: picker "${busca}"`).toBe(ativos.length);
    expect(
      sugestoes.produtos.map((p) => p.id),
      `${step}: picker "${busca}"`,
    ).toEqual(ativos.slice(0, 8).map((p) => p.id));
  }
  const contagem = await janela.contarEstoqueJanela();
  expect(contagem, step).toEqual({
    total: todos.length,
    baixo: todos.filter((p) => p.estoque > 0 && p.estoque < 10).length,
    zerado: todos.filter((p) => p.estoque === 0).length,
  });
  const baixos = await janela.lerJanelaEstoque({ filtro: 'baixo', offset: 0, limit: 50 });
  expect(
    baixos.produtos.map((p) => p.id),
    step,
  ).toEqual(
    todos
      .filter((p) => p.estoque > 0 && p.estoque < 10)
      .sort(porEstoque)
      .map((p) => p.id),
  );
}

describe('the catalogue read from the record index', () => {
  const sequencias: Array<[string, (data: Data) => Promise<unknown>]> = [
    [
      'creates',
      async (data) => {
        await data.produtosRepo.upsert(
          produto('p1', 'Película de vidro', 5, true, { marca: 'Samsung', modelo: 'A15', categoria: 'Películas', descricao: 'Proteção total' }),
        );
        await data.produtosRepo.upsert(
          produto('p2', 'Capinha silicone', 0, true, { marca: 'Apple', modelo: 'iPhone 13', categoria: 'Capas', codigoBarras: '7891000100103' }),
        );
        await data.produtosRepo.upsert(produto('p3', 'Carregador turbo', 12, false, { marca: 'Samsung', categoria: 'Carregadores' }));
        await data.produtosRepo.upsert(produto('p4', 'Fone Bluetooth', 3, true, { modelo: 'A15', categoria: 'Capa', descricao: 'sem protecao' }));
        await data.produtosRepo.upsert(produto('p5', 'Película fosca', 0.5, true, { marca: 'Samsung' }));
        // sold past its stock: counted neither low nor out of stock
        await data.produtosRepo.upsert(produto('p7', 'Suporte veicular', -2, true, { categoria: 'Suportes' }));
      },
    ],
    [
      'an edit keeps the product in its place and moves stock and status',
      async (data) => {
        const p1 = (await data.produtosRepo.listAsync()).find((p) => p.id === 'p1') as Produto;
        await data.produtosRepo.upsert({ ...p1, estoque: 0, ativo: false, updated_at: '2026-03-01T00:00:00.000Z' });
      },
    ],
    [
      'an edit renames and rebrands',
      async (data) => {
        const p3 = (await data.produtosRepo.listAsync()).find((p) => p.id === 'p3') as Produto;
        await data.produtosRepo.upsert({ ...p3, nome: 'Película privacidade', marca: 'Motorola', estoque: 7, ativo: true });
      },
    ],
    ['a deletion', (data) => data.produtosRepo.remove('p2')],
    [
      'a restore of the collection',
      async (data) => {
        const antes = (await data.produtosRepo.listAsync()) as Produto[];
        await data.produtosRepo.clear();
        await data.produtosRepo.restoreMany([...antes, produto('p6', 'Cabo USB-C', 2, true, { categoria: 'Cabos' })]);
      },
    ],
  ];

  it('the list, the picker and the stock counts equal a full recomputation after each kind of change', async () => {
    const { data, janela } = await setup();
    await data.produtosRepo.listAsync();
    for (const [step, change] of sequencias) {
      await change(data);
      await expectEqualsRecomputation(data, janela, step);
    }
  });

  it('a product read by id is the stored one, and a deleted or broken one reads as none', async () => {
    const { data, janela } = await setup();
    await data.produtosRepo.upsert(produto('ok', 'Cabo', 1, true));
    await data.produtosRepo.upsert({ id: 'sem-preco', nome: 'Quebrado', estoque: 1, ativo: true });
    await data.produtosRepo.upsert(produto('gone', 'Fone', 1, true));
    await data.produtosRepo.remove('gone');
    await data.produtosRepo.upsert({ ...produto('ok', 'Cabo reforçado', 4, true) });
    const cases: Array<[string, string | null]> = [
      ['ok', 'Cabo reforçado'],
      ['sem-preco', null],
      ['gone', null],
      ['', null],
    ];
    for (const [id, nome] of cases) expect((await janela.lerProduto(id))?.nome ?? null, id).toBe(nome);
  });

  it('a bar code finds only the products whose code has exactly those digits', async () => {
    const { data, janela } = await setup();
    await data.produtosRepo.upsert(produto('a', 'Cabo', 1, true, { codigoBarras: '78910001' }));
    await data.produtosRepo.upsert(produto('b', 'Capa', 1, true, { codigoBarras: '789100012345' }));
    await data.produtosRepo.upsert(produto('c', 'Fone', 1, false, { codigoBarras: '78910001' }));
    const cases: Array<[string, string[]]> = [
      ['78910001', ['a', 'c']],
      ['789100012345', ['b']],
      ['7891000', []],
    ];
    for (const [codigo, ids] of cases)
      expect(
        (await janela.produtosPorCodigo(codigo)).map((p) => p.id),
        codigo,
      ).toEqual(ids);
  });
});
