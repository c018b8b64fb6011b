// @vitest-environment jsdom
// The splash leaves once the root shows text, or at the 40th poll when the
// first render is blank; never on an empty first child alone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_POLL_MS, removePreloadSplash } from './splash';

const splash = () => document.getElementById('preload-splash');

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] });
  document.body.innerHTML = '<div id="preload-splash"></div><div id="root"></div>';
});

afterEach(() => vi.useRealTimers());

describe('the splash removal', () => {
  it('waits while the root holds only an empty wrapper, and goes two frames after text appears', () => {
    document.getElementById('root')!.innerHTML = '<div></div>';
    removePreloadSplash();
    vi.advanceTimersByTime(SPLASH_POLL_MS * 10);
    expect(splash()).not.toBeNull();
    document.getElementById('root')!.firstElementChild!.textContent = 'Kestrova PDV';
    vi.advanceTimersByTime(SPLASH_POLL_MS);
    expect(splash()).not.toBeNull();
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(splash()).toBeNull();
  });

  it('a blank render is removed at the 40th poll', () => {
    document.getElementById('root')!.innerHTML = '<div>   </div>';
    removePreloadSplash();
    // The first poll runs at once: 38 waits make 39 polls.
    vi.advanceTimersByTime(SPLASH_POLL_MS * 38);
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(SPLASH_POLL_MS);
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    expect(splash()).toBeNull();
  });
});
