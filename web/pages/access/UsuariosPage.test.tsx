// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUser, listUsers } from '../../access';
import { STORE, freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { attachToastReceiver } from '../../ui/toast';
import { MENU_SECTIONS } from '../page-table';
import { UsuariosPage } from './UsuariosPage';
import { USUARIOS_TEXTS } from './usuarios-texts';

// Password hashing takes its time when the machine is busy.
const SLOW = { timeout: 8000 };

let toasts: Array<[string, string]> = [];
let detach: () => void = () => {};
beforeEach(async () => {
  await freshInstallation();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
});

function renderPage() {
  return render(
    <MemoryRouter initialEntries={['/usuarios']}>
      <Routes>
        <Route path="/usuarios" element={<UsuariosPage menuSections={MENU_SECTIONS} />} />
        <Route path="/painel" element={<p>painel</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

async function signInAsStoreAdmin(): Promise<string> {
  signInAs('admin');
  expect((await createUser('dono@loja.com', '123456', 'admin', { storeId: STORE, storeName: 'Loja Centro' })).success).toBe(true);
  const list = await listUsers();
  const id = list.success ? list.users.find((u) => u.email === 'dono@loja.com')!.id : '';
  signInAs('admin', { userId: id, username: 'dono@loja.com', email: 'dono@loja.com', storeName: 'Loja Centro' });
  return id;
}

const lastToast = () => toasts[toasts.length - 1];
const card = (email: string) => document.querySelector(`article[data-user="${email}"]`) as HTMLElement;

describe('users page', { timeout: 30000 }, () => {
  it('a non-administrator is sent to the dashboard', async () => {
    signInAs('atendente');
    renderPage();
    expect(await screen.findByText('painel', {}, SLOW)).toBeTruthy();
  });

  it('refuses a bad e-mail and a short password with the page texts, then creates the user', async () => {
    await signInAsStoreAdmin();
    renderPage();
    const email = await screen.findByPlaceholderText(USUARIOS_TEXTS.emailPlaceholder);
    const password = screen.getByPlaceholderText(USUARIOS_TEXTS.passwordPlaceholder);
    const submit = screen.getByText('Criar usuário');
    fireEvent.change(email, { target: { value: 'caixa.loja.com' } });
    fireEvent.change(password, { target: { value: '123456' } });
    fireEvent.click(submit);
    expect(lastToast()).toEqual(['Informe um e-mail válido.', 'error']);
    fireEvent.change(email, { target: { value: ' Caixa@Loja.com ' } });
    fireEvent.change(password, { target: { value: '12345' } });
    fireEvent.click(submit);
    expect(lastToast()).toEqual(['A senha precisa ter pelo menos 6 caracteres.', 'error']);
    fireEvent.change(password, { target: { value: '123456' } });
    fireEvent.click(submit);
    await screen.findByText('caixa@loja.com', {}, SLOW);
    expect(lastToast()).toEqual(['Usuário local criado com sucesso.', 'success']);
    expect((email as HTMLInputElement).value).toBe('');
    expect(within(card('caixa@loja.com')).getByText('Loja Centro • ' + STORE)).toBeTruthy();
    fireEvent.change(email, { target: { value: 'caixa@loja.com' } });
    fireEvent.change(password, { target: { value: '123456' } });
    fireEvent.click(submit);
    await vi.waitFor(() => expect(lastToast()).toEqual(['Ja existe usuario com este e-mail nesse escopo.', 'error']), SLOW);
  });

  it('the own card offers role and status, and deactivating oneself succeeds', async () => {
    await signInAsStoreAdmin();
    renderPage();
    await screen.findByText('dono@loja.com', { selector: 'strong' }, SLOW);
    const own = card('dono@loja.com');
    expect(within(own).getByText('Sessão atual')).toBeTruthy();
    expect(within(own).getByRole('combobox')).toBeTruthy();
    fireEvent.click(within(own).getByText('Desativar'));
    await vi.waitFor(() => expect(lastToast()).toEqual(['Usuário desativado.', 'success']), SLOW);
    await vi.waitFor(() => expect(within(card('dono@loja.com')).getByText('Desativado', { selector: 'span' })).toBeTruthy(), SLOW);
  });

  it('a short new password is refused by the page, a good one clears the field', async () => {
    await signInAsStoreAdmin();
    renderPage();
    const field = (await screen.findByLabelText('Nova senha dono@loja.com', {}, SLOW)) as HTMLInputElement;
    fireEvent.change(field, { target: { value: '123' } });
    fireEvent.click(within(card('dono@loja.com')).getByText('Redefinir senha'));
    expect(lastToast()).toEqual(['A nova senha precisa ter pelo menos 6 caracteres.', 'error']);
    fireEvent.change(field, { target: { value: 'nova-senha' } });
    fireEvent.click(within(card('dono@loja.com')).getByText('Redefinir senha'));
    await vi.waitFor(() => expect(lastToast()).toEqual(['Senha redefinida com sucesso.', 'success']), SLOW);
    // The field is cleared by a state update that may render after the toast.
    await vi.waitFor(() => expect(field.value).toBe(''), SLOW);
  });

  it('the route editor counts each role row, /autoajuda included, and saving is refused', async () => {
    await signInAsStoreAdmin();
    renderPage();
    const count = await screen.findByTestId('areas-count', {}, SLOW);
    expect(count.textContent).toBe('18 área(s) liberada(s)');
    expect(screen.getByText('Vendas e Operações').nextElementSibling?.textContent).toBe('6/6');
    fireEvent.click(screen.getByText('Limpar tudo'));
    expect(count.textContent).toBe('0 área(s) liberada(s)');
    fireEvent.click(screen.getByText('Marcar tudo'));
    expect(count.textContent).toBe('18 área(s) liberada(s)');
    fireEvent.click(screen.getByRole('tab', { name: /Técnico/ }));
    expect(count.textContent).toBe('9 área(s) liberada(s)');
    expect(screen.queryByText('/financeiro')).toBeNull();
    fireEvent.click(screen.getByText('Salvar permissões'));
    await vi.waitFor(() => expect(lastToast()).toEqual(['Modo local: permissões por loja desativadas', 'error']), SLOW);
  });
});
