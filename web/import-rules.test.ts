// Which folders may not import which: read from the import lines of every
// source and test file, so a forbidden import fails here the moment it is
// written. A rule is one row of FORBIDDEN; `allow` names the only files of
// the target folder that the source folder may reach.
//
// Easy to get wrong: a dynamic `import()`, a re-export and a `vi.mock` path
// are imports too; bare package names are not ours and are skipped.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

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

function violations(rule: ImportRule): string[] {
  return sourceFiles(join(WEB, rule.from)).flatMap((file) =>
    importSpecifiers(readFileSync(file, 'utf8'))
      .filter((spec) => spec.startsWith('.'))
      .map((spec) => resolveUnderWeb(file, spec))
      .filter((target) => inFolder(target, rule.to) && !(rule.allow ?? []).includes(target))
      .map((target) => `${relative(WEB, file)} → ${target}`),
  );
}

describe('reading import lines', () => {
  it.each([
    ["import { a } from '../shell/menu';", ['../shell/menu']],
    ["import type { B } from \"../shell/types\";", ['../shell/types']],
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

describe('import direction between folders', () => {
  it.each(FORBIDDEN.map((rule) => [rule.from, rule.to, rule] as const))('nothing in web/%s imports web/%s', (_, __, rule) => {
    expect(violations(rule), rule.why).toEqual([]);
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
