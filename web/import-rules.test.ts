// The import direction of web/: read from the import lines of every source
// file, so a loop or an import against the layer order fails here the moment
// it is written. web/README.md explains the order; LAYERS below is its table.
//
// Three checks:
// - no cycle between folders (the folder graph is built from the program's
//   imports; a failure names the cycle's path);
// - every import runs down LAYERS: a folder imports only folders of lower
//   rows, never a sibling of its own row; a folder missing from the table
//   fails until it is given a row;
// - no cycle between the files of the folders in FILE_LOOP_FREE.
// Plus the two rules of FORBIDDEN between pages and the shell, which read
// test files too, and: pages never import a repository (they call their
// domain's services, where the rules live); the pages in WINDOWED_PAGES
// import no whole-collection read either (list services, kept views).
//
// Tests and their fixtures (`*.test.ts(x)`, web/test-support) sit above
// everything and may import any folder; the program never imports
// them. Easy to get wrong: a dynamic `import()`, a re-export and a `vi.mock`
// path are imports too; bare package names are not ours and are skipped.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// Lowest first. A folder imports only folders of the rows below its own.
const LAYERS: readonly (readonly string[])[] = [
  ['styles'], // style sheets import nothing of ours
  ['emoji-font'], // build-time font subsetting, read by vite.config.ts
  ['format'], // pure text and number helpers
  ['platform'], // the only door to the host
  ['events'],
  ['diagnostics'],
  ['data'],
  ['access'],
  ['ui'],
  ['ledger'], // the ledger's interface: postings, reversals, money helpers
  ['sales', 'service-orders', 'shop'], // the domains, each posting through the ledger
  ['finance'], // receivables, receipts, reports and the reconciliation, which read every domain
  ['printing', 'backup'], // read every domain (backup through web/data)
  ['updates'],
  ['pages'],
  ['shell'], // reaches pages only through the page table (FORBIDDEN)
  ['.'], // main.tsx and the build configuration
];

const FILE_LOOP_FREE: readonly string[] = ['ledger', 'sales', 'service-orders', 'shop', 'finance', 'printing', 'pages'];

interface ImportRule {
  from: string;
  to: string;
  allow?: readonly string[];
  why: string;
}

const FORBIDDEN: readonly ImportRule[] = [
  { from: 'pages', to: 'shell', why: 'pages never import the shell: move what they need down' },
  { from: 'shell', to: 'pages', allow: ['pages/page-table.ts'], why: 'the shell reaches pages only through the page table' },
];

const WEB = resolve(import.meta.dirname);
const SKIPPED_DIRS = new Set(['node_modules', 'dist', 'public']);
const SOURCE = /\.(ts|tsx|mts)$/;

const SPECIFIERS = [
  /\bfrom\s*['"]([^'"\n]+)['"]/g,
  /\bimport\s*['"]([^'"\n]+)['"]/g,
  /\bimport\s*\(\s*['"]([^'"\n]+)['"]\s*\)/g,
  /\bvi\.(?:mock|doMock|unmock|importActual)\s*(?:<[^>\n]*>)?\(\s*['"]([^'"\n]+)['"]/g,
];

/** The module paths a source text imports, in order of appearance per form; comment lines are skipped. */
function importSpecifiers(text: string): string[] {
  const code = text
    .split('\n')
    .filter((line) => !/^\s*(\/\/|\*|\/\*)/.test(line))
    .join('\n');
  return SPECIFIERS.flatMap((pattern) => [...code.matchAll(pattern)].map((m) => m[1]));
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return SKIPPED_DIRS.has(name) ? [] : sourceFiles(path);
    return SOURCE.test(name) ? [path] : [];
  });
}

// The file a relative specifier names, as a path under web/ ("pages/page-table.ts").
function resolveUnderWeb(fromFile: string, specifier: string): string {
  const base = resolve(dirname(fromFile), specifier);
  const candidates = [base, ...['.ts', '.tsx', '/index.ts', '/index.tsx'].map((ext) => base + ext)];
  const found = candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? base;
  return relative(WEB, found);
}

const inFolder = (path: string, folder: string) => path === folder || path.startsWith(`${folder}/`);

/** The top folder of a path under web/: "." for files at the root, null outside web/. */
function folderOf(path: string): string | null {
  if (path.startsWith('..')) return null;
  return path.includes('/') ? path.slice(0, path.indexOf('/')) : '.';
}

const isTestSide = (path: string) => /\.test\.tsx?$/.test(path) || inFolder(path, 'test-support');

interface Edge {
  from: string;
  to: string;
}

// Read once: every relative import of every file, as paths under web/.
const ALL_EDGES: readonly Edge[] = sourceFiles(WEB).flatMap((file) => {
  const from = relative(WEB, file);
  return importSpecifiers(readFileSync(file, 'utf8'))
    .filter((spec) => spec.startsWith('.'))
    .map((spec) => ({ from, to: resolveUnderWeb(file, spec) }));
});
const PROGRAM_EDGES = ALL_EDGES.filter((e) => !isTestSide(e.from));

/** One cycle of a directed graph as its path ("a → b → a"), or null. Visits nodes and neighbours in sorted order. */
function findCycle(graph: ReadonlyMap<string, ReadonlySet<string>>): string[] | null {
  const state = new Map<string, 'open' | 'done'>();
  const stack: string[] = [];
  const visit = (node: string): string[] | null => {
    state.set(node, 'open');
    stack.push(node);
    for (const next of [...(graph.get(node) ?? [])].sort()) {
      if (state.get(next) === 'open') return [...stack.slice(stack.indexOf(next)), next];
      if (!state.has(next)) {
        const found = visit(next);
        if (found) return found;
      }
    }
    stack.pop();
    state.set(node, 'done');
    return null;
  };
  for (const node of [...graph.keys()].sort()) {
    if (state.has(node)) continue;
    const found = visit(node);
    if (found) return found;
  }
  return null;
}

function graphOf(edges: readonly Edge[], node: (path: string) => string | null): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const edge of edges) {
    const [a, b] = [node(edge.from), node(edge.to)];
    if (a === null || b === null || a === b) continue;
    if (!graph.has(a)) graph.set(a, new Set());
    graph.get(a)!.add(b);
  }
  return graph;
}

/** Imports against the layer order, one line each ("file → file: why"). */
function layerViolations(edges: readonly Edge[], layers: readonly (readonly string[])[]): string[] {
  const row = new Map(layers.flatMap((folders, index) => folders.map((folder) => [folder, index] as const)));
  return edges.flatMap(({ from, to }) => {
    const [a, b] = [folderOf(from), folderOf(to)];
    if (a === null || b === null || a === b) return [];
    const line = `${from} → ${to}`;
    if (!row.has(a)) return [`${line}: web/${a} has no row in LAYERS`];
    if (!row.has(b)) return [`${line}: web/${b} has no row in LAYERS`];
    if (row.get(a)! === row.get(b)!) return [`${line}: web/${a} and web/${b} are siblings and import neither way`];
    if (row.get(a)! < row.get(b)!) return [`${line}: web/${a} sits below web/${b}`];
    return [];
  });
}

function forbiddenImports(rule: ImportRule): string[] {
  return ALL_EDGES.filter((e) => inFolder(e.from, rule.from) && inFolder(e.to, rule.to) && !(rule.allow ?? []).includes(e.to)).map(
    (e) => `${e.from} → ${e.to}`,
  );
}

// A repository by name: `produtosRepo`, the `Repository` type, the table of all.
const REPOSITORY_NAME = /(Repo|^Repository|^REPOSITORIES)$/;

/** Repositories a file of web/<from> imports from web/data, as "file → name". */
function repositoryImports(from: string, text: string, resolveSpec: (spec: string) => string): string[] {
  const code = text
    .split('\n')
    .filter((line) => !/^\s*(\/\/|\*|\/\*)/.test(line))
    .join('\n');
  return [...code.matchAll(/\b(?:import|export)\s+(?:type\s+)?\{([^}]*)\}\s*from\s*['"]([^'"\n]+)['"]/g)].flatMap((m) => {
    if (!m[2].startsWith('.')) return [];
    const target = resolveSpec(m[2]);
    if (!inFolder(target, 'data')) return [];
    const names = m[1]
      .split(',')
      .map(
        (n) =>
          n
            .trim()
            .replace(/^type\s+/, '')
            .split(/\s+as\s+/)[0],
      )
      .filter(Boolean);
    const hits = target === 'data/repositories.ts' ? names : names.filter((n) => REPOSITORY_NAME.test(n));
    return hits.map((n) => `${from} → ${n}`);
  });
}

describe('reading import lines', () => {
  it.each([
    ["import { a } from '../shell/menu';", ['../shell/menu']],
    ['import type { B } from "../shell/types";', ['../shell/types']],
    ["import {\n  a,\n  b,\n} from '../../shell';", ['../../shell']],
    ["export { a } from '../shell/x';\nexport * from './y';", ['../shell/x', './y']],
    ["import '../styles/app.css';", ['../styles/app.css']],
    ["const load = () => import('../shell/routes');", ['../shell/routes']],
    ["vi.mock('../shell/theme', async () => ({}));", ['../shell/theme']],
    ["const real = await vi.importActual<typeof import('../shell')>('../shell');", ['../shell', '../shell']],
    ["// import { a } from '../shell/menu';\n * from '../shell' in a block comment", []],
    ["const text = 'chosen from the list';", []],
  ])('%j imports %j', (text, expected) => {
    expect(importSpecifiers(text)).toEqual(expected);
  });
});

describe('the checks themselves', () => {
  const graph = (pairs: string) =>
    graphOf(
      pairs
        .split(' ')
        .filter(Boolean)
        .map((pair) => {
          const [from, to] = pair.split('>');
          return { from: `${from}/x.ts`, to: `${to}/y.ts` };
        }),
      folderOf,
    );

  it.each<[string, string, string[] | null]>([
    ['no edges', '', null],
    ['a chain', 'c>b b>a', null],
    ['a diamond', 'd>b d>c b>a c>a', null],
    ['two folders importing each other', 'a>b b>a', ['a', 'b', 'a']],
    ['a loop through three folders beside a clean branch', 'x>a a>b b>c c>a', ['a', 'b', 'c', 'a']],
  ])('%s (%s)', (_name, pairs, cycle) => {
    expect(findCycle(graph(pairs))).toEqual(cycle);
  });

  const layers = [['low'], ['mid1', 'mid2'], ['top']];
  it.each<[string, Edge, string | null]>([
    ['down the order', { from: 'top/a.ts', to: 'low/b.ts' }, null],
    ['within a folder', { from: 'mid1/a.ts', to: 'mid1/b.ts' }, null],
    ['to a file outside web/', { from: 'low/a.ts', to: '../config/web.json' }, null],
    ['up the order', { from: 'low/a.ts', to: 'top/b.ts' }, 'low/a.ts → top/b.ts: web/low sits below web/top'],
    ['to a sibling', { from: 'mid1/a.ts', to: 'mid2/b.ts' }, 'mid1/a.ts → mid2/b.ts: web/mid1 and web/mid2 are siblings and import neither way'],
    ['from a folder without a row', { from: 'new/a.ts', to: 'low/b.ts' }, 'new/a.ts → low/b.ts: web/new has no row in LAYERS'],
  ])('an import %s', (_name, edge, violation) => {
    expect(layerViolations([edge], layers)).toEqual(violation ? [violation] : []);
  });
});

describe('import direction in web/', () => {
  it('has no cycle between folders', () => {
    const cycle = findCycle(graphOf(PROGRAM_EDGES, folderOf));
    expect(cycle?.map((f) => `web/${f}`).join(' → ') ?? null, 'move the shared piece down').toBeNull();
  });

  it('imports only down the layer order', () => {
    expect(layerViolations(PROGRAM_EDGES, LAYERS)).toEqual([]);
  });

  it('gives every folder a row in the layer order', () => {
    const placed = new Set([...LAYERS.flat(), 'test-support', ...SKIPPED_DIRS]);
    const folders = readdirSync(WEB).filter((name) => statSync(join(WEB, name)).isDirectory());
    expect(folders.filter((f) => !placed.has(f))).toEqual([]);
  });

  it('never imports a test, a fixture or the test support from the program', () => {
    expect(PROGRAM_EDGES.filter((e) => isTestSide(e.to)).map((e) => `${e.from} → ${e.to}`)).toEqual([]);
  });

  it.each(FILE_LOOP_FREE)('has no cycle between the files of web/%s', (folder) => {
    const cycle = findCycle(
      graphOf(
        PROGRAM_EDGES.filter((e) => inFolder(e.from, folder) && inFolder(e.to, folder)),
        (p) => p,
      ),
    );
    expect(cycle?.join(' → ') ?? null, 'move the shared helpers down into a file both import').toBeNull();
  });

  it.each(FORBIDDEN.map((rule) => [rule.from, rule.to, rule] as const))('nothing in web/%s imports web/%s', (_, __, rule) => {
    expect(forbiddenImports(rule), rule.why).toEqual([]);
  });
});

describe('pages and repositories', () => {
  const fromPage = (spec: string) => resolveUnderWeb(join(WEB, 'pages/sales/X.tsx'), spec);
  it.each<[string, string, string[]]>([
    ['a repository among other names', "import {\n  generateId,\n  produtosRepo,\n} from '../../data';", ['pages/sales/X.tsx → produtosRepo']],
    ['the repository type', "import type { Repository } from '../../data';", ['pages/sales/X.tsx → Repository']],
    ['anything from the repositories file', "import { collection } from '../../data/repositories';", ['pages/sales/X.tsx → collection']],
    ['a service of the data folder', "import { generateId, getActiveStoreId } from '../../data';", []],
    ['a repository of another folder’s name', "import { fooRepo } from '../../sales/vendas';", []],
  ])('finds %s', (_name, text, found) => {
    expect(repositoryImports('pages/sales/X.tsx', text, fromPage)).toEqual(found);
  });

  it('no page file imports a repository: pages call their domain services', () => {
    const found = sourceFiles(join(WEB, 'pages'))
      .map((file) => relative(WEB, file))
      .filter((path) => !isTestSide(path))
      .flatMap((path) => repositoryImports(path, readFileSync(join(WEB, path), 'utf8'), (spec) => resolveUnderWeb(join(WEB, path), spec)));
    expect(found, 'route the read or write through the domain service that owns the rule').toEqual([]);
  });
});

// The pages that read windows from the host (web/data/window.ts) and never a
// whole collection: no list service, no kept view, no repository.
const WINDOWED_PAGES: readonly string[] = [
  'pages/sales/VendasPage.tsx',
  'pages/sales/useVendasList.ts',
  'pages/sales/VendasLista.tsx',
  'pages/sales/useCatalogoVenda.ts',
  'pages/sales/ProdutosPage.tsx',
  'pages/sales/useProdutosList.ts',
  'pages/sales/ProdutosLista.tsx',
  'pages/sales/EstoquePage.tsx',
  'pages/shop/ClientesPage.tsx',
  'pages/shop/useClientes.ts',
  'pages/finance/FluxoCaixaPage.tsx',
  'pages/finance/useFluxo.ts',
  'pages/finance/FinanceiroPage.tsx',
  'pages/finance/useMovimentosDoPeriodo.ts',
  'pages/finance/PainelPage.tsx',
  'pages/finance/RelatoriosPage.tsx',
  'pages/finance/usePainel.ts',
  'pages/finance/CobrancasPage.tsx',
  'pages/finance/CobrancaForm.tsx',
  'pages/finance/useCobrancas.ts',
];
const WHOLE_COLLECTION_NAME =
  /^(listar[A-Z]\w*|carregarVistas|createCollectionView|repositorySource|\w+Repo|Repository|use[A-Z]\w*View|vendasPor\w+|produtosAtivos|produtosCatalogo|useVendasLista|carregarListaVendas|carregarCatalogo)$/;
const WHOLE_COLLECTION_FILE = /(^|\/)(vistas|useVistas|useVendasLista|derived|repositories|useCollectionView)\.tsx?$/;

/** Whole-collection reads a file imports, as "file → name" (or "file → file" for a module of them). */
function wholeCollectionImports(from: string, text: string, resolveSpec: (spec: string) => string): string[] {
  const code = text
    .split('\n')
    .filter((line) => !/^\s*(\/\/|\*|\/\*)/.test(line))
    .join('\n');
  return [...code.matchAll(/\b(?:import|export)\s+(type\s+)?(?:\{([^}]*)\}|[\w*\s]+?)\s*from\s*['"]([^'"\n]+)['"]/g)].flatMap((m) => {
    if (!m[3].startsWith('.')) return [];
    const target = resolveSpec(m[3]);
    if (m[1] === undefined && m[2] === undefined && WHOLE_COLLECTION_FILE.test(target)) return [`${from} → ${target}`];
    const names = (m[2] ?? '')
      .split(',')
      .map((n) => n.trim())
      .filter((n) => n && !n.startsWith('type '))
      .map((n) => n.split(/\s+as\s+/)[0]);
    return names.filter((n) => WHOLE_COLLECTION_FILE.test(target) || WHOLE_COLLECTION_NAME.test(n)).map((n) => `${from} → ${n}`);
  });
}

describe('pages that read windows', () => {
  const fromPage = (spec: string) => resolveUnderWeb(join(WEB, 'pages/finance/X.tsx'), spec);
  it.each<[string, string, string[]]>([
    ['a list service', "import { listarMovimentacoesAsync } from '../../ledger/movimentacoes';", ['pages/finance/X.tsx → listarMovimentacoesAsync']],
    ['the loading of kept views', "import { carregarVistas } from '../../finance/vistas';", ['pages/finance/X.tsx → carregarVistas']],
    ['a view of a module of views', "import { vendasPorData as v } from '../../sales/vistas';", ['pages/finance/X.tsx → vendasPorData']],
    ['a whole module of views', "import * as vistas from '../../ledger/vistas';", ['pages/finance/X.tsx → ledger/vistas.ts']],
    ['a repository', "import { financeiroRepo } from '../../data';", ['pages/finance/X.tsx → financeiroRepo']],
    ['a window read', "import { readWindow, WINDOW_TEXTS } from '../../data';", []],
    ['a type only', "import type { Movimentacao } from '../../ledger/types';", []],
  ])('finds %s', (_name, text, found) => {
    expect(wholeCollectionImports('pages/finance/X.tsx', text, fromPage)).toEqual(found);
  });

  const fromSalesPage = (spec: string) => resolveUnderWeb(join(WEB, 'pages/sales/X.tsx'), spec);
  it.each<[string, string, string[]]>([
    ['a list function', "import { criarVenda, listarVendas } from '../../sales/vendas';", ['pages/sales/X.tsx → listarVendas']],
    ['a view kept for the run', "import { vendasPorNumero } from '../../sales';", ['pages/sales/X.tsx → vendasPorNumero']],
    ['anything from the views file', "import { textoBuscaVenda } from '../../sales/vistas';", ['pages/sales/X.tsx → textoBuscaVenda']],
    ['the window read', "import { lerJanelaVendas } from '../../sales/janela-vendas';", []],
  ])('finds %s in a sales page', (_name, text, found) => {
    expect(wholeCollectionImports('pages/sales/X.tsx', text, fromSalesPage)).toEqual(found);
  });

  it('no windowed page reads a whole collection: it asks the host for the window it shows', () => {
    const found = WINDOWED_PAGES.flatMap((path) =>
      wholeCollectionImports(path, readFileSync(join(WEB, path), 'utf8'), (spec) => resolveUnderWeb(join(WEB, path), spec)),
    );
    expect(found, 'read through web/finance/janelas.ts or web/data/window.ts').toEqual([]);
  });

  it.each(WINDOWED_PAGES)('%s imports no repository', (path) => {
    const text = readFileSync(join(WEB, path), 'utf8');
    expect(repositoryImports(path, text, (spec) => resolveUnderWeb(join(WEB, path), spec))).toEqual([]);
  });
});

describe('the lowest folders', () => {
  it.each(['format'])('nothing in web/%s imports another folder of ours', (folder) => {
    const outside = sourceFiles(join(WEB, folder)).flatMap((file) =>
      importSpecifiers(readFileSync(file, 'utf8'))
        .filter((spec) => spec.startsWith('.'))
        .map((spec) => resolveUnderWeb(file, spec))
        .filter((target) => !inFolder(target, folder))
        .map((target) => `${relative(WEB, file)} → ${target}`),
    );
    expect(outside, `web/${folder} is imported by every folder, so it imports none`).toEqual([]);
  });
});
