// The login page (/login) with its first-start form, and the registration
// page (/cadastro). Selectors and texts live here, not in the tests.
import type { KestrovaApp } from '../harness/app';
import { AppLayoutPage } from './app-layout';
import { SET_FIELD, SET_VALUE } from './shared-scripts';

export const LOGIN_PAGE = {
  path: '/login',
  cardTitle: 'Acesso local ao sistema',
  firstStartTitle: 'Primeiro acesso',
  wrongPassword: 'Senha incorreta.',
  principal: 'admin',
  landing: '/painel',
  notFound: 'Página não encontrada',
  rememberKey: 'kestrova-remember-email',
} as const;

export const CADASTRO_PAGE = {
  path: '/cadastro',
  submit: 'Criar cadastro da loja',
  success: 'Cadastro criado com sucesso.',
  refused: 'Este computador já tem acesso cadastrado. Peça a um administrador para criar o seu acesso em Configurações > Usuários.',
  download: 'Baixar dados em TXT',
  toLogin: 'Ir para o login',
  fileName: (storeId: string) => `cadastro-${storeId}.txt`,
} as const;

export interface LoginView {
  path: string;
  form: 'first-start' | 'login' | 'none';
  username: string;
  remember: boolean;
  alert: string;
  busy: boolean;
  splash: boolean;
}

export class LoginPage {
  constructor(private readonly app: KestrovaApp) {}

  view(): Promise<LoginView> {
    return this.app.run<LoginView>(`
      const first = document.querySelector('form.login-first-start');
      const login = document.querySelector('form.login-form:not(.login-first-start)');
      const user = document.querySelector('input[name="username"]');
      const remember = document.querySelector('input[name="remember"]');
      const alert = document.querySelector('.login-alert');
      return {
        path: location.pathname,
        form: first ? 'first-start' : login ? 'login' : 'none',
        username: user ? user.value : '',
        remember: remember ? remember.checked : false,
        alert: alert ? alert.textContent.trim() : '',
        busy: !!document.querySelector('.login-boot'),
        splash: !!document.getElementById('preload-splash'),
      };
    `);
  }

  /** Waits for the login page to show one of its two forms. */
  waitUntilShown(timeoutMs = 20000): Promise<LoginView> {
    return this.app.waitFor(
      async () => {
        const v = await this.view();
        return v.path === LOGIN_PAGE.path && v.form !== 'none' ? v : null;
      },
      { timeoutMs, message: 'the login page to show a form' },
    );
  }

  /** Sets a value the way typing does, so React's state follows. */
  private fill(name: string, value: string): Promise<void> {
    return this.app.run(SET_VALUE, `input[name="${name}"]`, value);
  }

  async choosePrincipalPassword(password: string): Promise<void> {
    await this.fill('password', password);
    await this.fill('confirm', password);
    await this.app.run("document.querySelector('form.login-first-start button[type=submit]').click();");
    await this.app.waitFor(async () => (await this.view()).form === 'login', {
      timeoutMs: 15000,
      message: 'the login form after the principal password was set',
    });
  }

  async setRemember(on: boolean): Promise<void> {
    await this.app.run(
      "const box = document.querySelector('input[name=\"remember\"]'); if (box.checked !== arguments[0]) box.click();",
      on,
    );
  }

  /** Submits the login form; fills the fields that are given. */
  async submit(credentials: { username?: string; password?: string } = {}): Promise<void> {
    if (credentials.username !== undefined) await this.fill('username', credentials.username);
    if (credentials.password !== undefined) await this.fill('password', credentials.password);
    await this.app.run("document.querySelector('form.login-form button[type=submit]').click();");
  }

  waitForAlert(text: string): Promise<LoginView> {
    return this.app.waitFor(
      async () => {
        const v = await this.view();
        return v.alert === text ? v : null;
      },
      { timeoutMs: 15000, message: `the login alert "${text}"` },
    );
  }

  /** Waits until the window shows `path` with a page in it (the animation takes about 3.5 s). */
  waitForPath(path: string, timeoutMs = 20000): Promise<string> {
    return this.app.waitFor(
      async () => {
        const here = await this.app.run<{ path: string; text: string }>(
          // Inside the signed-in layout only the page area tells whether the page has come.
          "const area = document.querySelector('.main-content') || document.getElementById('root'); return { path: location.pathname, text: area.textContent };",
        );
        return here.path === path && !here.text.includes('Carregando') && here.text.trim() !== '' ? here.text : null;
      },
      { timeoutMs, message: `the page at ${path}` },
    );
  }
}

export class CadastroPage {
  constructor(private readonly app: KestrovaApp) {}

  /** Submits the registration and waits for its result, or for the refusal when `refused`. */
  async register(values: { storeName: string; email: string; password: string }, refused = false): Promise<void> {
    await this.app.waitFor(async () => this.app.run<boolean>("return !!document.querySelector('input[name=\"storeName\"]');"), {
      message: 'the registration form',
    });
    await this.app.run(
      `${SET_FIELD}
       for (const [name, value] of Object.entries(arguments[0])) setField(document.querySelector('input[name="' + name + '"]'), value);
       const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent === arguments[1]);
       button.click();`,
      { storeName: values.storeName, email: values.email, password: values.password, confirm: values.password },
      CADASTRO_PAGE.submit,
    );
    const awaited = refused ? CADASTRO_PAGE.refused : CADASTRO_PAGE.success;
    await this.app.waitFor(async () => this.app.run<boolean>('return document.body.textContent.includes(arguments[0]);', awaited), {
      timeoutMs: 15000,
      message: refused ? 'the registration refusal' : 'the registration result',
    });
  }

  storeId(): Promise<string> {
    return this.app.run("return document.querySelector('.cadastro-card--wide code').textContent.trim();");
  }

  private click(text: string): Promise<void> {
    return this.app.run(
      'Array.from(document.querySelectorAll("button")).find((b) => b.textContent === arguments[0]).click();',
      text,
    );
  }

  downloadSummary(): Promise<void> {
    return this.click(CADASTRO_PAGE.download);
  }

  goToLogin(): Promise<void> {
    return this.click(CADASTRO_PAGE.toLogin);
  }
}

/**
 * Signs in on the login page the window shows (the principal when no
 * username is given) and closes the greeting that every sign-in brings;
 * answers the layout around the dashboard it lands on.
 */
export async function signIn(app: KestrovaApp, password: string, username?: string): Promise<AppLayoutPage> {
  const login = new LoginPage(app);
  const layout = new AppLayoutPage(app);
  await login.waitUntilShown();
  await login.submit(username === undefined ? { password } : { username, password });
  await login.waitForPath(LOGIN_PAGE.landing);
  await layout.waitUntilShown();
  await layout.closeWelcome();
  return layout;
}

/**
 * A fresh installation's first sign-in: chooses the principal password,
 * then signs in with it as `signIn` does.
 */
export async function firstSignIn(app: KestrovaApp, password: string): Promise<AppLayoutPage> {
  const login = new LoginPage(app);
  await login.waitUntilShown();
  await login.choosePrincipalPassword(password);
  return signIn(app, password);
}
