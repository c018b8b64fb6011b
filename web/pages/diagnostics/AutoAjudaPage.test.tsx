// @vitest-environment jsdom
// The self-help page: the welcome toast once, a double press starting one
// backup, the storage size texts, and a signed-out status.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const backup = vi.hoisted(() => ({ calls: 0, resolve: (() => {}) as (v: unknown) => void }));
vi.mock('../../backup', async (orig) => ({
  ...(await orig<object>()),
  saveBackup: () => {
    backup.calls += 1;
    return new Promise((r) => (backup.resolve = r));
  },
}));

const { AutoAjudaPage, storageSizeText, supportReport } = await import('./AutoAjudaPage');
const { attachToastReceiver } = await import('../../ui/toast');

let toasts: string[] = [];
let detach = () => {};
beforeEach(() => {
  localStorage.clear();
  toasts = [];
  backup.calls = 0;
  detach = attachToastReceiver((message: string) => void toasts.push(message));
});
afterEach(() => {
  detach();
  cleanup();
});

const open = () =>
  render(
    <MemoryRouter>
      <AutoAjudaPage />
    </MemoryRouter>,
  );

describe('AutoAjudaPage', () => {
  it('welcomes on the first visit only, also after a reload', () => {
    open();
    cleanup();
    open();
    expect(toasts.filter((t) => t.startsWith('🛟 Autoajuda'))).toHaveLength(1);
    expect(localStorage.getItem('kestrova:autoajuda:visited')).toMatch(/^\d{4}-/);
  });

  it('starts one backup for two quick presses and reports its file', async () => {
    open();
    const button = screen.getByText('Fazer backup agora');
    fireEvent.click(button);
    fireEvent.click(button);
    expect(backup.calls).toBe(1);
    expect(screen.getByText('Criando backup...')).toBeTruthy();
    backup.resolve({ success: true, method: 'folder', filename: 'b.json.gz' });
    await waitFor(() => expect(toasts).toContain('✅ Backup criado (pasta): b.json.gz'));
  });

  it('shows "—" for user and role when signed out', () => {
    open();
    expect(screen.getAllByText('—').length).toBeGreaterThanOrEqual(2);
  });
});

describe('storage size and the report', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [3 * 1024 * 1024, '3.0 MB'],
  ])('%i bytes read as %s', (bytes, text) => {
    expect(storageSizeText(bytes)).toBe(text);
  });

  it('writes twelve lines', () => {
    const text = supportReport({ online: false, size: '0 B', user: '—', role: '—', store: '—', client: '—', device: '—' });
    expect(text.split('\n')).toHaveLength(12);
    expect(text).toContain('Online: NÃO');
  });
});
