// The users page (/usuarios). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';
import { SET_FIELD, TOASTS } from './shared-scripts';

export const USERS_PAGE = {
  path: '/usuarios',
  titlePrincipal: 'Contas do sistema',
  created: 'Usuário local criado com sucesso.',
  create: 'Criar usuário',
} as const;

export class UsersPage {
  constructor(private readonly app: KestrovaApp) {}

  waitUntilShown(timeoutMs = 20000): Promise<string> {
    return this.app.waitFor(
      () => this.app.run<string | null>("const h = document.querySelector('.usuarios-page h1'); return h ? h.textContent : null;"),
      { timeoutMs, message: 'the users page' },
    );
  }

  /** Fills the new-user form as typing does and submits it; waits for the new card. */
  async createUser(email: string, password: string, role: 'admin' | 'atendente' | 'tecnico'): Promise<void> {
    await this.app.run(
      `${SET_FIELD}
       const [email, password, role] = arguments;
       const form = document.querySelector('.usuarios-form');
       setField(form.querySelector('input[name="email"]'), email);
       setField(form.querySelector('input[name="password"]'), password);
       setField(form.querySelector('select[name="role"]'), role);
       form.querySelector('button[type="submit"]').click();`,
      email,
      password,
      role,
    );
    await this.app.waitFor(
      () => this.app.run<boolean>('return !!document.querySelector(\'article[data-user="\' + arguments[0] + \'"]\');', email),
      { timeoutMs: 20000, message: `the card of ${email}` },
    );
  }

  toasts(): Promise<string[]> {
    return this.app.run<string[]>(TOASTS);
  }
}
