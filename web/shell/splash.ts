// The start document's splash leaves once the root shows text. A first
// child is not enough: a lazy route renders an empty wrapper first, and a
// blank page must not leave the window dark forever either, so after the
// 40th poll (under a second) it goes anyway.
export const SPLASH_ID = 'preload-splash';
export const SPLASH_POLL_MS = 25;
export const SPLASH_MAX_POLLS = 40;

function nextFrames(count: number, then: () => void): void {
  if (count <= 0) return then();
  requestAnimationFrame(() => nextFrames(count - 1, then));
}

export function removePreloadSplash(doc: Document = document): void {
  const splash = doc.getElementById(SPLASH_ID);
  const root = doc.getElementById('root');
  if (!splash || !root) return;
  let polls = 0;
  const poll = () => {
    polls += 1;
    const painted = root.childElementCount > 0 && (root.textContent ?? '').trim() !== '';
    if (painted || polls >= SPLASH_MAX_POLLS) {
      nextFrames(2, () => {
        try {
          splash.parentNode?.removeChild(splash);
        } catch {
          // already gone
        }
      });
      return;
    }
    setTimeout(poll, SPLASH_POLL_MS);
  };
  poll();
}
