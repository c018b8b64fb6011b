// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CloseBackupDialog, shownProgress } from './CloseBackupDialog';

type Holder = Record<string, unknown>;

function request(resolve: (choice: string) => void) {
  act(() => {
    window.dispatchEvent(new CustomEvent('kestrova:close-backup-request', { detail: { pendingWrites: 0, resolve } }));
  });
}

function progress(stage: string, value: number, error?: string) {
  act(() => {
    window.dispatchEvent(
      new CustomEvent('kestrova:close-backup-progress', {
        detail: { stage, message: `etapa ${stage}`, progress: value, error, pendingWrites: 1, pendingWriteLabels: ['desktop-kv:set:x (0s)'] },
      }),
    );
  });
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('CloseBackupDialog', () => {
  it('counts itself as mounted so the guard asks here, and stops counting when gone', () => {
    const holder = globalThis as unknown as Holder;
    holder.__kestrovaCloseBackupDialogListeners = 0;
    const view = render(<CloseBackupDialog />);
    expect(holder.__kestrovaCloseBackupDialogListeners).toBe(1);
    view.unmount();
    expect(holder.__kestrovaCloseBackupDialogListeners).toBe(0);
  });

  it.each<[string, string, string]>([
    ['Continuar usando', 'cancel', 'idle'],
    ['Sair sem backup', 'skip', 'closing'],
    ['Fazer backup e sair', 'backup', 'saving'],
  ])('"%s" answers %s once and moves to %s', (label, choice, stage) => {
    render(<CloseBackupDialog />);
    const resolve = vi.fn();
    request(resolve);
    expect(screen.getByText('Antes de sair, escolha se deseja salvar um backup de proteção.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(resolve).toHaveBeenCalledWith(choice);
    if (choice !== 'cancel') {
      expect(document.querySelector('.close-backup-dialog')?.getAttribute('data-stage')).toBe(stage);
      // Busy: every button is disabled, so a second answer cannot be given.
      for (const button of document.querySelectorAll('.close-backup-dialog__actions button')) {
        expect((button as HTMLButtonElement).disabled).toBe(true);
      }
    } else {
      expect(document.querySelector('.close-backup-dialog')).toBeNull();
    }
  });

  it('shows a reported failure with its badge, icon and error text', () => {
    render(<CloseBackupDialog />);
    progress('error', 58, 'Backup cancelado ou não concluído.');
    expect(document.querySelector('.close-backup-dialog__badge--error')?.textContent).toBe('Atenção');
    expect(document.querySelector('.close-backup-dialog__icon')?.textContent).toBe('!');
    expect(document.querySelector('.close-backup-dialog__error')?.textContent).toBe('Backup cancelado ou não concluído.');
  });

  it('runs the terminal lines while busy, one active at a time', () => {
    vi.useFakeTimers();
    render(<CloseBackupDialog />);
    progress('checkpoint', 34);
    act(() => vi.advanceTimersByTime(600));
    const lines = [...document.querySelectorAll('.close-backup-dialog__terminal > div')].map((d) => d.textContent);
    expect(lines).toEqual([
      'PS C:\\Kestrova> persistence-gate --flush-pending-writes -- ok',
      'PS C:\\Kestrova> sqlite-local-store --checkpoint TRUNCATE -- executando',
      'PS C:\\Kestrova> backup-engine --compactar-dados-local -- ok',
      'PS C:\\Kestrova> desktop-shell --liberar-fechamento -- ok',
    ]);
  });
});

describe('shownProgress', () => {
  it.each<[number, number, string, number]>([
    [0, 12, 'saving', 12],
    [0, 58, 'saving', 12],
    [1500, 34, 'checkpoint', 48],
    [1500, 58, 'saving', 58],
    [3000, 92, 'closing', 96],
    [5000, 100, 'closing', 100],
  ])('after %i ms with %i reported (%s) shows %i', (elapsed, reported, stage, expected) => {
    expect(shownProgress(elapsed, reported, stage as never)).toBe(expected);
  });
});
