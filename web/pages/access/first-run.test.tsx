// @vitest-environment jsdom
// The registration and first-run pages over the real access services: the
// page's and the service's refusals keep the form, the summary file has its
// twelve lines and no password, and each page forwards where it should.
import type { ReactElement } from 'react';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { USER_TEXTS, createPrincipalAccount, registerStoreOwner } from '../../access';
import { kvGet } from '../../data';
import { STORE, freshInstallation } from '../../test-support/access-fixtures';
import { CADASTRO_TEXTS, CadastroLojaPage, buildSummaryText } from './CadastroLojaPage';
import { ConfigurarLojaPage } from './ConfigurarLojaPage';
import { SetupPage } from './SetupPage';
import { WizardPage } from './WizardPage';

function Where() {
  const location = useLocation();
  return <p data-testid="where">{`${location.pathname}${location.search} ${JSON.stringify(location.state)}`}</p>;
}

function renderAt(element: ReactElement, path: string, state?: unknown) {
  const router = createMemoryRouter(
    [
      { path, element },
      { path: '*', element: <Where /> },
    ],
    { initialEntries: [{ pathname: path, state }] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

function fill(values: Record<string, string>) {
  for (const [name, value] of Object.entries(values)) {
    fireEvent.change(document.querySelector(`input[name="${name}"]`)!, { target: { value } });
  }
}

const until = (check: () => void) => vi.waitFor(check, { timeout: 15000, interval: 30 });

beforeEach(async () => {
  await freshInstallation();
});
afterEach(() => cleanup());

describe('the store registration page', { timeout: 30000 }, () => {
  const good = { storeName: 'Loja Centro', email: 'dono@loja.com', password: 'segredo1', confirm: 'segredo1' };

  it.each([
    ['a short password', { password: '12345', confirm: '12345' }, 'A senha precisa ter pelo menos 6 caracteres.'],
    ['two different passwords', { confirm: 'outra123' }, 'As senhas nao coincidem.'],
    ['admin as e-mail', { email: 'admin' }, 'Informe um e-mail valido.'],
  ])('%s shows the refusal and keeps the form', async (_, change, text) => {
    renderAt(<CadastroLojaPage />, '/cadastro');
    fill({ ...good, ...change });
    fireEvent.click(screen.getByText(CADASTRO_TEXTS.submit));
    await until(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(document.querySelector<HTMLInputElement>('input[name="storeName"]')!.value).toBe('Loja Centro');
  });

  it.each([
    ['only the principal account exists', () => createPrincipalAccount('principal-1')],
    [
      'the store already has an active administrator',
      () => registerStoreOwner({ storeName: 'Loja', email: 'primeiro@loja.com', password: 'segredo1' }),
    ],
  ])('signed out, the page makes no administrator when %s', async (_, seed) => {
    expect((await seed()).success).toBe(true);
    renderAt(<CadastroLojaPage />, '/cadastro');
    fill(good);
    fireEvent.click(screen.getByText(CADASTRO_TEXTS.submit));
    await until(() => expect(screen.getByRole('alert').textContent).toBe(USER_TEXTS.storeHasAdmin));
    expect(screen.queryByText(CADASTRO_TEXTS.successTitle)).toBeNull();
  });

  it('a registration shows the access data and goes to the login filled in', async () => {
    const router = renderAt(<CadastroLojaPage />, '/cadastro');
    fill(good);
    fireEvent.click(screen.getByText(CADASTRO_TEXTS.submit));
    await until(() => expect(screen.getByText(CADASTRO_TEXTS.successTitle)).toBeTruthy());
    expect(document.body.textContent).toContain(STORE);
    expect(document.body.textContent).not.toContain('segredo1');
    fireEvent.click(screen.getByText(CADASTRO_TEXTS.toLogin));
    await until(() => expect(router.state.location.pathname).toBe('/login'));
    expect(router.state.location.search).toBe(`?store=${STORE}`);
    expect(router.state.location.state).toEqual({
      prefill: { username: 'dono@loja.com', password: 'segredo1', storeId: STORE },
    });
  });

  it('the summary file has the twelve lines and no password', () => {
    const text = buildSummaryText({ storeId: STORE, storeName: 'Loja Centro', email: 'dono@loja.com', createdAt: '2026-03-05T14:07:00.000Z' });
    const lines = text.split('\n');
    expect(lines).toHaveLength(12);
    expect(lines.slice(0, 6)).toEqual([
      'KESTROVA PDV',
      'Cadastro inicial da loja',
      '',
      'Loja: Loja Centro',
      'E-mail: dono@loja.com',
      `Store ID: ${STORE}`,
    ]);
    // São Paulo local time; the separator differs by engine.
    expect(lines[6]).toMatch(/^Criado em: 05\/03\/2026,? 11:07(:00)?$/);
    expect(lines.slice(7)).toEqual([
      '',
      'IMPORTANTE:',
      '- Guarde estes dados em local seguro.',
      '- O store_id sera pedido no login para evitar misturar lojas.',
      '- Sem estes dados, a recuperacao do acesso fica mais dificil.',
    ]);
    expect(text.toLowerCase()).not.toContain('senha');
  });
});

describe('the first-run pages', { timeout: 30000 }, () => {
  it.each([
    [{ from: '/estoque' }, '/estoque'],
    [undefined, '/painel'],
  ])('the wizard with state %j marks itself done and lands on %s', async (state, landing) => {
    const router = renderAt(<WizardPage />, '/wizard', state);
    await until(() => expect(router.state.location.pathname).toBe(landing));
    await until(async () => expect(await kvGet('wizard_done')).toBe('1'));
  });

  it('setup always forwards to "/" as a new page load', () => {
    const forward = vi.fn();
    renderAt(<SetupPage forward={forward} />, '/setup');
    expect(forward).toHaveBeenCalledWith('/');
  });

  it('the store configuration page shows the installation identifier and goes to the panel', async () => {
    await createPrincipalAccount('segredo1');
    const router = renderAt(<ConfigurarLojaPage />, '/configurar-loja');
    expect(screen.getByText(STORE)).toBeTruthy();
    fireEvent.click(screen.getByText('Ir para o Painel'));
    await until(() => expect(router.state.location.pathname).toBe('/painel'));
  });
});
