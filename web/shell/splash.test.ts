// @vitest-environment jsdom
// The splash leaves in the same task the root first shows text, without
// waiting for frames, or one second after the first render was asked for
// when it never does; never on an empty first child alone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_MAX_WAIT_MS, removePreloadSplash } from './splash';

const splash = () => document.getElementById('preload-splash');
const root = () => document.getElementById('root')!;
// MutationObserver callbacks run as microtasks.
const microtasks = () => new Promise<void>((resolve) => queueMicrotask(resolve));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] });
  document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
});

afterEach(() => vi.useRealTimers());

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

  it('leaves at once when the root already shows text', () => {
    root().innerHTML = '<main>Acesso local ao sistema</main>';
    removePreloadSplash();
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
});
