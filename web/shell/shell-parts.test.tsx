// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthProvider, getCurrentSession, saveCompany, type Company, type Session } from '../access';
import { CompanyProvider } from '../access/CompanyProvider';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { BottomNav } from './BottomNav';
import { LOGO_TEXTS } from './layout-model';
import { LogoError, companyFieldsWithLogo, loadLogoFile, renderCroppedLogo, saveCompanyLogo } from './logo';
import { MobileDrawer } from './MobileDrawer';
import { Sidebar } from './Sidebar';
import { visibleMenuSections } from './menu';
import { Topbar } from './Topbar';
import { TopbarQuickButton } from './TopbarQuickButton';
import { useWidthClass } from './useWidthClass';
import { WelcomeAfterLoginModal } from './WelcomeAfterLoginModal';

beforeEach(() => freshInstallation());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Where() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

function inShell(node: React.ReactNode, path = '/vendas') {
  return (
    <AuthProvider>
      <CompanyProvider>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route
              path="*"
              element={
                <>
                  {node}
                  <Where />
                </>
              }
            />
          </Routes>
        </MemoryRouter>
      </CompanyProvider>
    </AuthProvider>
  );
}

const currentSession = () => getCurrentSession() as Session;

describe('welcome after sign-in', { timeout: 20000 }, () => {
  it('greets once per sign-in: Escape keeps it closed until the next sign-in', () => {
    signInAs('atendente', { loginTime: '2026-12-17T10:00:00.000Z' });
    const { unmount } = render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    unmount();
    const again = render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
    expect(screen.queryByRole('dialog')).toBeNull();
    again.unmount();
    signInAs('atendente', { loginTime: '2026-12-17T15:00:00.000Z' });
    render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
    fireEvent.click(screen.getByText('Começar atendimento'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('blocked session storage shows the greeting and closing still works', () => {
    signInAs('tecnico');
    const original = Storage.prototype.getItem;
    const get = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(function (this: Storage, key: string) {
      if (this === sessionStorage) throw new Error('blocked');
      return original.call(this, key);
    });
    try {
      render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
      expect(screen.getByRole('dialog')).toBeTruthy();
      fireEvent.click(screen.getByLabelText('Fechar mensagem de boas-vindas'));
      expect(screen.queryByRole('dialog')).toBeNull();
    } finally {
      get.mockRestore();
    }
  });

  it.each([
    [4, 59, 'Boa noite'],
    [5, 0, 'Bom dia'],
    [11, 59, 'Bom dia'],
    [12, 0, 'Boa tarde'],
    [17, 59, 'Boa tarde'],
    [18, 0, 'Boa noite'],
  ])('at %i:%i the greeting is %s', (h, m, greeting) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 17, h, m));
    signInAs('atendente', { username: 'Maria Souza' });
    render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
    expect(screen.getByRole('heading').textContent).toBe(`${greeting}, Maria!`);
  });

  it('a company name of 40 characters is cut to 28 and "…"', async () => {
    signInAs('admin');
    const name = 'Assistencia Tecnica Central do Celular 1';
    expect(name).toHaveLength(40);
    expect((await saveCompany({ nome_fantasia: name })).success).toBe(true);
    render(inShell(<WelcomeAfterLoginModal session={currentSession()} />));
    await vi.waitFor(() =>
      expect(screen.getByRole('heading').textContent).toMatch(/^(Bom dia|Boa tarde|Boa noite), Assistencia Tecnica Central …!$/),
    );
  });
});

describe('top bar', { timeout: 20000 }, () => {
  it('on a narrow window shows the menu button and no shortcut tabs; on desktop the page context', () => {
    signInAs('atendente', { username: 'maria souza', email: 'maria@loja.com' });
    const onMenuToggle = vi.fn();
    const { unmount } = render(inShell(<Topbar onMenuToggle={onMenuToggle} widthClass="tablet" />));
    fireEvent.click(screen.getByLabelText('Abrir menu'));
    expect(onMenuToggle).toHaveBeenCalledTimes(1);
    expect(screen.queryByLabelText('Atalhos do sistema')).toBeNull();
    unmount();
    render(inShell(<Topbar onMenuToggle={onMenuToggle} widthClass="desktop" />));
    expect(screen.queryByLabelText('Abrir menu')).toBeNull();
    expect(screen.getByText('Venda rápida e histórico')).toBeTruthy();
    expect(screen.getByTitle('Vendas').textContent).toBe('Vendas');
    expect(screen.getByLabelText('Abrir menu da conta').textContent).toBe('MS');
  });

  it('a broken brand image shows "KS"', () => {
    signInAs('atendente');
    const { container } = render(inShell(<Topbar onMenuToggle={() => {}} />));
    fireEvent.error(container.querySelector('img.logo-image')!);
    expect(container.querySelector('.logo-fallback')?.textContent).toBe('KS');
  });

  it('the profile menu names the role, links the settings and logs out to /login', () => {
    signInAs('atendente', { username: 'ana', email: 'ana@loja.com' });
    render(inShell(<Topbar onMenuToggle={() => {}} />, '/painel'));
    fireEvent.click(screen.getByLabelText('Abrir menu da conta'));
    expect(screen.getByText('💼 Atendente')).toBeTruthy();
    fireEvent.click(screen.getByText('Configurações'));
    expect(screen.getByTestId('path').textContent).toBe('/configuracoes');
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByLabelText('Abrir menu da conta'));
    fireEvent.click(screen.getByLabelText('Sair do sistema'));
    expect(screen.getByTestId('path').textContent).toBe('/login');
    expect(getCurrentSession()).toBeNull();
  });

  it('a press outside the profile menu closes it', () => {
    signInAs('tecnico');
    render(inShell(<Topbar onMenuToggle={() => {}} />));
    fireEvent.click(screen.getByLabelText('Abrir menu da conta'));
    expect(screen.getByText('🔧 Técnico')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a quick button caps its badge at "9+" and reports its mode', () => {
    const onToggle = vi.fn();
    render(<TopbarQuickButton mode="alerts" title="12 alerta(s) precisam de atenção" icon="!" badge={12} tone="danger" onToggle={onToggle} />);
    expect(screen.getByLabelText('12 pendência(s)').textContent).toBe('9+');
    fireEvent.click(screen.getByTitle('12 alerta(s) precisam de atenção'));
    expect(onToggle).toHaveBeenCalledWith('alerts', expect.objectContaining({ width: expect.any(Number) }));
  });
});

describe('sidebar badges', { timeout: 20000 }, () => {
  it('an attention count above 99 shows "99+" with its tone classes; a mark shows only without attention', () => {
    signInAs('admin');
    const attentionFor = (path: string) => (path === '/vendas' ? { count: 120, tone: 'danger', title: '120 vendas pendentes' } : null);
    const marks = { '/backup': { text: '!', label: 'Backup atrasado' }, '/vendas': { text: '!', label: 'x' } };
    render(inShell(<Sidebar sections={visibleMenuSections('admin')} role="admin" attentionFor={attentionFor} itemMarks={marks} />, '/painel'));
    const vendas = screen.getByText('Vendas', { selector: '.sidebar-label' }).closest('a')!;
    expect(vendas.className).toBe('sidebar-item sidebar-item--attention sidebar-item--attention-danger');
    expect(vendas.title).toBe('120 vendas pendentes');
    expect(screen.getByLabelText('120 pendência(s)').textContent).toBe('99+');
    expect(screen.getByLabelText('Backup atrasado').textContent).toBe('!');
    expect(screen.queryByLabelText('x')).toBeNull();
  });
});

describe('narrow navigation', { timeout: 20000 }, () => {
  it('the drawer lists the role menu and closes when an item is chosen', () => {
    signInAs('tecnico');
    const onClose = vi.fn();
    render(inShell(<MobileDrawer onClose={onClose} sections={visibleMenuSections('tecnico')} />, '/painel'));
    expect(screen.queryByText('Vendas')).toBeNull();
    expect(screen.queryByText('Financeiro')).toBeNull();
    fireEvent.click(screen.getByText('Estoque'));
    expect(onClose).toHaveBeenCalled();
    expect(screen.getByTestId('path').textContent).toBe('/estoque');
  });

  it('the bottom navigation offers Vendas and Financeiro to every role', () => {
    signInAs('tecnico');
    const onOpenMenu = vi.fn();
    render(inShell(<BottomNav onOpenMenu={onOpenMenu} />, '/painel'));
    expect(screen.getByText('Vendas')).toBeTruthy();
    expect(screen.getByText('Financeiro')).toBeTruthy();
    expect(screen.getByLabelText('Ordens de serviço')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Mais opções'));
    expect(onOpenMenu).toHaveBeenCalled();
  });
});

describe('width class', { timeout: 20000 }, () => {
  it('follows the window once, 150 ms after the last resize', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const set = (w: number) => {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: w });
      window.dispatchEvent(new Event('resize'));
    };
    set(1000);
    let seen = '';
    function Probe() {
      seen = useWidthClass();
      return null;
    }
    render(<Probe />);
    expect(seen).toBe('desktop');
    set(800);
    act(() => vi.advanceTimersByTime(149));
    expect(seen).toBe('desktop');
    act(() => vi.advanceTimersByTime(1 + 20));
    expect(seen).toBe('tablet');
    set(600);
    act(() => vi.advanceTimersByTime(200));
    expect(seen).toBe('mobile');
  });
});

describe('logo change', { timeout: 20000 }, () => {
  const file = (type: string, size: number) => new File([new Uint8Array(size)], 'logo', { type });
  const decodeOk = vi.fn(async () => ({ naturalWidth: 10, naturalHeight: 10 }) as HTMLImageElement);

  it.each([
    [file('application/pdf', 10), LOGO_TEXTS.notImage],
    [file('image/png', 2_621_441), LOGO_TEXTS.tooLarge],
  ])('%# a bad file is refused before reading', async (f, error) => {
    expect(await loadLogoFile(f, decodeOk)).toEqual({ ok: false, error });
  });

  it('an undecodable image and an unexpected failure have their own texts', async () => {
    const png = file('image/png', 20);
    expect(await loadLogoFile(png, async () => Promise.reject(new LogoError(LOGO_TEXTS.decodeFailed)))).toEqual({
      ok: false,
      error: LOGO_TEXTS.decodeFailed,
    });
    expect(await loadLogoFile(png, async () => Promise.reject(new Error('boom')))).toEqual({ ok: false, error: LOGO_TEXTS.openFailed });
    const ok = await loadLogoFile(png, decodeOk);
    expect(ok.ok && ok.logo.dataUrl.startsWith('data:image/png;base64,')).toBe(true);
  });

  it('without a drawing surface the crop fails with its text', () => {
    const canvas = { getContext: () => null } as unknown as HTMLCanvasElement;
    expect(() =>
      renderCroppedLogo({ naturalWidth: 1, naturalHeight: 1 } as HTMLImageElement, { zoom: 1, offsetX: 0, offsetY: 0 }, () => canvas),
    ).toThrow(LOGO_TEXTS.noCanvas);
  });

  it('the crop draws the image where the crop maths put it and answers a PNG', () => {
    const drawImage = vi.fn();
    const ctx = { clearRect: vi.fn(), drawImage, imageSmoothingEnabled: false, imageSmoothingQuality: 'low' };
    const canvas = { width: 0, height: 0, getContext: () => ctx, toDataURL: (t: string) => `data:${t};base64,AAA` } as unknown as HTMLCanvasElement;
    const img = { naturalWidth: 512, naturalHeight: 256 } as HTMLImageElement;
    expect(renderCroppedLogo(img, { zoom: 1, offsetX: 10, offsetY: 0 }, () => canvas)).toBe('data:image/png;base64,AAA');
    expect(drawImage).toHaveBeenCalledWith(img, -118, 0, 512, 256);
    expect(ctx.imageSmoothingQuality).toBe('high');
  });

  it('the save passes every profile field back with the new logo, and keeps the old one when refused', async () => {
    const company = {
      id: '1',
      store_id: 's',
      nome_fantasia: 'Loja X',
      razao_social: 'Loja X Ltda',
      cep: '01001-000',
      mensagem_rodape: 'Obrigado!',
      telefone: '',
      logo_url: 'data:old',
      created_at: '',
      updated_at: '',
    } as Company;
    expect(companyFieldsWithLogo(company, 'Loja X', 'data:new')).toEqual({
      nome_fantasia: 'Loja X',
      razao_social: 'Loja X Ltda',
      cep: '01001-000',
      mensagem_rodape: 'Obrigado!',
      logo_url: 'data:new',
    });
    expect(await saveCompanyLogo(null, 'x', 'data:new')).toEqual({ ok: false, error: LOGO_TEXTS.noCompany });
    const refuse = vi.fn(async () => ({ success: false as const, error: '' }));
    expect(await saveCompanyLogo(company, 'Loja X', 'data:new', refuse)).toEqual({ ok: false, error: LOGO_TEXTS.saveFailed });
    signInAs('atendente');
    expect(await saveCompanyLogo(company, 'Loja X', 'data:new')).toEqual({
      ok: false,
      error: 'Apenas administradores podem editar os dados da empresa',
    });
  });
});
