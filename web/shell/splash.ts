// The start document's splash leaves as soon as the root shows text drawn
// in the shop's faces, or one second after the first render was asked for
// when it never does (a blank page must not leave the window dark). A first
// child is not enough: a lazy route renders an empty wrapper first.
//
// Text whose web font is still loading is laid out but not painted, and a
// face that arrives late redraws every line in another shape: so the splash
// also waits for the faces the style sheet declares (the Sora weights and
// the emoji subset, all embedded assets) to finish loading. The loads start
// with the boot's first steps, so they run while the tree is still being
// built; a face that fails to load does not hold the splash.
//
// It leaves in the same task as the change that brings the text (or the
// last face), without waiting for frames: the next frame then draws the
// page, not the splash over it (on a machine without a GPU the first frames
// take seconds). The root is watched for changes rather than polled, so
// nothing runs while the tree is still loading.
const SPLASH_ID = 'preload-splash';
export const SPLASH_MAX_WAIT_MS = 1000;

// Keyed by the document's face set, which lives as long as the document.
const fontLoads = new WeakMap<object, Promise<void>>();

/**
 * Starts loading every face the document's style sheets declare, once per
 * document, and settles when all have loaded or failed. Before the sheet is
 * applied there is nothing to load; a later call tries again.
 */
export function loadShopFonts(doc: Document = document): Promise<void> {
  const set = (doc as { fonts?: FontFaceSet }).fonts;
  if (!set) return Promise.resolve();
  const known = fontLoads.get(set);
  if (known) return known;
  let faces: FontFace[] = [];
  try {
    faces = Array.from(set as unknown as Iterable<FontFace>);
  } catch {
    faces = [];
  }
  if (faces.length === 0) return Promise.resolve();
  const loading = Promise.allSettled(faces.map((face) => Promise.resolve().then(() => face.load()))).then(() => undefined);
  fontLoads.set(set, loading);
  return loading;
}

function showsText(root: HTMLElement): boolean {
  return root.childElementCount > 0 && (root.textContent ?? '').trim() !== '';
}

export function removePreloadSplash(doc: Document = document): void {
  const splash = doc.getElementById(SPLASH_ID);
  const root = doc.getElementById('root');
  if (!splash || !root) return;
  let observer: MutationObserver | null = null;
  let deadline: ReturnType<typeof setTimeout> | null = null;
  let gone = false;
  const remove = () => {
    if (gone) return;
    gone = true;
    observer?.disconnect();
    if (deadline !== null) clearTimeout(deadline);
    try {
      splash.parentNode?.removeChild(splash);
    } catch {
      // already gone
    }
  };
  const fonts = loadShopFonts(doc);
  let fontsLoaded = false;
  let textShown = showsText(root);
  const removeWhenReady = () => {
    if (textShown && fontsLoaded) remove();
  };
  deadline = setTimeout(remove, SPLASH_MAX_WAIT_MS);
  void fonts.then(() => {
    fontsLoaded = true;
    removeWhenReady();
  });
  if (textShown) return;
  observer = new MutationObserver(() => {
    if (!showsText(root)) return;
    textShown = true;
    observer?.disconnect();
    removeWhenReady();
  });
  observer.observe(root, { childList: true, subtree: true, characterData: true });
}
