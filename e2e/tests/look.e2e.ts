// How the window looks, measured where the shop sees it.
//
// Starts: the screen is grabbed every few tens of milliseconds from before
// the program starts until its first-start form has settled, ten starts in
// a row. Every frame is either the empty desktop or the splash, or the
// settled form: never the form without its words, nor its words in another
// face (a face that arrives late redraws every line). The settled frames of
// all starts are the same picture.
//
// The layout checks live in look-layout.e2e.ts: a file of their own, so
// CTest runs them beside these ten starts rather than after them.
import { expect, test } from '../harness/fixtures';
import { delay } from '../harness/processes';
import { changedRegion, likeness, ScreenGrabs, settledPicture, type Frame, type Likeness, type Settled } from '../harness/screen-grabs';
import { LoginPage } from '../pages/login-page';

const STARTS = Number(process.env.LOOK_STARTS ?? 10);
// After the form is in the page, how long the grabs go on: the faces, a
// late swap and the first frames of a machine without a GPU all fit.
const SETTLE_MS = 2500;
// Against the settled form, a frame whose boxes are drawn (at most this
// share of its fills differs: the logo image may still be on its way)...
const BOXES_DRAWN = 0.01;
// ...must have its glyphs drawn too (a caret's blink and that logo's edges
// stay below this; missing words or another face change most glyph edges).
const GLYPHS_DRAWN = 0.08;
// Settled frames of two starts: the same picture, but for the caret's blink.
const SAME_BOXES = 0.005;
const SAME_GLYPHS = 0.03;

interface StartFrames {
  settled: Settled;
  /** Per grab, from the first: how much of the settled picture differs. */
  frames: Array<{ at: number } & Likeness>;
}

function readStart(grabs: ScreenGrabs): StartFrames {
  let first: Frame | null = null;
  let last: Frame | null = null;
  for (const frame of grabs.frames()) {
    first ??= frame;
    last = frame;
  }
  if (!first || !last) throw new Error('no frame was grabbed');
  const region = changedRegion(first, last);
  if (!region) throw new Error('the window never appeared on the screen');
  const settled = settledPicture(last, region);
  const frames: StartFrames['frames'] = [];
  for (const frame of grabs.frames()) frames.push({ at: Math.round(frame.at - first.at), ...likeness(frame, settled) });
  return { settled, frames };
}

test(`${STARTS} starts in a row draw the first-start form with its words in the frame that first shows it, and in the same faces`, async ({
  launch,
  profile,
}) => {
  let reference: Settled | null = null;
  for (let start = 1; start <= STARTS; start += 1) {
    const grabs = await ScreenGrabs.start(profile.tmp, `start-${start}`);
    const app = await launch();
    const view = await new LoginPage(app).waitUntilShown(60000);
    expect(view.form).toBe('first-start');
    await delay(SETTLE_MS);
    await grabs.stop();
    await app.quit();
    const { settled, frames } = readStart(grabs);
    grabs.discard();
    const wordless = frames.filter((f) => f.boxes <= BOXES_DRAWN && f.edges > GLYPHS_DRAWN);
    expect(wordless, `start ${start}: the form drawn without its words, or in other faces (${JSON.stringify(frames)})`).toEqual([]);
    if (!reference) {
      reference = settled;
      continue;
    }
    const against = likeness(settled.frame, reference);
    expect(against.boxes, `start ${start} against the first: fills`).toBeLessThanOrEqual(SAME_BOXES);
    expect(against.edges, `start ${start} against the first: glyphs`).toBeLessThanOrEqual(SAME_GLYPHS);
  }
}, 900_000);
