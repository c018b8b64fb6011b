// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const playSound = vi.fn();
vi.mock('./sounds', () => ({ playSound: (kind: string) => playSound(kind) }));

import { ToastHost } from './ToastHost';
import { nextToastId, showToast } from './toast';

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2025-03-10T12:00:00-03:00') });
  playSound.mockReset();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const messages = () => screen.queryAllByRole('alert').map((el) => el.querySelector('.toast-message')?.textContent);

describe('toasts', () => {
  it('before the host is mounted a toast only reaches the console and is not queued', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    showToast('Venda registrada');
    expect(log).toHaveBeenCalledWith('[Toast info]:', 'Venda registrada');
    const { container } = render(<ToastHost />);
    expect(container.querySelector('.toast-container')).toBeNull();
  });

  it('ten toasts in a row show at once and each leaves after its own time', () => {
    render(<ToastHost />);
    act(() => {
      for (let i = 0; i < 9; i++) showToast(`t${i}`, 'info');
      showToast('longo', 'success', 8000);
    });
    expect(messages()).toHaveLength(10);
    act(() => vi.advanceTimersByTime(2999));
    expect(messages()).toHaveLength(10);
    act(() => vi.advanceTimersByTime(1));
    expect(messages()).toEqual(['longo']);
    act(() => vi.advanceTimersByTime(4999));
    expect(messages()).toEqual(['longo']);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.toast-container')).toBeNull();
  });

  it('shows the icon, type class and a close button that removes the toast at once', () => {
    render(<ToastHost />);
    act(() => showToast('❌ Falha ao salvar', 'error', 8000));
    const toast = screen.getByRole('alert');
    expect(toast.className).toBe('toast toast-error');
    expect(toast.querySelector('.toast-icon')?.textContent).toBe('❌');
    const container = document.querySelector('.toast-container')!;
    expect(container.getAttribute('aria-live')).toBe('polite');
    fireEvent.click(screen.getByRole('button', { name: 'Fechar notificação' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a toast of duration 0 leaves at the next turn of the event loop', () => {
    render(<ToastHost />);
    act(() => showToast('rápido', 'warning', 0));
    expect(messages()).toEqual(['rápido']);
    act(() => vi.advanceTimersByTime(0));
    expect(messages()).toEqual([]);
  });

  it.each([
    ['success', 'success', '✅'],
    ['error', 'error', '❌'],
    ['warning', 'warning', '⚠️'],
    ['info', 'notification', 'ℹ️'],
    ['outro', 'notification', 'ℹ️'],
  ])('a %s toast plays %s and shows %s', (type, sound, icon) => {
    render(<ToastHost />);
    act(() => showToast('x', type as never));
    expect(playSound).toHaveBeenCalledWith(sound);
    expect(screen.getByRole('alert').querySelector('.toast-icon')?.textContent).toBe(icon);
  });

  it('after the host unmounts, toasts fall back to the console', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    const { unmount } = render(<ToastHost />);
    unmount();
    showToast('depois', 'warning');
    expect(log).toHaveBeenCalledWith('[Toast warning]:', 'depois');
  });

  it('numbers toasts of the page load with the time', () => {
    const first = nextToastId(1000);
    const second = nextToastId(2000);
    const n = Number(first.split('-')[1]);
    expect(first).toBe(`toast-${n}-1000`);
    expect(second).toBe(`toast-${n + 1}-2000`);
  });
});
