// The style sheet is one file per owner, which the build inlines, in the
// order app.css imports them, into the one CSS asset of the page. Where two
// rules of the same weight style one element the later wins, so the import
// order and the place of each rule decide what the page looks like: a file
// imported out of place, a layer rule written in a page file or a shared block
// moved past a rule it must precede changes the look without any error. These
// tests hold the order and check, with a small cascade over the real sheet,
// the elements where the order decides.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import postcss, { type AtRule, type Rule } from 'postcss';
import { describe, expect, it } from 'vitest';

const DIR = dirname(fileURLToPath(import.meta.url));
const read = (file: string): string => readFileSync(join(DIR, file), 'utf8');

const LAYERS = ['layer-dark.css', 'layer-desktop.css', 'layer-performance.css', 'layer-low-end.css', 'layer-preferences.css', 'layer-print.css'];
const LAST = 'animations.css';

function imports(): string[] {
  return [...read('app.css').matchAll(/@import\s+'\.\/([\w-]+\.css)';/g)].map((m) => m[1]);
}

function contextOf(node: Rule | AtRule): string[] {
  const out: string[] = [];
  for (let p = node.parent; p?.type === 'atrule'; p = p.parent) {
    const at = p as AtRule;
    out.unshift(`@${at.name} ${at.params}`);
  }
  return out;
}

function rulesOf(file: string): { rule: Rule; context: string[] }[] {
  const out: { rule: Rule; context: string[] }[] = [];
  postcss.parse(read(file)).walkRules((rule) => {
    const context = contextOf(rule);
    if (!context.some((c) => c.startsWith('@keyframes'))) out.push({ rule, context });
  });
  return out;
}

describe('the files of the style sheet', () => {
  it('are each imported once, tokens first, every page before the layers, the layers in their promised order', () => {
    const list = imports();
    const files = readdirSync(DIR).filter((f) => f.endsWith('.css') && f !== 'app.css');
    expect([...list].sort()).toEqual([...files].sort());
    expect(new Set(list).size).toBe(list.length);
    expect(list[0]).toBe('tokens.css');
    expect(list.at(-1)).toBe(LAST);
    expect(list.slice(-1 - LAYERS.length, -1)).toEqual(LAYERS);
    // The head note names the layer files in the order the imports follow.
    const note = read('app.css').split('*/')[0];
    expect([...note.matchAll(/layer-[\w-]+\.css/g)].map((m) => m[0])).toEqual(LAYERS);
  });

  // A page's low-end or print rule written in its own file comes before the
  // performance layer and loses to it at the same weight. Later layers may
  // name an earlier layer's switch (high contrast names the dark theme).
  it.each([
    ['[data-theme', 'layer-dark.css'],
    ['[data-perf', 'layer-performance.css'],
    ['[data-low-end', 'layer-low-end.css'],
    ['@media print', 'layer-print.css'],
    ['prefers-reduced-motion', 'layer-preferences.css'],
    ['prefers-contrast', 'layer-preferences.css'],
    ['hover: none', 'layer-preferences.css'],
  ])('rules switched by %s come no earlier than %s', (switchText, home) => {
    const strays: string[] = [];
    const list = imports();
    for (const file of list.slice(0, list.indexOf(home))) {
      for (const { rule, context } of rulesOf(file)) {
        if ([...context, rule.selector].some((t) => t.includes(switchText))) strays.push(`${file}: ${rule.selector}`);
      }
    }
    expect(strays).toEqual([]);
  });

  it('writes a block of three or more declarations once, not again under another selector', () => {
    const seen = new Map<string, string>();
    const copies: string[] = [];
    for (const file of imports().filter((f) => !LAYERS.includes(f) && f !== LAST)) {
      for (const { rule, context } of rulesOf(file)) {
        const decls = rule.nodes.flatMap((n) => (n.type === 'decl' ? [`${n.prop}:${n.value}${n.important ? '!' : ''}`] : []));
        if (decls.length < 3) continue;
        const key = `${context.join('|')}{${decls.sort().join(';')}}`;
        const first = seen.get(key);
        if (first) copies.push(`${file}: ${rule.selector} repeats ${first}`);
        else seen.set(key, `${file}: ${rule.selector}`);
      }
    }
    expect(copies).toEqual([]);
  });
});

// ---- a small cascade over the inlined sheet ------------------------------------

interface Element {
  tag: string;
  classes: string[];
  attrs?: Record<string, string>;
  parent?: Element;
}
// A window on screen, without the user's preferences: print, reduced motion,
// more contrast and no-hover rules stay off.
interface Env {
  width: number;
}
interface Compound {
  tag?: string;
  classes: string[];
  attrs: [string, string | undefined][];
  pseudos: string[];
  pseudoElement: boolean;
}
interface Declaration {
  compounds: (Compound | '>')[];
  specificity: number;
  important: boolean;
  media: string[];
  text: string;
  prop: string;
}

function inlined(): string {
  return imports().map(read).join('\n');
}

function parseCompound(text: string): Compound {
  const c: Compound = { classes: [], attrs: [], pseudos: [], pseudoElement: false };
  const re = /(::?[\w-]+(?:\([^)]*\))?)|\.([\w-]+)|\[([\w-]+)(?:="?([^"\]]*)"?)?\]|(\*)|([a-z][\w-]*)/gi;
  for (const m of text.matchAll(re)) {
    if (m[1]?.startsWith('::')) c.pseudoElement = true;
    else if (m[1]) c.pseudos.push(m[1]);
    else if (m[2]) c.classes.push(m[2]);
    else if (m[3]) c.attrs.push([m[3], m[4]]);
    else if (m[6]) c.tag = m[6].toLowerCase();
  }
  return c;
}

function compoundsOf(selector: string): (Compound | '>')[] {
  return selector
    .replace(/\s*>\s*/g, ' > ')
    .trim()
    .split(/\s+/)
    .map((part) => (part === '>' ? '>' : parseCompound(part)));
}

// Weight as one number (the sheet has no ids): classes, attributes and
// pseudo-classes count 1000, types and pseudo-elements 1.
function specificityOf(compounds: (Compound | '>')[]): number {
  let n = 0;
  for (const c of compounds) {
    if (c === '>') continue;
    n += 1000 * (c.classes.length + c.attrs.length + c.pseudos.length) + (c.tag ? 1 : 0) + (c.pseudoElement ? 1 : 0);
  }
  return n;
}

function declarations(css: string): Declaration[] {
  const out: Declaration[] = [];
  postcss.parse(css).walkDecls((d) => {
    const rule = d.parent as Rule;
    if (rule.type !== 'rule') return;
    const media = contextOf(rule);
    if (media.some((m) => !m.startsWith('@media'))) return;
    for (const selector of rule.selectors) {
      const compounds = compoundsOf(selector);
      out.push({
        compounds,
        specificity: specificityOf(compounds),
        important: d.important === true,
        media,
        prop: d.prop,
        text: `${d.prop}: ${d.value}${d.important ? ' !important' : ''}`,
      });
    }
  });
  return out;
}

function mediaHolds(media: string[], env: Env): boolean {
  return media.every((m) => {
    const q = m.replace(/^@media\s*/, '');
    if (q.startsWith('print')) return false;
    if (q.startsWith('screen')) return true;
    const min = /min-width:\s*(\d+)px/.exec(q);
    const max = /max-width:\s*(\d+)px/.exec(q);
    if (min && env.width < Number(min[1])) return false;
    if (max && env.width > Number(max[1])) return false;
    return !/prefers-|hover:/.test(q);
  });
}

function compoundMatches(c: Compound, el: Element): boolean {
  if (c.pseudoElement || c.pseudos.some((p) => p !== ':root')) return false;
  if (c.pseudos.includes(':root') && el.tag !== 'html') return false;
  if (c.tag && c.tag !== el.tag) return false;
  if (!c.classes.every((k) => el.classes.includes(k))) return false;
  return c.attrs.every(([name, value]) => el.attrs?.[name] !== undefined && (value === undefined || el.attrs[name] === value));
}

function selectorMatches(compounds: (Compound | '>')[], el: Element): boolean {
  let i = compounds.length - 1;
  if (!compoundMatches(compounds[i] as Compound, el)) return false;
  let at: Element | undefined = el;
  while (--i >= 0) {
    const child = compounds[i] === '>';
    if (child) i--;
    const c = compounds[i] as Compound;
    if (child) {
      at = at?.parent;
      if (!at || !compoundMatches(c, at)) return false;
    } else {
      do at = at?.parent;
      while (at && !compoundMatches(c, at));
      if (!at) return false;
    }
  }
  return true;
}

// The shorthands the sheet writes, by the longhands a test asks about.
const SHORTHANDS: Record<string, string[]> = {
  'row-gap': ['gap'],
  'background-color': ['background'],
  'border-top-color': ['border', 'border-top', 'border-color'],
  'border-top-left-radius': ['border-radius'],
};

function winner(decls: Declaration[], el: Element, env: Env, longhand: string): string | undefined {
  const props = [longhand, ...(SHORTHANDS[longhand] ?? [])];
  let best: Declaration | undefined;
  for (const d of decls) {
    if (!props.includes(d.prop) || !mediaHolds(d.media, env) || !selectorMatches(d.compounds, el)) continue;
    if (!best || (d.important && !best.important) || (d.important === best.important && d.specificity >= best.specificity)) best = d;
  }
  return best?.text;
}

const html = (attrs: Record<string, string>): Element => ({ tag: 'html', classes: [], attrs });
const SHOWN = html({ 'data-theme': 'dark', 'data-perf': '1' });
const LOW_END = html({ 'data-theme': 'dark', 'data-perf': '1', 'data-low-end': '1' });
function pageArea(root: Element): Element {
  const body = { tag: 'body', classes: [], parent: root };
  const app = { tag: 'div', classes: ['app'], parent: { tag: 'div', classes: [], attrs: { id: 'root' }, parent: body } };
  return { tag: 'main', classes: ['main-content', 'with-sidebar'], parent: app };
}
const el = (tag: string, classes: string[], parent: Element = pageArea(SHOWN)): Element => ({ tag, classes, parent });
const settingsField = el('label', ['config-field'], el('div', ['config-page']));
const serviceOrderForm = el('form', ['standard-form', 'os-form']);
const DESKTOP: Env = { width: 1280 };

describe('what the order of the sheet decides', () => {
  const decls = declarations(inlined());

  it.each<[string, Element, Env, string, string]>([
    [
      'the settings page keeps its own select fill over the dark and performance layers',
      el('select', [], settingsField),
      DESKTOP,
      'background-color',
      'background: var(--bg-secondary)',
    ],
    [
      'the settings page keeps its own textarea corners over the performance layer',
      el('textarea', [], settingsField),
      DESKTOP,
      'border-top-left-radius',
      'border-radius: 8px',
    ],
    ['the service-order form keeps its 12 px gap over the standard form', serviceOrderForm, DESKTOP, 'row-gap', 'gap: 12px'],
    ['the sale form keeps its 14 px gap over the standard form', el('form', ['standard-form', 'venda-form']), DESKTOP, 'row-gap', 'gap: 14px'],
    [
      'the passwords fieldset of a service order stays a grid, not a field column',
      el('fieldset', ['os-field', 'os-senhas'], serviceOrderForm),
      DESKTOP,
      'display',
      'display: grid',
    ],
    [
      'a late customer order keeps its red border over the shared card',
      el('div', ['encomenda-card', 'encomenda-card-atrasada']),
      DESKTOP,
      'border-top-color',
      'border-color: var(--acao-vermelho)',
    ],
    [
      'a used-device error card keeps its red border over the shared card',
      el('div', ['usados-card', 'usados-card--status', 'usados-card--status-error']),
      DESKTOP,
      'border-top-color',
      'border-color: var(--acao-vermelho)',
    ],
    ['the performance layer sets the desktop top bar after the desktop layer', SHOWN, DESKTOP, '--topbar-height', '--topbar-height: 74px'],
    ['below the desktop width the top bar keeps the base height', SHOWN, { width: 800 }, '--topbar-height', '--topbar-height: 64px'],
    [
      'the low-end layer rounds the cards to 4 px after the performance layer',
      el('div', ['card'], pageArea(LOW_END)),
      DESKTOP,
      'border-top-left-radius',
      'border-radius: 4px',
    ],
  ])('%s', (_name, element, env, longhand, expected) => {
    expect(winner(decls, element, env, longhand)).toBe(expected);
  });
});
