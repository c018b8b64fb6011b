// The shipped emoji font against the sources: every emoji a page, toast or
// text uses must be in the built font's character map and inside the style
// sheet's unicode-range, or it draws as an empty box on a machine without a
// colour-emoji font.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildEmojiFont, emojiCodePoints, fontCodePoints, sourceEmojiCodePoints, WEBKIT_EMOJI_PROBE } from './emoji-font';

const WEB = resolve(import.meta.dirname, '..');
// The family the style sheet declares for the built font and puts first in its stacks.
const EMOJI_FONT_FAMILY = 'Kestrova Emoji';
const hex = (cp: number) => `U+${cp.toString(16).toUpperCase().padStart(4, '0')}`;

describe('finding the emoji of a text', () => {
  it.each([
    ['a warning with its presentation selector', '⚠️ Atenção', [0x26a0, 0xfe0f]],
    ['a card icon', 'Cartão 💳', [0x1f4b3]],
    ['the password eye', '👁', [0x1f441]],
    ['money and punctuation', 'R$ 1.234,56 — “ok” …', []],
    ['digits, #, © and ® stay in the text font', '#1 ©®', []],
    ['an arrow that is no pictograph', 'a → b', []],
    ['a keycap sequence', '1️⃣', [0x20e3, 0xfe0f]],
  ])('%s', (_, text, codePoints) => {
    expect([...emojiCodePoints(text)].sort((a, b) => a - b)).toEqual(codePoints);
  });
});

describe('the shipped emoji font', () => {
  const used = sourceEmojiCodePoints(WEB);
  let dir = '';
  let cmap = new Set<number>();

  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'emoji-font-test-'));
    const out = join(dir, 'emoji.ttf');
    buildEmojiFont(fontCodePoints(used), out);
    const keys = execFileSync(
      '/usr/bin/python3',
      ['-c', 'import json,sys; from fontTools.ttLib import TTFont; print(json.dumps(sorted(TTFont(sys.argv[1]).getBestCmap())))', out],
      {
        encoding: 'utf8',
      },
    );
    cmap = new Set(JSON.parse(keys) as number[]);
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('the sources use emoji at all (the scan reads them)', () => {
    expect(used).toContain(0x1f4b3);
    expect(used.length).toBeGreaterThan(20);
  });

  it('holds every emoji the sources use, and the code point WebKit probes', () => {
    const drawn = used.filter((cp) => cp !== 0xfe0f);
    expect(drawn.filter((cp) => !cmap.has(cp)).map(hex)).toEqual([]);
    expect(cmap.has(WEBKIT_EMOJI_PROBE)).toBe(true);
  });

  it('keeps the copyright and the Open Font License of the source font', () => {
    const names = execFileSync(
      '/usr/bin/python3',
      [
        '-c',
        'import sys; from fontTools.ttLib import TTFont; n = TTFont(sys.argv[1])["name"]; print(n.getDebugName(0)); print(n.getDebugName(13))',
        join(dir, 'emoji.ttf'),
      ],
      { encoding: 'utf8' },
    );
    expect(names).toMatch(/Copyright/);
    expect(names).toMatch(/SIL Open Font License/);
  });

  it('refuses to build when asked for an emoji the source font lacks', () => {
    expect(() => buildEmojiFont([0x1f4b3, 0x10fffd], join(dir, 'bad.ttf'))).toThrow(/U\+10FFFD/);
  });

  it("the style sheet's unicode-range reaches every emoji the sources use and the probe", () => {
    const css = readdirSync(join(WEB, 'styles'))
      .filter((f) => f.endsWith('.css'))
      .map((f) => readFileSync(join(WEB, 'styles', f), 'utf8'))
      .join('\n');
    const face = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map((m) => m[1]).find((body) => body.includes(EMOJI_FONT_FAMILY));
    expect(face, `an @font-face for "${EMOJI_FONT_FAMILY}"`).toBeDefined();
    const ranges = [.../unicode-range:\s*([^;]+);/.exec(face!)![1].matchAll(/U\+([0-9A-F]+)(?:-([0-9A-F]+))?/gi)].map((m) => [
      parseInt(m[1], 16),
      parseInt(m[2] ?? m[1], 16),
    ]);
    const inRange = (cp: number) => ranges.some(([a, b]) => cp >= a && cp <= b);
    expect(
      fontCodePoints(used)
        .filter((cp) => !inRange(cp))
        .map(hex),
    ).toEqual([]);
    expect(css).toMatch(new RegExp(`--font-family-sans:\\s*"${EMOJI_FONT_FAMILY}"`));
  });
});
