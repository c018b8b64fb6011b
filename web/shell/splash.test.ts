// @vitest-environment jsdom
// The splash leaves in the same task the root first shows text and the
// declared faces have loaded, without waiting for frames, or one second
// after the first render was asked for when that never happens; never on an
// empty first child alone, never while a face is still loading.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_MAX_WAIT_MS, removePreloadSplash } from './splash';

const splash = () => document.getElementById('preload-splash');
const root = () => document.getElementById('root')!;
// MutationObserver callbacks and promise reactions run as microtasks.
const microtasks = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise<void>((resolve) => queueMicrotask(resolve));
};

interface PendingFace {
  load: () => Promise<unknown>;
  settle: (ok: boolean) => void;
}

function pendingFace(): PendingFace {
  let settle: (ok: boolean) => void = () => undefined;
  const done = new Promise<unknown>((resolve, reject) => {
    settle = (ok) => (ok ? resolve(undefined) : reject(new Error('NetworkError')));
  });
  return { load: () => done, settle: (ok) => settle(ok) };
}

// jsdom has no FontFaceSet: give the document one holding these faces.
function declareFaces(faces: PendingFace[]): void {
  Object.defineProperty(document, 'fonts', { value: faces, configurable: true });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] });
  // A fresh document per case: the face loads are kept per document.
  document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
});

afterEach(() => {
  vi.useRealTimers();
  Reflect.deleteProperty(document, 'fonts');
});

describe('the splash removal', () => {
  it('stays over an empty wrapper and leaves as the text arrives, with no frame in between', async () => {
    root().innerHTML = '<div></div>';
    removePreloadSplash();
    vi.advanceTimersByTime(SPLASH_MAX_WAIT_MS / 2);
    await microtasks();
    expect(splash()).not.toBeNull();
    root().firstElementChild!.textContent = 'Kestrova PDV';
    await microtasks();
    expect(splash()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('leaves in the same task when the root already shows text and no face is declared', async () => {
    root().innerHTML = '<main>Acesso local ao sistema</main>';
    removePreloadSplash();
    await microtasks();
    expect(splash()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a blank render leaves the splash for one second and no longer', async () => {
    root().innerHTML = '<div>   </div>';
    removePreloadSplash();
    vi.advanceTimersByTime(SPLASH_MAX_WAIT_MS - 1);
    await microtasks();
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(splash()).toBeNull();
  });

  it.each([
    ['loads', true],
    ['fails', false],
  ])('text shown while a face still loads keeps the splash until the last face %s', async (_label, ok) => {
    const regular = pendingFace();
    const emoji = pendingFace();
    declareFaces([regular, emoji]);
    root().innerHTML = '<main>Acesso local ao sistema</main>';
    removePreloadSplash();
    regular.settle(true);
    await microtasks();
    expect(splash()).not.toBeNull();
    emoji.settle(ok);
    await microtasks();
    expect(splash()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a face that never loads holds the splash for one second and no longer', async () => {
    declareFaces([pendingFace()]);
    root().innerHTML = '<main>Acesso local ao sistema</main>';
    removePreloadSplash();
    vi.advanceTimersByTime(SPLASH_MAX_WAIT_MS - 1);
    await microtasks();
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(splash()).toBeNull();
  });
});
