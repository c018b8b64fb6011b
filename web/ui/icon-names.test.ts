// Every icon the sources name resolves to a drawing of its own (or is a
// letter marker): the badge draws "···" for a text it does not know, which
// is how the cash-flow, reports and stock cards once showed dots. The names
// are read from the sources themselves, so a new card with an emoji that has
// no alias fails here rather than on the shop's screen.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { findIconName, isIconMarker } from './Icon';

const WEB = join(import.meta.dirname, '..');
// Props that take an icon name or an emoji, by component.
const ICON_PROPS: Record<string, string> = { StatCard: 'icon', Icon3D: 'icon', Icon: 'name' };
// A prop every component that forwards to Icon3D names this way.
const FORWARDED_PROP = 'icone';
// Tables whose `icon` entries the menus draw through the icon set.
const ICON_TABLES = ['pages/page-table.ts', 'shell/BottomNav.tsx'];

function sources(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sources(path));
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) out.push(path);
  }
  return out;
}

interface Use {
  where: string;
  icon: string;
}

function literal(node: ts.Node | undefined): string | null {
  if (!node) return null;
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) return node.text;
  if (ts.isJsxExpression(node)) return literal(node.expression);
  return null;
}

function iconUses(path: string): Use[] {
  const file = relative(WEB, path);
  const text = readFileSync(path, 'utf8');
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, path.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const uses: Use[] = [];
  const table = ICON_TABLES.includes(file);
  const add = (node: ts.Node, icon: string | null) => {
    if (icon === null) return;
    const { line } = source.getLineAndCharacterOfPosition(node.getStart());
    uses.push({ where: `${file}:${line + 1}`, icon });
  };
  const visit = (node: ts.Node) => {
    if (ts.isJsxAttribute(node) && ts.isIdentifier(node.name)) {
      const owner = node.parent.parent;
      const tag = ts.isJsxSelfClosingElement(owner) || ts.isJsxOpeningElement(owner) ? owner.tagName.getText(source) : '';
      if (ICON_PROPS[tag] === node.name.text || node.name.text === FORWARDED_PROP) add(node, literal(node.initializer));
    }
    if (table && ts.isPropertyAssignment(node) && node.name.getText(source) === 'icon') add(node, literal(node.initializer));
    ts.forEachChild(node, visit);
  };
  visit(source);
  return uses;
}

const uses = sources(WEB).flatMap(iconUses);

describe('the icons the pages name', () => {
  it('are found in the sources, the cash-flow and stock cards among them', () => {
    const named = new Set(uses.map((u) => u.icon));
    for (const icon of ['⬆️', '⬇️', '💎', '💼', '🏷️', 'IT', 'shopping', 'dashboard']) expect(named).toContain(icon);
  });

  it('each resolves to a drawing of its own or is a letter marker', () => {
    const unknown = uses.filter((u) => findIconName(u.icon) === null && !isIconMarker(u.icon));
    expect(unknown.map((u) => `${u.where} ${u.icon}`)).toEqual([]);
  });
});
