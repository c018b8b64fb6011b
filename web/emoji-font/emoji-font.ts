// The emoji font the application ships, so that the emoji the pages use as
// icons and in texts draw on a machine without a colour-emoji font (each
// would be an empty box there). At build time the code points the sources
// use are cut out of Debian's Noto Color Emoji (fonts-noto-color-emoji, SIL
// Open Font License) with Debian's python3-fonttools, and the style sheet
// names the result first in the font stack, limited by unicode-range to the
// emoji blocks.
//
// Easy to get wrong:
// - U+FE0F (emoji presentation) has no glyph of its own: the font answers it
//   through its variation-selector table, so it is asked for but never
//   required;
// - WebKitGTK takes a web font for an emoji written with U+FE0F ("⚠️",
//   "🗑️") only when that font also covers U+1F408 (measured on WebKitGTK
//   2.50: without it every such emoji drew nothing), so the subset always
//   holds it and the unicode-range must reach it;
// - only the system python3 has Debian's fontTools: a virtualenv's python
//   on PATH would not.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

const EMOJI_SOURCE_FONT = '/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf';
/** Where the build puts the font in dist/, and so its address under the page's origin. */
export const EMOJI_FONT_FILE = 'fonts/KestrovaEmoji.ttf';
export const EMOJI_FONT_FAMILY = 'Kestrova Emoji';
const SYSTEM_PYTHON = '/usr/bin/python3';
const SUBSET_SCRIPT = resolve(import.meta.dirname, 'subset.py');

const EMOJI_PRESENTATION = 0xfe0f;
export const WEBKIT_EMOJI_PROBE = 0x1f408;

// Pictographs from U+2000 up: below it only ©, ® and the keycap bases
// (digits, # and *) are emoji-capable, and those stay in the text font.
const PICTOGRAPH = /[\p{Extended_Pictographic}\p{Emoji_Presentation}]/u;
const JOINERS = new Set([0x200d, 0x20e3, EMOJI_PRESENTATION]);

/** The emoji code points a text uses, joiners and presentation selectors included. */
export function emojiCodePoints(text: string): Set<number> {
  const found = new Set<number>();
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    if (JOINERS.has(cp) || (cp >= 0x2000 && PICTOGRAPH.test(ch))) found.add(cp);
  }
  return found;
}

const SKIPPED_DIRS = new Set(['node_modules', 'dist', 'public', 'test-support']);
const SOURCE = /\.(ts|tsx|css|html)$/;
const TEST = /\.test\.(ts|tsx)$/;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return SKIPPED_DIRS.has(name) ? [] : sourceFiles(path);
    return SOURCE.test(name) && !TEST.test(name) ? [path] : [];
  });
}

/** Every emoji code point the application's sources under `webDir` show (tests excluded). */
export function sourceEmojiCodePoints(webDir: string): number[] {
  const all = new Set<number>();
  for (const file of sourceFiles(webDir)) for (const cp of emojiCodePoints(readFileSync(file, 'utf8'))) all.add(cp);
  return [...all].sort((a, b) => a - b);
}

/** The code points the shipped font must hold for `used`. */
export function fontCodePoints(used: Iterable<number>): number[] {
  return [...new Set([...used, WEBKIT_EMOJI_PROBE])].sort((a, b) => a - b);
}

/** Cuts the source font down to `codePoints` and writes it to `outFile`; throws with the tool's message. */
export function buildEmojiFont(codePoints: readonly number[], outFile: string, sourceFont = EMOJI_SOURCE_FONT): void {
  const list = codePoints.map((cp) => cp.toString(16)).join(',');
  try {
    execFileSync(SYSTEM_PYTHON, [SUBSET_SCRIPT, sourceFont, outFile, list], { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (err) {
    const stderr = (err as { stderr?: Buffer }).stderr?.toString().trim();
    throw new Error(
      `the emoji font could not be built from ${sourceFont} (Debian packages fonts-noto-color-emoji and python3-fonttools, tools/install-deps.sh): ${stderr || String(err)}`,
    );
  }
}
