// @vitest-environment jsdom
// The provider's triggers and protected install, and the overlay it raises:
// only after the host confirmed the update, never dismissed, with its
// button texts.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { beginWrite, endWrite } from '../data';
import { attachToastReceiver } from '../ui/toast';
import { hostCheck, hostInstall, manifestOffering, nativeAnswer, never, stubFetch } from './test-fixtures';
import type { UpdatesContextValue } from './types';

vi.mock('./build-values', async () => (await import('./test-fixtures')).CONFIGURED_VALUES);
vi.mock('./version', async () => (await import('./test-fixtures')).SHIPPED_VERSION);

const { UpdateProvider, useUpdates } = await import('./UpdateProvider');
const { DesktopUpdateStartupOverlay, OVERLAY_TEXTS } = await import('./DesktopUpdateStartupOverlay');
const { UPDATE_PENDING_KEY } = await import('./store');

// Under a loaded machine a check takes far longer than Testing Library's 1 s default.
const WAIT = { timeout: 15000, interval: 20 };

let current: UpdatesContextValue | null = null;
function Probe() {
  current = useUpdates();
  return null;
}

let toasts: Array<[string, string, number | undefined]> = [];
let detach = () => undefined as void;

function mount(closeTimeBackup?: () => Promise<unknown>) {
  return render(
    <UpdateProvider closeTimeBackup={closeTimeBackup}>
      <Probe />
      <DesktopUpdateStartupOverlay />
    </UpdateProvider>,
  );
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
  });

beforeEach(() => {
  localStorage.clear();
  current = null;
  toasts = [];
  detach = attachToastReceiver((m, t, d) => toasts.push([m, t, d]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const overlay = () => screen.queryByRole('dialog', { name: OVERLAY_TEXTS.title });

describe('the start-up overlay', () => {
  it('comes up when the host check confirms an update, with both versions, four note lines and "Atualizar agora"', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => ({ ...nativeAnswer('2.0.103'), body: 'um\n\n dois \ntrês\nquatro\ncinco' }));
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    expect(screen.getByText(OVERLAY_TEXTS.kicker)).toBeTruthy();
    expect(screen.getByTestId('update-overlay-current').textContent).toBe('2.0.102');
    expect(screen.getByTestId('update-overlay-next').textContent).toBe('2.0.103');
    expect(Array.from(document.querySelectorAll('.update-overlay-notes li')).map((li) => li.textContent)).toEqual([
      'um',
      'dois',
      'três',
      'quatro',
    ]);
    expect(screen.getByRole('button').textContent).toBe('Atualizar agora');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(document.querySelector('.update-overlay')!);
    expect(overlay()).toBeTruthy();
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toContain('"version":"2.0.103"');
  });

  it.each<[string, () => unknown]>([
    ['the host does not confirm it', () => nativeAnswer(null)],
    ['the host check fails', () => {
      throw 'Sem permissão para instalar a atualização em /opt/kestrova.';
    }],
  ])("stays down while only the page's manifest offers an update and %s", async (_name, answer) => {
    stubFetch(() => manifestOffering('2.0.103'));
    const sent = hostCheck(answer);
    mount();
    await vi.waitFor(() => expect(current?.updateAvailable).toBe(true), WAIT);
    await vi.waitFor(() => expect(sent.length).toBeGreaterThan(0), WAIT);
    await flush();
    expect(current?.desktopNativeUpdate).toMatchObject({ available: true, source: 'latest-json' });
    expect(current?.desktopUpdateConfirmed).toBe(false);
    expect(overlay()).toBeNull();
  });

  it('comes up once the background host check confirms what the manifest offered', async () => {
    stubFetch(() => manifestOffering('2.0.103'));
    hostCheck(() => nativeAnswer('2.0.103'));
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    expect(current?.desktopNativeUpdate?.source).toBe('native');
  });

  it('goes down when a later check no longer reports an update', async () => {
    stubFetch(() => 'network-error');
    let offer = true;
    hostCheck(() => nativeAnswer(offer ? '2.0.103' : null));
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    offer = false;
    act(() => current!.checkNow());
    await vi.waitFor(() => expect(overlay()).toBeNull(), WAIT);
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toBeNull();
  });
});

describe('the protected install', () => {
  async function confirmedUpdate() {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer('2.0.103'));
  }

  it('flushes, checkpoints and backs up before the host call; the backup failing does not stop it', async () => {
    await confirmedUpdate();
    const order: string[] = [];
    const installs = hostInstall(() => {
      order.push('install');
      return never();
    });
    mount(async () => {
      order.push('backup');
      throw new Error('disco cheio');
    });
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar agora' }));
    await vi.waitFor(() => expect(installs).toHaveLength(1), WAIT);
    expect(order).toEqual(['backup', 'install']);
    expect(screen.getByRole('button').textContent).toBe('Instalando atualização...');
    expect((screen.getByRole('button') as HTMLButtonElement).disabled).toBe(true);
    expect(toasts[0]).toEqual(['Preparando backup/checkpoint e instalando atualização assinada. Não feche o app.', 'info', 10000]);
    expect(current?.logs.at(-1)).toMatchObject({ type: 'apply', message: 'Instalação de atualização nativa do desktop iniciada com proteção de dados.' });
  });

  it('a second press while the first install runs starts no second install', async () => {
    await confirmedUpdate();
    const installs = hostInstall(never);
    mount();
    await vi.waitFor(() => expect(current?.updateAvailable).toBe(true), WAIT);
    act(() => {
      current!.installDesktopUpdateNow();
      current!.installDesktopUpdateNow();
    });
    await flush();
    act(() => current!.installDesktopUpdateNow());
    await flush();
    expect(installs).toHaveLength(1);
  });

  it('a host refusal keeps the pending record, shows the text in the overlay and the toast, and offers "Tentar novamente"', async () => {
    await confirmedUpdate();
    hostInstall(() => {
      throw 'Assinatura da atualização inválida.';
    });
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar agora' }));
    await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Assinatura da atualização inválida.'), WAIT);
    expect(screen.getByRole('button', { name: 'Tentar novamente' })).toBeTruthy();
    expect(toasts.at(-1)).toEqual([
      'Assinatura da atualização inválida. Tente novamente pela janela de atualização.',
      'error',
      10000,
    ]);
    expect(current?.desktopUpdatePending).toBe(true);
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).not.toBeNull();
    expect(current?.logs.at(-1)?.message).toBe('Falha no auto-update desktop: Assinatura da atualização inválida.');
  });

  it('an answered install removes the pending record', async () => {
    await confirmedUpdate();
    hostInstall(() => null);
    mount();
    await vi.waitFor(() => expect(current?.desktopUpdatePending).toBe(true), WAIT);
    act(() => current!.installDesktopUpdateNow());
    await vi.waitFor(() => expect(current?.desktopUpdatePending).toBe(false), WAIT);
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toBeNull();
  });

  it('a write still pending after 15 s stops the install before the host is called', async () => {
    await confirmedUpdate();
    const installs = hostInstall(() => null);
    mount();
    await vi.waitFor(() => expect(current?.updateAvailable).toBe(true), WAIT);
    vi.useFakeTimers();
    beginWrite('vendas:upsert');
    try {
      act(() => current!.installDesktopUpdateNow());
      await act(async () => {
        await vi.advanceTimersByTimeAsync(15100);
      });
      vi.useRealTimers();
      await vi.waitFor(() => expect(current?.desktopInstallInProgress).toBe(false), WAIT);
    } finally {
      endWrite('vendas:upsert');
    }
    expect(installs).toHaveLength(0);
    expect(current?.desktopUpdateError).toMatch(/^Timeout aguardando persistência \(1 pendente\(s\)\)/);
    expect(toasts.at(-1)?.[0]).toMatch(/Tente novamente pela janela de atualização\.$/);
  });

  it('pressing install with nothing available only tells so', async () => {
    const text = 'Nenhuma atualização online disponível agora.';
    stubFetch(() => manifestOffering('2.0.102'));
    hostCheck(() => nativeAnswer(null));
    const installs = hostInstall(() => null);
    mount();
    await vi.waitFor(() => expect(current?.desktopNativeUpdate).not.toBeNull(), WAIT);
    act(() => current!.installDesktopUpdateNow());
    expect(toasts.at(-1)).toEqual([text, 'info', 5500]);
    expect(installs).toHaveLength(0);
  });
});

describe('the provider', () => {
  it('checks at mount, after 5 s and 20 s and every 2 hours, and starts none after unmount', async () => {
    vi.useFakeTimers();
    stubFetch(() => 'network-error');
    const sent = hostCheck(() => nativeAnswer(null));
    const view = mount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    await vi.waitFor(() => expect(sent).toHaveLength(1), WAIT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    await vi.waitFor(() => expect(sent).toHaveLength(2), WAIT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15000);
    });
    await vi.waitFor(() => expect(sent).toHaveLength(3), WAIT);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(7_200_000 - 20000);
    });
    await vi.waitFor(() => expect(sent).toHaveLength(4), WAIT);
    view.unmount();
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(7_200_000);
    expect(sent).toHaveLength(4);
  });

  it('useUpdates outside the provider fails with its text', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useUpdates must be used within UpdateProvider');
    spy.mockRestore();
  });

  it('marking as read stores the offered version, clears the mark and says so', async () => {
    hostCheck(() => nativeAnswer(null));
    localStorage.setItem('kestrova-last-seen-version', '2.0.101');
    stubFetch(() => 'network-error', { '/version.json': { version: '2.0.102', build: '2.0.102', commit: 'feed123' } });
    mount();
    await vi.waitFor(() => expect(current?.hasUpdate).toBe(true), WAIT);
    act(() => current!.markAsRead());
    expect(current?.hasUpdate).toBe(false);
    expect(localStorage.getItem('kestrova-last-seen-version')).toBe('2.0.102');
    expect(localStorage.getItem('kestrova-last-seen-commit')).toBe('feed123');
    expect(toasts.at(-1)).toEqual(['✅ Atualizações marcadas como lidas.', 'success', 3500]);
    expect(current?.logs.at(-1)).toMatchObject({ type: 'mark_read' });
  });
});
