// @vitest-environment jsdom
// The login page over the real access services and the host double: the
// first start asks for the principal password, refusals show the service's
// text, only the user name is ever remembered, a second submit while one
// runs is ignored, and the start-up animation follows its clock.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as access from '../../access';
import { STORE, freshInstallation } from '../../test-support/access-fixtures';
import { writeScopedJson } from '../../data';
import { noteStartFailure, noteStartFault } from '../../data/storage-faults';
import { LOGIN_BOOT_STEPS, loginBootView, stepMarker, type StepMarker } from './login-boot';
import { LOGIN_PAGE_TEXTS } from './login-texts';
import { LoginPage } from './LoginPage';
import { REMEMBER_KEYS } from './remembered-login';

vi.mock('../../access', async (original) => {
  const real = await original<typeof import('../../access')>();
  return { ...real, login: vi.fn(real.login), resolveStoreId: vi.fn(real.resolveStoreId) };
});

const PASSWORD = 'segredo1';

function renderLogin(state?: unknown) {
  const router = createMemoryRouter(
    [
      { path: '/login', element: <LoginPage /> },
      { path: '/painel', element: <p>pagina painel</p> },
      { path: '/estoque', element: <p>pagina estoque</p> },
      { path: '/configurar-loja', element: <p>pagina configurar</p> },
    ],
    { initialEntries: [{ pathname: '/login', state }] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

function typeInto(name: string, value: string) {
  const input = document.querySelector<HTMLInputElement>(`input[name="${name}"]`);
  if (!input) throw new Error(`no input ${name}`);
  fireEvent.change(input, { target: { value } });
}

function submit() {
  fireEvent.submit(document.querySelector('form.login-form')!);
}

// Real crypto answers on the real event loop while timers are fake.
async function until(check: () => void, timeout = 20000) {
  await vi.waitFor(check, { timeout, interval: 50 });
}

beforeEach(async () => {
  vi.useRealTimers();
  await freshInstallation();
  vi.mocked(access.login).mockClear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the first start', { timeout: 30000 }, () => {
  it('asks for the principal password, refuses short and different ones, then signs in with admin', async () => {
    renderLogin();
    expect(screen.getByText(LOGIN_PAGE_TEXTS.firstStartTitle)).toBeTruthy();
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe('admin');
    fireEvent.submit(document.querySelector('form.login-first-start')!);
    await until(() => expect(screen.getByRole('alert').textContent).toBe('A senha precisa ter pelo menos 6 caracteres.'));
    typeInto('password', PASSWORD);
    typeInto('confirm', 'outra-senha');
    fireEvent.submit(document.querySelector('form.login-first-start')!);
    await until(() => expect(screen.getByRole('alert').textContent).toBe('As senhas nao coincidem.'));

    typeInto('confirm', PASSWORD);
    fireEvent.submit(document.querySelector('form.login-first-start')!);
    await until(() => expect(screen.getByText(LOGIN_PAGE_TEXTS.cardTitle)).toBeTruthy());
    expect(access.hasPrincipalAccount()).toBe(true);
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe('admin');
  }, 30000);
});

describe('signing in', { timeout: 30000 }, () => {
  beforeEach(async () => {
    expect((await access.createPrincipalAccount(PASSWORD)).success).toBe(true);
  });

  it('a wrong password shows the service text and the page stays', async () => {
    const router = renderLogin();
    typeInto('password', 'errada!');
    submit();
    await until(() => expect(screen.getByRole('alert').textContent).toBe('Senha incorreta.'));
    expect(router.state.location.pathname).toBe('/login');
  });

  it('an invalid installation store id is refused before the service is asked', async () => {
    vi.mocked(access.resolveStoreId).mockReturnValue({ storeId: 'loja-1', source: 'localStorage' });
    try {
      renderLogin();
      typeInto('password', PASSWORD);
      submit();
      await until(() =>
        expect(screen.getByRole('alert').textContent).toBe('Store ID interno inválido. Reinicie o app ou acione o suporte antes de vender.'),
      );
      expect(access.login).not.toHaveBeenCalled();
    } finally {
      vi.mocked(access.resolveStoreId).mockReset();
      vi.mocked(access.resolveStoreId).mockImplementation((await vi.importActual<typeof import('../../access')>('../../access')).resolveStoreId);
    }
  });

  it.each([
    ['the guard sent it from /estoque', { from: '/estoque' }, '/estoque', 'pagina estoque'],
    ['nobody sent it', undefined, '/painel', 'pagina painel'],
  ])(
    'when %s, a login lands there after the animation, and a second submit meanwhile is ignored',
    async (_, state, path, text) => {
      vi.useFakeTimers({
        toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'],
      });
      const router = renderLogin(state);
      typeInto('password', PASSWORD);
      submit();
      submit();
      await until(() => expect(screen.getByText(LOGIN_PAGE_TEXTS.loadingTitle)).toBeTruthy());
      submit();
      await until(() => expect(router.state.location.pathname).toBe(path));
      await until(() => expect(screen.getByText(text)).toBeTruthy());
      expect(access.login).toHaveBeenCalledTimes(1);
      expect(access.getCurrentSession()?.username).toBe('admin');
    },
    30000,
  );

  it('the footer actions explain the local password reset and open the store configuration', async () => {
    const router = renderLogin();
    fireEvent.click(screen.getByText(LOGIN_PAGE_TEXTS.resetPassword));
    expect(screen.getByRole('alert').textContent).toBe(
      'No Desktop offline, a senha deve ser redefinida por um usuário administrador em Configurações > Usuários. Se perdeu o acesso admin, use a rotina de suporte/restauração local.',
    );
    fireEvent.click(screen.getByText(LOGIN_PAGE_TEXTS.configure));
    await until(() => expect(router.state.location.pathname).toBe('/configurar-loja'));
  });

  it('a prefill from the registration page fills user name and password', async () => {
    renderLogin({ prefill: { username: 'dono@loja.com', password: 'abc12345', storeId: STORE } });
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe('dono@loja.com');
    expect(document.querySelector<HTMLInputElement>('input[name="password"]')!.value).toBe('abc12345');
  });
});

// The start shows the page before its store identifier and users are loaded:
// the boot queues the users' load at once, to run after the identifier.
describe('a start still loading the store identifier and the users', { timeout: 30000 }, () => {
  it('the form follows the users once loaded, and a submit made meanwhile waits for them and signs in', async () => {
    expect((await access.createPrincipalAccount(PASSWORD)).success).toBe(true);
    await access.flushLocalUsersKv();
    // A cleared web storage: the users and the identifier live in kv only.
    localStorage.clear();
    let settleIds!: () => void;
    const ids = new Promise<void>((resolve) => (settleIds = resolve));
    void access.hydrateLocalUsersFromDesktopKv(ids);

    const router = renderLogin();
    expect(screen.getByText(LOGIN_PAGE_TEXTS.firstStartTitle)).toBeTruthy();
    // What the identifier's step does: the installation's identifier from kv wins.
    access.persistStoreId(STORE, { force: true, reason: 'test' });
    settleIds();
    await until(() => expect(screen.getByText(LOGIN_PAGE_TEXTS.cardTitle)).toBeTruthy());

    let settleAgain!: () => void;
    void access.hydrateLocalUsersFromDesktopKv(new Promise<void>((resolve) => (settleAgain = resolve)));
    typeInto('password', PASSWORD);
    submit();
    await new Promise((r) => setTimeout(r, 200));
    expect(access.login).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
    settleAgain();
    await until(() => expect(router.state.location.pathname).toBe('/painel'), 20000);
  });
});

describe('the remembered login', { timeout: 30000 }, () => {
  beforeEach(async () => {
    expect((await access.createPrincipalAccount(PASSWORD)).success).toBe(true);
  });

  it.each([
    [true, { [REMEMBER_KEYS.flag]: 'true', [REMEMBER_KEYS.email]: 'admin', [REMEMBER_KEYS.storeId]: STORE }],
    [false, { [REMEMBER_KEYS.flag]: null, [REMEMBER_KEYS.email]: null, [REMEMBER_KEYS.storeId]: null }],
  ])(
    'ticked=%s: a login keeps exactly the user name and store, never a password',
    async (ticked, expected) => {
      localStorage.setItem(REMEMBER_KEYS.flag, 'true');
      localStorage.setItem(REMEMBER_KEYS.email, 'admin');
      localStorage.setItem(REMEMBER_KEYS.password, 'vazou');
      vi.useFakeTimers({
        toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'],
      });
      const router = renderLogin();
      const box = document.querySelector<HTMLInputElement>('input[name="remember"]')!;
      expect(box.checked).toBe(true);
      if (!ticked) fireEvent.click(box);
      typeInto('password', PASSWORD);
      submit();
      await until(() => expect(router.state.location.pathname).toBe('/painel'));
      for (const [key, value] of Object.entries(expected)) expect(localStorage.getItem(key), key).toBe(value);
      expect(localStorage.getItem(REMEMBER_KEYS.password)).toBeNull();
    },
    30000,
  );

  it('reads the older store-scoped copies once into the plain keys', () => {
    writeScopedJson('remember-login', true);
    writeScopedJson('remember-email', 'caixa@loja.com');
    localStorage.setItem(REMEMBER_KEYS.legacyPassword, 'vazou');
    renderLogin();
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe('caixa@loja.com');
    expect(document.querySelector<HTMLInputElement>('input[name="remember"]')!.checked).toBe(true);
    expect(localStorage.getItem(REMEMBER_KEYS.flag)).toBe('true');
    expect(localStorage.getItem(REMEMBER_KEYS.email)).toBe('caixa@loja.com');
    expect(localStorage.getItem(REMEMBER_KEYS.legacyPassword)).toBeNull();
  });

  it('without a remembered user the form offers admin, unticked', () => {
    renderLogin();
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe('admin');
    expect(document.querySelector<HTMLInputElement>('input[name="remember"]')!.checked).toBe(false);
  });
});

describe('the start-up animation', { timeout: 30000 }, () => {
  const markers = (elapsed: number): StepMarker[] => LOGIN_BOOT_STEPS.map((_, i) => stepMarker(i, loginBootView(elapsed)));

  it.each([
    [0, 0, ['...', '--', '--', '--']],
    [600, 19, ['--', '...', '--', '--']],
    [800, 26, ['ok', '...', '--', '--']],
    [1600, 51, ['ok', 'ok', '...', '--']],
    [2400, 77, ['ok', 'ok', 'ok', '--']],
    [2960, 95, ['ok', 'ok', 'ok', '--']],
    [3000, 100, ['ok', 'ok', 'ok', 'ok']],
  ])('at %i ms the bar shows %i percent and the steps %j', (elapsed, percent, expected) => {
    expect(loginBootView(elapsed).percent).toBe(percent);
    expect(markers(elapsed)).toEqual(expected);
  });

  it('holds the bar at 96 % until the end', () => {
    expect(loginBootView(2999).percent).toBe(96);
  });
});

describe('the performance marks', { timeout: 30000 }, () => {
  it('places login_visible at the first frame and login_interactive at the next', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    performance.clearMarks();
    // A fresh page load: each mark is placed once per load.
    vi.resetModules();
    const fresh = await import('./LoginPage');
    const router = createMemoryRouter([{ path: '/login', element: <fresh.LoginPage /> }], { initialEntries: ['/login'] });
    render(<RouterProvider router={router} />);
    expect(performance.getEntriesByName('login_visible', 'mark')).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersToNextFrame();
    });
    expect(performance.getEntriesByName('login_visible', 'mark')).toHaveLength(1);
    expect(performance.getEntriesByName('login_interactive', 'mark')).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersToNextFrame();
    });
    expect(performance.getEntriesByName('login_interactive', 'mark')).toHaveLength(1);
  });
});

describe('a start that could not read the store', { timeout: 30000 }, () => {
  afterEach(() => noteStartFault(null));

  it.each([
    ['a full disk', 'database or disk is full (sqlite error 13)', /^Disco cheio: /],
    ['an unreadable folder', 'unable to open database file (sqlite error 14) (os error 13)', /^A pasta de dados foi removida ou está protegida/],
  ])('on %s says why and what to do, and never offers the first access', async (_what, failure, said) => {
    noteStartFailure(failure);
    renderLogin();
    await until(() => expect(screen.getByRole('alert').textContent).toMatch(said));
    expect(screen.queryByText(LOGIN_PAGE_TEXTS.firstStartTitle)).toBeNull();
    expect(document.querySelector('input[name="password"]')).toBeNull();
  });
});
