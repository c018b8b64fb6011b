// @vitest-environment jsdom
// The register frame: one save for a double submit, a failed save that
// keeps the dialog and what was typed, and the draft of a new record kept
// across closing and dropped by "Limpar rascunho" and by a save.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { persistStoreId, readScopedJson } from '../data';
import { RegisterPage, type RegisterPageTexts } from './RegisterPage';
import { FORM_DRAFT_DELAY_MS, formDraftKey } from './useFormDraft';
import { useRegister } from './useRegister';

interface Item {
  id: string;
  nome: string;
}
interface Form {
  nome: string;
}

const TEXTS: RegisterPageTexts = {
  title: 'Coisas',
  novo: 'Nova coisa',
  buscar: 'Buscar coisas...',
  tituloNovo: 'Nova',
  tituloEditar: 'Editar',
  naoSalvo: 'Sair?',
  criar: 'Criar',
  salvar: 'Salvar',
  limparRascunho: 'Limpar rascunho',
  cancelar: 'Cancelar',
  semPermissaoCriar: 'x',
  semPermissaoEditar: 'y',
};
const filter = (items: Item[], q: string) => items.filter((i) => i.nome.toLowerCase().includes(q.toLowerCase()));
const toForm = (i: Item): Form => ({ nome: i.nome });
const idOf = (i: Item) => i.id;

function Page({ items, save }: { items: Item[]; save: (f: Form, id: string | null) => Promise<boolean> }) {
  const r = useRegister({ formKey: 'coisas', emptyForm: { nome: '' }, source: items, filter, idOf, toForm, save, searchDelayMs: 0 });
  return (
    <RegisterPage
      register={r}
      prefix="coisas"
      className="coisas-page"
      texts={TEXTS}
      rights={{ create: true, edit: true }}
      formId="coisa-form"
      keyOf={idOf}
      itemLabelPlural="coisas"
      renderItem={(i) => (
        <button type="button" className="coisa-card" onClick={() => r.openEdit(i)}>
          {i.nome}
        </button>
      )}
      empty={<p className="coisas-empty-state">vazio</p>}
    >
      <label>
        Nome
        <input value={r.formData.nome} onChange={(e) => r.setFormData({ nome: e.target.value })} />
      </label>
    </RegisterPage>
  );
}

const draftKey = formDraftKey('coisas', '/coisas');
const storedDraft = () => {
  const r = readScopedJson<Form>(draftKey, null);
  return r.success ? r.data : null;
};
const show = (save: (f: Form, id: string | null) => Promise<boolean>, items: Item[] = []) =>
  render(
    <MemoryRouter initialEntries={['/coisas']}>
      <Page items={items} save={save} />
    </MemoryRouter>,
  );
const typeName = (value: string) => fireEvent.change(screen.getByLabelText('Nome'), { target: { value } });
const waitDraft = () => act(() => new Promise((r) => setTimeout(r, FORM_DRAFT_DELAY_MS + 50)));

beforeEach(() => {
  localStorage.clear();
  persistStoreId('11111111-2222-4333-8444-555555555555', { force: true, reason: 'test' });
});
afterEach(cleanup);

describe('the register frame', () => {
  it('saves once for two submits before the first one has answered', async () => {
    let finish: (ok: boolean) => void = () => {};
    const save = vi.fn(() => new Promise<boolean>((r) => (finish = r)));
    show(save);
    fireEvent.click(screen.getByText('Nova coisa'));
    typeName('Ana');
    const form = document.querySelector('#coisa-form')!;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await act(async () => finish(true));
    await waitFor(() => expect(document.querySelector('#coisa-form')).toBeNull());
    expect(save).toHaveBeenCalledTimes(1);
    expect(save).toHaveBeenCalledWith({ nome: 'Ana' }, null);
  });

  it('keeps the dialog, the typed text and the draft when the save fails', async () => {
    show(async () => false);
    fireEvent.click(screen.getByText('Nova coisa'));
    typeName('Bia');
    await waitDraft();
    fireEvent.click(screen.getByText('Criar'));
    await act(() => Promise.resolve());
    expect(document.querySelector('#coisa-form')).not.toBeNull();
    expect((screen.getByLabelText('Nome') as HTMLInputElement).value).toBe('Bia');
    expect(storedDraft()).toEqual({ nome: 'Bia' });
  });

  it('drops the draft on "Limpar rascunho" and after a save, and offers it only for a new record', async () => {
    show(async () => true, [{ id: 'i1', nome: 'Caio' }]);
    fireEvent.click(screen.getByText('Nova coisa'));
    typeName('Dani');
    await waitDraft();
    fireEvent.click(screen.getByText('Limpar rascunho'));
    expect((screen.getByLabelText('Nome') as HTMLInputElement).value).toBe('');
    expect(storedDraft()).toBeNull();

    typeName('Edu');
    await waitDraft();
    fireEvent.click(screen.getByText('Criar'));
    await waitFor(() => expect(document.querySelector('#coisa-form')).toBeNull());
    expect(storedDraft()).toBeNull();

    fireEvent.click(screen.getByText('Caio'));
    expect((screen.getByLabelText('Nome') as HTMLInputElement).value).toBe('Caio');
    expect(screen.queryByText('Limpar rascunho')).toBeNull();
  });

  it('filters the grid by the search and shows the empty state when nothing matches', async () => {
    show(
      async () => true,
      [
        { id: 'i1', nome: 'Caio' },
        { id: 'i2', nome: 'Dora' },
      ],
    );
    fireEvent.change(screen.getByPlaceholderText('Buscar coisas...'), { target: { value: 'dor' } });
    await waitFor(() => expect(screen.queryByText('Caio')).toBeNull());
    expect(screen.getByText('Dora')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Buscar coisas...'), { target: { value: 'zzz' } });
    await waitFor(() => expect(document.querySelector('.coisas-empty-state')).not.toBeNull());
    expect(document.querySelector('.coisas-grid')).toBeNull();
  });
});
