// @vitest-environment jsdom
// The provider's triggers and protected install, and the overlay it raises:
// only after the host confirmed the update, never dismissed, with its
// button texts.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { beginWrite, endWrite } from '../data';
import { attachToastReceiver } from '../ui/toast';
import { hostCheck, hostInstall, manifestOffering, nativeAnswer, never, stubFetch } from '../test-support/updates-fixtures';
import type { UpdatesContextValue } from './types';

vi.mock('./build-values', async () => (await import('../test-support/updates-fixtures')).CONFIGURED_VALUES);
vi.mock('./version', async () => (await import('../test-support/updates-fixtures')).SHIPPED_VERSION);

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
    expect(Array.from(document.querySelectorAll('.update-overlay-notes li')).map((li) => li.textContent)).toEqual(['um', 'dois', 'três', 'quatro']);
    expect(screen.getByRole('button').textContent).toBe('Atualizar agora');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(document.querySelector('.update-overlay')!);
    expect(overlay()).toBeTruthy();
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toContain('"version":"2.0.103"');
  });

  it.each<[string, () => unknown]>([
    ['the host does not confirm it', () => nativeAnswer(null)],
    [
      'the host check fails',
      () => {
        throw 'Sem permissão para instalar a atualização em /opt/kestrova.';
      },
    ],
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
    expect(current?.logs.at(-1)).toMatchObject({
      type: 'apply',
      message: 'Instalação de atualização nativa do desktop iniciada com proteção de dados.',
    });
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
    expect(toasts.at(-1)).toEqual(['Assinatura da atualização inválida. Tente novamente pela janela de atualização.', 'error', 10000]);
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

describe('an update the shop cannot or could not install', () => {
  const notInstallable = {
    code: 'folder-not-writable' as const,
    version: '2.0.103',
    reason: 'Sem permissão para instalar a atualização em /opt/kestrova.',
  };

  it.each<[string, () => ReturnType<typeof manifestOffering> | 'network-error']>([
    ['the host answers it first', () => 'network-error'],
    ["the host answers it after the page's manifest offered it", () => manifestOffering('2.0.103')],
  ])('raises no overlay, holds no close and says why when %s', async (_name, manifest) => {
    stubFetch(manifest);
    const sent = hostCheck(() => ({ ...nativeAnswer(null), notInstallable }));
    mount();
    await vi.waitFor(() => expect(current?.desktopUpdateNotInstallable).toEqual(notInstallable), WAIT);
    await vi.waitFor(() => expect(sent.length).toBeGreaterThan(0), WAIT);
    await flush();
    expect(current?.updateAvailable).toBe(false);
    expect(overlay()).toBeNull();
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toBeNull();
    expect(current?.logs.at(-1)?.message).toBe(
      'Atualização desktop 2.0.103 encontrada, mas não pode ser instalada aqui: Sem permissão para instalar a atualização em /opt/kestrova.',
    );
  });

  it('after a refused install "Continuar sem atualizar" lets the shop work and close until the host confirms again', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer('2.0.103'));
    hostInstall(() => {
      throw 'Assinatura da atualização inválida.';
    });
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    expect(screen.queryByRole('button', { name: OVERLAY_TEXTS.continueWithout })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: OVERLAY_TEXTS.install }));
    const go = await screen.findByRole('button', { name: OVERLAY_TEXTS.continueWithout }, WAIT);
    // The record stays, but no longer holds the window's close.
    expect(JSON.parse(localStorage.getItem(UPDATE_PENDING_KEY)!)).toMatchObject({ pending: true, installFailed: true });
    fireEvent.click(go);
    expect(overlay()).toBeNull();
    expect(current?.logs.at(-1)).toMatchObject({ type: 'apply' });

    act(() => current!.checkNow());
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    expect(screen.getByRole('button', { name: OVERLAY_TEXTS.install })).toBeTruthy();
    expect(screen.queryByRole('button', { name: OVERLAY_TEXTS.continueWithout })).toBeNull();
    expect(JSON.parse(localStorage.getItem(UPDATE_PENDING_KEY)!).installFailed).toBeUndefined();
  });

  it('"Continuar sem atualizar" does nothing before an install has failed', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer('2.0.103'));
    mount();
    await vi.waitFor(() => expect(overlay()).toBeTruthy(), WAIT);
    act(() => current!.continueWithoutUpdate());
    expect(overlay()).toBeTruthy();
    expect(current?.desktopUpdateDeferred).toBe(false);
  });
});

describe('the provider', () => {
  it('a failed host check drops the start-up checks and retries after pauses that double up to 2 hours', async () => {
    // The host double answers on a real macrotask: time moves in steps
    // shorter than the host check's limit, with the double's turn between them.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    stubFetch(() => 'network-error');
    let online = false;
    const sent = hostCheck(() => {
      if (!online) throw 'error sending request for url (https://atualizacoes.example.com.br/pdv/latest.json): Could not resolve host';
      return nativeAnswer(null);
    });
    mount();
    const checksAfter = async (ms: number) => {
      for (let left = ms; left >= 0; left -= 5000) {
        await act(async () => {
          await vi.advanceTimersByTimeAsync(Math.min(left, 5000));
        });
        await flush();
      }
      return sent.length;
    };
    expect(await checksAfter(0)).toBe(1);
    // No check at 5 s and 20 s: the first retry comes a minute after the failure.
    expect(await checksAfter(59_000)).toBe(1);
    expect(await checksAfter(1000)).toBe(2);
    expect(await checksAfter(119_000)).toBe(2);
    expect(await checksAfter(1000)).toBe(3);
    expect(await checksAfter(240_000)).toBe(4);
    // The network is back: the next retry answers, and no further retries follow.
    online = true;
    expect(await checksAfter(480_000)).toBe(5);
    expect(await checksAfter(7_200_000 - 900_000 - 1000)).toBe(5);
    expect(await checksAfter(1000 + 60_000)).toBe(6);
    expect(current?.desktopUpdateError).toBeNull();
  });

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
