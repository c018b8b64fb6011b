// How the real window draws emoji: each sample is painted on a canvas in the
// font the page body uses and compared with the painting of an unassigned
// code point, which no font has (a missing-glyph box, or nothing). An emoji
// that paints the same as that, or paints no pixel, would show as an empty
// box to the shop owner.
import type { KestrovaApp } from '../harness/app';

/** The icon emoji the pages use on buttons and in toasts, with their presentation selectors. */
export const ICON_EMOJI = ['💳', '💵', '⚙️', '🏢', '🖨️', '✏️', '🗑️', '👁', '✅', '❌', '⚠️', '💾', '📄'] as const;
export const EMOJI_FONT_FAMILY = 'Kestrova Emoji';

export interface EmojiDrawing {
  text: string;
  /** Pixels the sample painted. */
  ink: number;
  /** Whether it painted differently from a code point that no font has. */
  differsFromMissing: boolean;
}

const DRAW = `
  const [samples] = args;
  const family = getComputedStyle(document.body).fontFamily;
  const font = '40px ' + family;
  await document.fonts.ready;
  for (const s of samples) await document.fonts.load(font, s);
  const paint = (text) => {
    const c = document.createElement('canvas');
    c.width = 120; c.height = 64;
    const g = c.getContext('2d');
    g.font = font; g.textBaseline = 'top'; g.fillStyle = '#ffffff';
    g.fillText(text, 4, 4);
    return g.getImageData(0, 0, c.width, c.height).data;
  };
  const missing = paint('\\u0378');
  return samples.map((text) => {
    const px = paint(text);
    let ink = 0, differs = false;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i + 3]) ink += 1;
      if (!differs && (px[i] !== missing[i] || px[i + 1] !== missing[i + 1] || px[i + 2] !== missing[i + 2] || px[i + 3] !== missing[i + 3])) differs = true;
    }
    return { text, ink, differsFromMissing: differs };
  });
`;

export function drawEmoji(app: KestrovaApp, samples: readonly string[]): Promise<EmojiDrawing[]> {
  return app.runAsync<EmojiDrawing[]>(DRAW, [...samples]);
}

/** The families the document has loaded, as "family:status". */
export function loadedFaces(app: KestrovaApp): Promise<string[]> {
  return app.run<string[]>('return Array.from(document.fonts).map((f) => f.family.replace(/"/g, "") + ":" + f.status);');
}
