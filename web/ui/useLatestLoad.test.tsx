// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STORE_CHANGED_EVENT } from '../data';
import { useLatestLoad, type LatestLoadOptions } from './useLatestLoad';

// Each read answers when the test says so, in any order.
function controlledReads() {
  const calls: Array<{ resolve: (v: string) => void; reject: (e: unknown) => void }> = [];
  const read = vi.fn(
    () =>
      new Promise<string>((resolve, reject) => {
        calls.push({ resolve, reject });
      }),
  );
  return { read, calls };
}

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

function mount(options: LatestLoadOptions = {}, events: readonly string[] = ['kestrova-x-updated']) {
  const { read, calls } = controlledReads();
  const applied: Array<[string | null, unknown]> = [];
  const hook = renderHook((props: { options: LatestLoadOptions }) => useLatestLoad(read, (v, e) => applied.push([v, e]), events, props.options), {
    initialProps: { options },
  });
  return { read, calls, applied, hook };
}

const fire = (name: string) => act(() => void window.dispatchEvent(new Event(name)));
const flush = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  setVisibility('visible');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the newest load wins', () => {
  it('lets an older load that answers last change nothing', async () => {
    const { calls, applied } = mount();
    fire('kestrova-x-updated');
    calls[1].resolve('new');
    await flush();
    calls[0].resolve('old');
    await flush();
    expect(applied).toEqual([['new', null]]);
  });

  it('hands a failed read to apply as an error, and nothing after the page is left', async () => {
    const { calls, applied, hook } = mount();
    calls[0].reject('disk');
    await flush();
    expect(applied).toEqual([[null, 'disk']]);
    fire('kestrova-x-updated');
    hook.unmount();
    calls[1].resolve('late');
    await flush();
    expect(applied).toHaveLength(1);
  });

  it('treats a read that throws at once like a failed one', async () => {
    const applied: unknown[] = [];
    renderHook(() =>
      useLatestLoad(
        () => {
          throw new Error('sync');
        },
        (_v, e) => applied.push((e as Error).message),
        [],
      ),
    );
    await flush();
    expect(applied).toEqual(['sync']);
  });
});

describe('what loads again', () => {
  it.each<[string, LatestLoadOptions, () => void, number]>([
    ['a listed event', {}, () => fire('kestrova-x-updated'), 2],
    ['any storage event', {}, () => fire('storage'), 2],
    ['no storage event when turned off', { storage: false }, () => fire('storage'), 1],
    ['the window becoming visible', {}, () => act(() => setVisibility('visible')), 2],
    ['not the window hiding', {}, () => act(() => setVisibility('hidden')), 1],
    ['no visibility re-read when turned off', { visibility: false }, () => act(() => setVisibility('visible')), 1],
    [
      'no event while hidden when asked to skip them',
      { skipWhileHidden: true },
      () => {
        act(() => setVisibility('hidden'));
        fire('kestrova-x-updated');
      },
      1,
    ],
  ])('%s', (_name, options, act_, reads) => {
    const { read } = mount(options);
    act_();
    expect(read).toHaveBeenCalledTimes(reads);
  });

  // The data store may announce a store of its own on the first read, so the
  // page that asked counts every announcement and the other none.
  it('loads again on a store change only when asked', () => {
    const asked = mount({ storeChange: true });
    const unasked = mount();
    fire(STORE_CHANGED_EVENT);
    expect(asked.read.mock.calls.length).toBeGreaterThan(1);
    expect(unasked.read).toHaveBeenCalledTimes(1);
  });

  it('makes one load of a burst of events, after the last one', () => {
    const { read } = mount({ debounceMs: 120 });
    fire('kestrova-x-updated');
    act(() => void vi.advanceTimersByTime(100));
    fire('storage');
    act(() => void vi.advanceTimersByTime(119));
    expect(read).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('loads once more after the settle time, and never after the page is left', () => {
    const { read, hook } = mount({ settleMs: 280, debounceMs: 120 });
    act(() => void vi.advanceTimersByTime(280));
    expect(read).toHaveBeenCalledTimes(2);
    fire('kestrova-x-updated');
    hook.unmount();
    act(() => void vi.advanceTimersByTime(1000));
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('neither loads nor listens until enabled, then loads at once', () => {
    const { read, hook } = mount({ enabled: false });
    fire('kestrova-x-updated');
    expect(read).not.toHaveBeenCalled();
    hook.rerender({ options: { enabled: true } });
    expect(read).toHaveBeenCalledTimes(1);
    fire('kestrova-x-updated');
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('only listens, once enabled, when the page made its first load itself', () => {
    const { read, hook } = mount({ enabled: false, initial: false });
    hook.rerender({ options: { enabled: true, initial: false } });
    expect(read).not.toHaveBeenCalled();
    fire('kestrova-x-updated');
    expect(read).toHaveBeenCalledTimes(1);
  });
});
