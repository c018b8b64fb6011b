// @vitest-environment jsdom
// A form about a person keeps its draft sealed: local storage is a plain file
// in the web view's folder, so a CPF typed into a half-filled customer form
// must never reach it in clear, not even for the moment before the save.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const STORE = '11111111-2222-4333-8444-555555555555';
const CPF = '529.982.247-25';

type Form = { nome: string; cpf: string };
type Api = { formData: Form; setFormData: (p: Partial<Form>) => void; clearDraft: () => void; hasDraft: boolean };

async function setUp(keyless = false) {
  localStorage.clear();
  const { data } = await freshData();
  data.persistStoreId(STORE, { force: true });
  if (keyless) data.disableCrypto('teste: sem chave');
  const { formDraftKey, useFormDraft } = await import('./useFormDraft');
  const api: { current: Api | null } = { current: null };
  function Customer() {
    const draft = useFormDraft<Form>({ formKey: 'clientes', initialValues: { nome: '', cpf: '' }, sealed: true });
    api.current = draft;
    return <input aria-label="cpf" value={draft.formData.cpf} onChange={(e) => draft.setFormData({ cpf: e.target.value })} />;
  }
  const app = () => (
    <MemoryRouter initialEntries={['/clientes']}>
      <Routes>
        <Route path="*" element={<Customer />} />
      </Routes>
    </MemoryRouter>
  );
  const stored = () => localStorage.getItem(`kestrova:${STORE}:${formDraftKey('clientes', '/clientes')}`);
  return { data, app, api, stored };
}

// Every value local storage holds, as one text, to look for the CPF in.
const everything = () =>
  Object.keys(localStorage)
    .map((k) => `${k}=${localStorage.getItem(k)}`)
    .join('\n');

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a sealed form draft', { timeout: 20000 }, () => {
  it('stores the typed CPF only sealed, and the reopened form gets it back', async () => {
    const { app, api, stored } = await setUp();
    const { unmount } = render(app());
    await waitFor(() => expect(api.current).not.toBeNull());
    fireEvent.change(screen.getByLabelText('cpf'), { target: { value: CPF } });
    await waitFor(() => expect(stored()).not.toBeNull(), { timeout: 3000 });
    expect(JSON.parse(stored()!)).toMatch(/^enc:v1:/);
    expect(everything()).not.toContain(CPF);
    unmount();
    render(app());
    await waitFor(() => expect((screen.getByLabelText('cpf') as HTMLInputElement).value).toBe(CPF));
    expect(api.current?.hasDraft).toBe(true);
  });

  it('keeps no draft without a key', async () => {
    const { app, stored } = await setUp(true);
    render(app());
    fireEvent.change(screen.getByLabelText('cpf'), { target: { value: CPF } });
    await new Promise((r) => setTimeout(r, 600));
    expect(stored()).toBeNull();
    expect(everything()).not.toContain(CPF);
  });

  it('a plain draft an older version left is restored once and removed', async () => {
    const { app, stored } = await setUp();
    const { formDraftKey } = await import('./useFormDraft');
    localStorage.setItem(`kestrova:${STORE}:${formDraftKey('clientes', '/clientes')}`, JSON.stringify({ nome: 'Ana', cpf: CPF }));
    render(app());
    await waitFor(() => expect((screen.getByLabelText('cpf') as HTMLInputElement).value).toBe(CPF));
    expect(stored()).toBeNull();
  });

  it('a clear that overtakes a sealing write leaves nothing stored', async () => {
    const { app, api, stored } = await setUp();
    render(app());
    await waitFor(() => expect(api.current).not.toBeNull());
    fireEvent.change(screen.getByLabelText('cpf'), { target: { value: CPF } });
    // the debounced write fires and starts sealing; the save clears at once
    await new Promise((r) => setTimeout(r, 310));
    act(() => api.current!.clearDraft());
    await new Promise((r) => setTimeout(r, 300));
    expect(stored()).toBeNull();
  });
});
