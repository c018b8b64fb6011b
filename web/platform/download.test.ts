// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { downloadBlob } from './save';

describe('a browser download', () => {
  const revoke = vi.fn();
  let clicks: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    clicks = [];
    Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:kestrova/1'), revokeObjectURL: revoke });
    revoke.mockReset();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('keeps the object URL until the web view has had time to fetch it, and leaves no link behind', () => {
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(`${this.download} ${this.getAttribute('href')}`);
    });
    downloadBlob(new Blob(['a;b']), 'fluxo.csv');
    expect(clicks).toEqual(['fluxo.csv blob:kestrova/1']);
    expect(document.querySelectorAll('a')).toHaveLength(0);
    vi.advanceTimersByTime(29_999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:kestrova/1');
  });

  it('removes the link and still frees the URL when the click fails, and the failure reaches the caller', () => {
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(() => downloadBlob(new Blob(['x']), 'a.txt')).toThrow('blocked');
    expect(document.querySelectorAll('a')).toHaveLength(0);
    vi.advanceTimersByTime(30_000);
    expect(revoke).toHaveBeenCalledTimes(1);
  });
});
