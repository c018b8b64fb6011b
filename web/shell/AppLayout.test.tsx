// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { RouterProvider, createMemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthProvider, saveCompany } from '../access';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { attachToastReceiver } from '../ui/toast';
import { LOGO_TEXTS } from './layout-model';
import { playSound } from '../ui/sounds';
import { appRoutes } from './routes';

vi.mock('../ui/sounds', async (original) => ({ ...(await original<typeof import('../ui/sounds')>()), playSound: vi.fn() }));

// The machine may be busy with other suites: lazy page modules take their time.

const SLOW = { timeout: 20000 };

let toasts: Array<[string, string]> = [];
let detach = () => {};
beforeEach(async () => {
  await freshInstallation();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
  setWidth(1280);
});
afterEach(() => {
  cleanup();
  detach();
  vi.useRealTimers();
});

function setWidth(w: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: w });
  window.dispatchEvent(new Event('resize'));
}

function openApp(path: string) {
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(
    <AuthProvider>
      <RouterProvider router={router} />
    </AuthProvider>,
  );
  return router;
}

const menuLabels = () => [...document.querySelectorAll('.sidebar-group-label')].map((e) => e.textContent);

describe('the signed-in layout', { timeout: 45000 }, () => {
  it('shows the role menu beside the page, and a refused path typed in lands on the dashboard', async () => {
    signInAs('tecnico', { loginTime: 'a' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:a', '1');
    const router = openApp('/painel');
    await screen.findByRole('heading', { name: 'Painel' }, SLOW);
    expect(menuLabels()).toEqual(['Principal', 'Vendas e Operações', 'Estoque e Serviços', 'Utilitários']);
    expect(screen.queryByText('Vendas', { selector: '.sidebar-label' })).toBeNull();
    await act(() => router.navigate('/financeiro'));
    await waitFor(() => expect(router.state.location.pathname).toBe('/painel'), SLOW);
    await act(() => router.navigate('/usuarios'));
    await waitFor(() => expect(router.state.location.pathname).toBe('/painel'), SLOW);
  });

  it('plays the navigation sound on every path change but the first', async () => {
    signInAs('atendente', { loginTime: 'g' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:g', '1');
    vi.mocked(playSound).mockClear();
    const router = openApp('/painel');
    await screen.findByRole('heading', { name: 'Painel' }, SLOW);
    expect(vi.mocked(playSound).mock.calls.filter(([k]) => k === 'navigation')).toHaveLength(0);
    // /clientes is a lazy page: the layout sees the new path once it has loaded
    await act(() => router.navigate('/clientes'));
    await screen.findByRole('heading', { name: 'Clientes' }, SLOW);
    await act(() => router.navigate('/painel/inexistente'));
    await screen.findByText('Página não encontrada', {}, SLOW);
    await waitFor(() => expect(vi.mocked(playSound).mock.calls.filter(([k]) => k === 'navigation')).toHaveLength(2), SLOW);
  });

  it('an admin reaches the users page through the sidebar', async () => {
    signInAs('admin', { loginTime: 'b' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:b', '1');
    const router = openApp('/painel');
    await screen.findByRole('heading', { name: 'Painel' }, SLOW);
    fireEvent.click(screen.getByText('Clientes', { selector: '.sidebar-label' }));
    expect(router.state.location.pathname).toBe('/clientes');
    // the customers page loads lazily: the link turns active once it has shown
    await waitFor(() => expect(screen.getByText('Clientes', { selector: '.sidebar-label' }).closest('a')?.className).toContain('active'), SLOW);
    await act(() => router.navigate('/usuarios'));
    expect(await screen.findByText('Usuários locais cadastrados', {}, SLOW)).toBeTruthy();
  });

  it('narrowing to 800 px swaps the sidebar for the menu button; back to 1000 px closes the open drawer', async () => {
    signInAs('atendente', { loginTime: 'c' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:c', '1');
    setWidth(1000);
    openApp('/painel');
    await screen.findByRole('heading', { name: 'Painel' }, SLOW);
    // Real time: the resize settles in 150 ms and a frame, and a busy machine
    // may commit the render later still.
    expect(document.querySelector('.sidebar')).not.toBeNull();
    act(() => setWidth(800));
    await waitFor(() => expect(document.querySelector('.sidebar')).toBeNull(), SLOW);
    fireEvent.click(screen.getByLabelText('Abrir menu'));
    expect(document.querySelector('.drawer-menu')).not.toBeNull();
    act(() => setWidth(1000));
    await waitFor(() => expect(document.querySelector('.drawer-menu')).toBeNull(), SLOW);
    expect(document.querySelector('.sidebar')).not.toBeNull();
    expect(screen.queryByLabelText('Abrir menu')).toBeNull();
  });

  it('greets after sign-in, and the status bar names the version, the brand and the company', async () => {
    signInAs('admin', { loginTime: 'd' });
    await saveCompany({ nome_fantasia: 'Cell Center' });
    openApp('/painel');
    expect(await screen.findByRole('dialog', {}, SLOW)).toBeTruthy();
    const bar = screen.getByLabelText('Status do sistema');
    expect(bar.textContent).toMatch(/Versão \d+\.\d+\.\d+/);
    expect(bar.textContent).toMatch(/Data: {2}\d{2}\/\d{2}\/\d{4}/);
    expect(bar.textContent).toMatch(/Hora: {2}\d{2}:\d{2}/);
    await waitFor(() => expect(bar.textContent).toContain('Kestrova PDVLoja: Cell Center'), SLOW);
  });
});

describe('the store name', { timeout: 45000 }, () => {
  it.each<[string, string | null, string]>([
    ['a fresh store', null, 'Empresa não cadastrada'],
    ['a named store', 'Cell Center', 'Cell Center'],
  ])('%s reads the same in the sidebar and the status bar', async (_name, saved, shown) => {
    signInAs('admin', { loginTime: 'n' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:n', '1');
    if (saved) await saveCompany({ nome_fantasia: saved });
    openApp('/painel');
    await waitFor(() => expect(document.querySelector('.sidebar-brand-text')?.textContent).toBe(shown), SLOW);
    expect(screen.getByLabelText('Status do sistema').textContent).toContain(`Loja: ${shown}`);
  });
});

describe('the sidebar logo', { timeout: 45000 }, () => {
  it('a non-admin click explains itself with a warning and opens no file chooser', async () => {
    signInAs('atendente', { loginTime: 'e' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:e', '1');
    openApp('/painel');
    const button = await screen.findByLabelText('Trocar logo da empresa', {}, SLOW);
    expect(button.getAttribute('aria-disabled')).toBe('true');
    expect(button.hasAttribute('disabled')).toBe(false);
    const input = document.querySelector('.sidebar-logo-input') as HTMLInputElement;
    const chooser = vi.spyOn(input, 'click');
    fireEvent.click(button);
    expect(toasts).toEqual([[LOGO_TEXTS.adminOnly, 'warning']]);
    expect(chooser).not.toHaveBeenCalled();
    expect(button.textContent).toBe('KS');
  });

  it.each([
    ['a PDF', () => new File(['%PDF'], 'nota.pdf', { type: 'application/pdf' }), LOGO_TEXTS.notImage],
    ['2,621,441 bytes', () => new File([new Uint8Array(2_621_441)], 'grande.png', { type: 'image/png' }), LOGO_TEXTS.tooLarge],
  ])('an admin choosing %s gets an error toast and keeps the stored logo', async (_what, makeFile, text) => {
    const file = makeFile();
    signInAs('admin', { loginTime: 'f' });
    sessionStorage.setItem('kestrova:welcome-after-login-seen:u:f', '1');
    await saveCompany({ nome_fantasia: 'Loja Azul', logo_url: 'data:image/png;base64,AAAA' });
    openApp('/painel');
    await screen.findByLabelText('Trocar logo da empresa', {}, SLOW);
    // The profile loads after the first paint; the stored logo must be on screen first.
    await waitFor(() => expect(document.querySelector('.sidebar-brand-logo')).not.toBeNull(), SLOW);
    const input = document.querySelector('.sidebar-logo-input') as HTMLInputElement;
    fireEvent.change(input, { target: { files: [file] } });
    await waitFor(() => expect(toasts).toEqual([[text, 'error']]), SLOW);
    expect(input.value).toBe('');
    expect(document.querySelector('.sidebar-logo-crop-box')).toBeNull();
    // the dashboard's first reads may re-render the layout meanwhile
    await waitFor(
      () => expect((document.querySelector('.sidebar-brand-logo') as HTMLImageElement | null)?.src).toBe('data:image/png;base64,AAAA'),
      SLOW,
    );
  });
});
