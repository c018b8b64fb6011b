// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { AuthProvider, useAuth } from './AuthProvider';
import { CompanyProvider, useCompany } from './CompanyProvider';
import { saveCompany } from './company';
import { Guard } from './Guard';
import { setCurrentSession, type Session } from './session';
import { STORE, freshInstallation } from '../test-support/access-fixtures';
import { signInHostDouble } from '../test-support/host';

const session: Session = {
  userId: 'u',
  username: 'x@loja.com',
  email: 'x@loja.com',
  role: 'admin',
  storeId: STORE,
  authSource: 'local',
  loginTime: new Date().toISOString(),
  expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
};

const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });

beforeEach(async () => {
  // A test that signs out ends the host's session too.
  signInHostDouble();
  await freshInstallation();
  await data.kvRemove(`company_row:${STORE}`);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Guard', () => {
  it('a disabled gate refuses the submit itself, Ctrl+Enter or not', () => {
    const onSubmit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    render(
      <Guard allowed={false} mode="disable" reason="Apenas administradores podem editar os dados da empresa">
        <form onSubmit={onSubmit}>
          <input name="nome_fantasia" />
          <button type="submit">Salvar</button>
        </form>
      </Guard>,
    );
    const form = document.querySelector('form')!;
    fireEvent.submit(form);
    form.requestSubmit();
    fireEvent.click(screen.getByText('Salvar'));
    expect(onSubmit).not.toHaveBeenCalled();
    expect((document.querySelector('fieldset') as HTMLFieldSetElement).disabled).toBe(true);
    expect(screen.getByText('Apenas administradores podem editar os dados da empresa').className).toBe('guard-reason');
  });

  it.each([
    [true, 'hide', 'ok', null],
    [false, 'hide', null, null],
    [false, 'disable', 'ok', 'Ação não permitida'],
  ] as const)('allowed %s in %s mode', (allowed, mode, text, tooltip) => {
    render(
      <Guard allowed={allowed} mode={mode}>
        <span>ok</span>
      </Guard>,
    );
    expect(screen.queryByText('ok')?.textContent ?? null).toBe(text);
    expect(document.querySelector('.guard-disabled')?.getAttribute('title') ?? null).toBe(tooltip);
  });
});

describe('AuthProvider', () => {
  function Who() {
    const { session: s, signOut } = useAuth();
    return <button onClick={signOut}>{s ? s.username : 'ninguém'}</button>;
  }

  it('follows other documents through storage events and signs out', async () => {
    render(
      <AuthProvider>
        <Who />
      </AuthProvider>,
    );
    await settle();
    expect(screen.getByRole('button').textContent).toBe('ninguém');
    setCurrentSession(session);
    await act(async () => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'kestrova:local-session' }));
    });
    expect(screen.getByRole('button').textContent).toBe('x@loja.com');
    fireEvent.click(screen.getByRole('button'));
    expect(screen.getByRole('button').textContent).toBe('ninguém');
    expect(localStorage.getItem('kestrova:local-session')).toBeNull();
  });

  it('useAuth outside the provider says so', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Who />)).toThrow('useAuth must be used within an AuthProvider');
  });
});

describe('CompanyProvider', () => {
  function Shown() {
    const { company, loading, error } = useCompany();
    return <p>{loading ? 'carregando' : (error ?? company?.nome_fantasia ?? 'sem empresa')}</p>;
  }

  it('without a valid store it shows the store error', async () => {
    vi.spyOn(data, 'getValidStoreId').mockReturnValue(null);
    render(
      <CompanyProvider>
        <Shown />
      </CompanyProvider>,
    );
    expect(await screen.findByText('Loja não configurada (store_id ausente/ inválido)')).toBeTruthy();
  });

  it('loads the profile and reloads on a store change', async () => {
    setCurrentSession(session);
    await saveCompany({ nome_fantasia: 'Loja Um' });
    render(
      <CompanyProvider>
        <Shown />
      </CompanyProvider>,
    );
    expect(await screen.findByText('Loja Um')).toBeTruthy();
    await saveCompany({ nome_fantasia: 'Loja Dois' });
    await act(async () => {
      window.dispatchEvent(new CustomEvent('kestrova:store-changed', { detail: { storeId: STORE } }));
    });
    expect(await screen.findByText('Loja Dois')).toBeTruthy();
  });
});
