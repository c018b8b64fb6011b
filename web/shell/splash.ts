// The start document's splash leaves as soon as the root shows text, or one
// second after the first render was asked for when it never does (a blank
// page must not leave the window dark). A first child is not enough: a lazy
// route renders an empty wrapper first.
//
// It leaves in the same task as the change that brings the text, without
// waiting for frames: the next frame then draws the page, not the splash
// over it (on a machine without a GPU the first frames take seconds). The
// root is watched for changes rather than polled, so nothing runs while
// the tree is still loading.
export const SPLASH_ID = 'preload-splash';
export const SPLASH_MAX_WAIT_MS = 1000;

function showsText(root: HTMLElement): boolean {
  return root.childElementCount > 0 && (root.textContent ?? '').trim() !== '';
}

export function removePreloadSplash(doc: Document = document): void {
  const splash = doc.getElementById(SPLASH_ID);
  const root = doc.getElementById('root');
  if (!splash || !root) return;
  let observer: MutationObserver | null = null;
  let deadline: ReturnType<typeof setTimeout> | null = null;
  const remove = () => {
    observer?.disconnect();
    if (deadline !== null) clearTimeout(deadline);
    try {
      splash.parentNode?.removeChild(splash);
    } catch {
      // already gone
    }
  };
  if (showsText(root)) return remove();
  observer = new MutationObserver(() => {
    if (showsText(root)) remove();
  });
  observer.observe(root, { childList: true, subtree: true, characterData: true });
  deadline = setTimeout(remove, SPLASH_MAX_WAIT_MS);
}
