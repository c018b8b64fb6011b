// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { useState } from 'react';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { persistStoreId, readScopedJson, writeScopedJson } from '../data';
import { ClientAutocomplete, type ClienteResumo } from './ClientAutocomplete';
import { MaskedInput } from './MaskedInput';
import { SearchSelect, SEARCH_SELECT_TEXTS, type SearchSelectOption } from './SearchSelect';
import { SegmentedControl } from './SegmentedControl';
import { useDebounce } from './useDebounce';
import { formDraftKey, useFormDraft } from './useFormDraft';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('MaskedInput', { timeout: 20000 }, () => {
  it('hands the masked text to onChange', () => {
    const onChange = vi.fn();
    render(<MaskedInput mask="cpf" aria-label="CPF" value="" onChange={onChange} />);
    fireEvent.change(screen.getByLabelText('CPF'), { target: { value: '12345678901' } });
    expect(onChange).toHaveBeenCalledWith('123.456.789-01');
    expect(screen.getByLabelText('CPF').getAttribute('inputmode')).toBe('numeric');
  });

  it('Enter still submits the form without a shortcut, and only the shortcut runs with one', () => {
    const submit = vi.fn((e: Event) => e.preventDefault());
    const onEnter = vi.fn();
    const onKeyDown = vi.fn();
    const { rerender } = render(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <MaskedInput aria-label="x" value="" onKeyDown={onKeyDown} />
      </form>,
    );
    const keyEvent = () => {
      const ev = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
      screen.getByLabelText('x').dispatchEvent(ev);
      return ev;
    };
    expect(keyEvent().defaultPrevented).toBe(false);
    rerender(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <MaskedInput aria-label="x" value="" onKeyDown={onKeyDown} onEnterPress={onEnter} />
      </form>,
    );
    expect(keyEvent().defaultPrevented).toBe(true);
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(onKeyDown).toHaveBeenCalledTimes(2);
  });
});

const TWENTY: SearchSelectOption[] = Array.from({ length: 20 }, (_, i) => ({
  value: `p${i + 1}`,
  label: `Produto ${i + 1}`,
  meta: i === 6 ? 'Capinha azul' : undefined,
  disabled: i === 1,
}));

function Picker({ options, initial = '', onPick }: { options?: SearchSelectOption[] | null; initial?: string; onPick?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <SearchSelect
      options={options}
      value={value}
      onChange={(v) => {
        setValue(v);
        onPick?.(v);
      }}
    />
  );
}

const shownOptions = () => screen.queryAllByRole('option').map((o) => o.querySelector('strong')?.textContent);

describe('SearchSelect', { timeout: 20000 }, () => {
  it('shows 8 of 20 options with the footer, and filters on meta too', () => {
    render(<Picker options={TWENTY} />);
    const input = screen.getByRole('combobox');
    fireEvent.focus(input);
    expect(shownOptions()).toHaveLength(8);
    expect(screen.getByText(SEARCH_SELECT_TEXTS.more)).toBeTruthy();
    fireEvent.change(input, { target: { value: 'azul' } });
    expect(shownOptions()).toEqual(['Produto 7']);
    expect(screen.queryByText(SEARCH_SELECT_TEXTS.more)).toBeNull();
  });

  it('retyping the chosen label does not filter the list', () => {
    render(<Picker options={TWENTY} initial="p12" />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    expect(input.value).toBe('Produto 12');
    fireEvent.change(input, { target: { value: ' produto 12 ' } });
    expect(shownOptions()).toHaveLength(8);
  });

  it('a disabled option is never chosen: Enter falls to the first selectable one', () => {
    const onPick = vi.fn();
    render(<Picker options={TWENTY} onPick={onPick} />);
    const input = screen.getByRole('combobox');
    fireEvent.change(input, { target: { value: 'Produto 2' } });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    fireEvent.click(screen.getAllByRole('option')[0]);
    expect(onPick).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onPick).toHaveBeenCalledWith('p20');
    expect((input as HTMLInputElement).value).toBe('Produto 20');
    expect(screen.queryAllByRole('option')).toHaveLength(0);
  });

  it('Escape restores the chosen label and clearing the text clears the choice', () => {
    const onPick = vi.fn();
    render(<Picker options={TWENTY} initial="p3" onPick={onPick} />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'xyz' } });
    expect(screen.getByText(SEARCH_SELECT_TEXTS.empty)).toBeTruthy();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(input.value).toBe('Produto 3');
    fireEvent.change(input, { target: { value: '' } });
    expect(onPick).toHaveBeenCalledWith('');
  });

  it("asked by the caller, shows the caller's answer unfiltered, tells it each text, and keeps the chosen label when a later answer lacks it", () => {
    const asked: string[] = [];
    // the caller's search: a match on a hidden field (the option shows none of "777")
    const answer = (q: string) => (q === '' ? TWENTY.slice(0, 3) : q === '777' ? [TWENTY[6]] : []);
    function Remote() {
      const [value, setValue] = useState('');
      const [q, setQ] = useState('');
      const [selected, setSelected] = useState<SearchSelectOption | null>(null);
      return (
        <SearchSelect
          options={answer(q)}
          onSearch={(text) => {
            asked.push(text);
            setQ(text);
          }}
          selected={selected}
          hasMore={q === ''}
          value={value}
          onChange={(v, o) => {
            setValue(v);
            setSelected(o ?? null);
          }}
        />
      );
    }
    render(<Remote />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    fireEvent.focus(input);
    expect(shownOptions()).toEqual(['Produto 1', 'Produto 2', 'Produto 3']);
    expect(screen.getByText(SEARCH_SELECT_TEXTS.more)).toBeTruthy();
    fireEvent.change(input, { target: { value: '777' } });
    expect(shownOptions()).toEqual(['Produto 7']);
    fireEvent.click(screen.getByRole('option'));
    // the chosen label is not asked for: the caller answers its first window again
    expect(asked).toEqual(['', '777', '']);
    expect(input.value).toBe('Produto 7');
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(input.value).toBe('Produto 7');
  });

  it('a missing option list is an empty one', () => {
    render(<Picker options={null} />);
    fireEvent.focus(screen.getByRole('combobox'));
    expect(screen.getByText(SEARCH_SELECT_TEXTS.empty)).toBeTruthy();
    expect(screen.getByRole('combobox').getAttribute('data-modal-search')).toBe('true');
  });
});

const CLIENTES: ClienteResumo[] = [
  { id: 'c1', nome: 'Ana Souza', telefone: '(11) 98765-4321', email: 'ana@x.com' },
  { id: 'c2', nome: 'Bruno Lima', telefone: '(21) 3222-1234', cpf: '123.456.789-01' },
  { id: 'c3', nome: 'Ana Paula', endereco: 'Rua das Flores, 10' },
];

describe('ClientAutocomplete', { timeout: 20000 }, () => {
  function Holder(props: { onQuickCreate?: (t: string) => void; onNewClient?: () => void; clientes?: ClienteResumo[] | null }) {
    const [id, setId] = useState('');
    return (
      <>
        <ClientAutocomplete
          clientes={props.clientes === undefined ? CLIENTES : props.clientes}
          value={id}
          onChange={setId}
          onQuickCreate={props.onQuickCreate}
          onNewClient={props.onNewClient}
        />
        <output data-testid="chosen">{id}</output>
      </>
    );
  }

  it('a phone fragment finds the customer and Enter with one match chooses it', () => {
    render(<Holder />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '98765' } });
    expect(screen.getAllByRole('option')).toHaveLength(1);
    expect(screen.getByText('(11) 98765-4321 · ana@x.com')).toBeTruthy();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByTestId('chosen').textContent).toBe('c1');
    expect(input.value).toBe('Ana Souza');
  });

  it('Enter with two matches chooses nothing', () => {
    render(<Holder />);
    const input = screen.getByRole('combobox');
    fireEvent.change(input, { target: { value: 'ana' } });
    expect(screen.getAllByRole('option')).toHaveLength(2);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByTestId('chosen').textContent).toBe('');
  });

  it('no match offers the quick create with the typed text, else the new-customer button', () => {
    const onQuickCreate = vi.fn();
    const { unmount } = render(<Holder onQuickCreate={onQuickCreate} />);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: ' Zé ' } });
    expect(screen.getByText('Nenhum cliente encontrado')).toBeTruthy();
    fireEvent.click(screen.getByText('Criar "Zé"'));
    expect(onQuickCreate).toHaveBeenCalledWith('Zé');
    unmount();
    const onNewClient = vi.fn();
    render(<Holder onNewClient={onNewClient} clientes={null} />);
    expect(screen.getByTitle('Criar novo cliente')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'x' } });
    fireEvent.click(screen.getByText('Criar Novo Cliente'));
    expect(onNewClient).toHaveBeenCalledTimes(1);
  });
});

describe('SegmentedControl', { timeout: 20000 }, () => {
  const OPTIONS = [
    { value: 'a', label: 'A' },
    { value: 'b', label: 'B', disabled: true },
    { value: 'c', label: 'C' },
  ];
  it.each([
    ['c', 'ArrowRight', 'a'],
    ['a', 'ArrowLeft', 'c'],
    ['a', 'ArrowRight', 'c'],
    ['c', 'Home', 'a'],
    ['a', 'End', 'c'],
  ])('on %s, %s goes to %s, skipping the disabled option', (value, key, expected) => {
    const onChange = vi.fn();
    render(<SegmentedControl value={value} onChange={onChange} options={OPTIONS} />);
    fireEvent.keyDown(screen.getByRole('radiogroup', { name: 'Selecionar filtro' }), { key });
    expect(onChange).toHaveBeenCalledWith(expected);
  });

  it('keys do nothing while the value is not an enabled option, and a disabled one is not clickable', () => {
    const onChange = vi.fn();
    render(<SegmentedControl value="b" onChange={onChange} options={OPTIONS} />);
    fireEvent.keyDown(screen.getByRole('radiogroup'), { key: 'ArrowRight' });
    fireEvent.click(screen.getByRole('radio', { name: 'B' }));
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('useDebounce', { timeout: 20000 }, () => {
  it('passes the value on only after it stayed unchanged for the delay', () => {
    vi.useFakeTimers();
    function Show({ v }: { v: string }) {
      return <span data-testid="d">{useDebounce(v, 300)}</span>;
    }
    const { rerender } = render(<Show v="a" />);
    rerender(<Show v="ab" />);
    act(() => vi.advanceTimersByTime(200));
    rerender(<Show v="abc" />);
    act(() => vi.advanceTimersByTime(200));
    expect(screen.getByTestId('d').textContent).toBe('a');
    act(() => vi.advanceTimersByTime(100));
    expect(screen.getByTestId('d').textContent).toBe('abc');
  });
});

describe('useFormDraft', { timeout: 20000 }, () => {
  const STORE = '11111111-2222-4333-8444-555555555555';
  beforeEach(() => {
    localStorage.clear();
    persistStoreId(STORE, { force: true, reason: 'test' });
  });

  let api: ReturnType<typeof useFormDraft<{ nome: string; preco: string }>>;
  const onSave = vi.fn();
  const onRestore = vi.fn();
  function Form() {
    api = useFormDraft({ formKey: 'produto', initialValues: { nome: '', preco: '' }, onSave, onRestore });
    const navigate = useNavigate();
    return (
      <>
        <input aria-label="nome" value={api.formData.nome} onChange={(e) => api.setFormData({ nome: e.target.value })} />
        <button onClick={() => navigate('/outra')}>go</button>
      </>
    );
  }
  const app = (path = '/produtos?aba=1') => (
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="*" element={<Form />} />
      </Routes>
    </MemoryRouter>
  );
  const key = (path = '/produtos') => formDraftKey('produto', path);

  it('writes 300 ms after the last change under the path without the query, and restores it on reopening', () => {
    vi.useFakeTimers();
    const { unmount } = render(app());
    expect(readScopedJson(key()).data).toBeNull();
    fireEvent.change(screen.getByLabelText('nome'), { target: { value: 'Cap' } });
    act(() => vi.advanceTimersByTime(200));
    fireEvent.change(screen.getByLabelText('nome'), { target: { value: 'Capa' } });
    act(() => vi.advanceTimersByTime(299));
    expect(readScopedJson(key()).data).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(readScopedJson(key()).data).toEqual({ nome: 'Capa', preco: '' });
    expect(onSave).toHaveBeenLastCalledWith({ nome: 'Capa', preco: '' });
    expect(api.hasDraft).toBe(true);
    unmount();
    render(app('/produtos'));
    expect((screen.getByLabelText('nome') as HTMLInputElement).value).toBe('Capa');
    expect(onRestore).toHaveBeenLastCalledWith({ nome: 'Capa', preco: '' });
    expect(api.hasDraft).toBe(true);
  });

  it('opening a form does not overwrite the stored draft with the initial values', () => {
    vi.useFakeTimers();
    writeScopedJson(key(), { nome: 'Guardado', preco: '10' });
    render(app());
    act(() => vi.advanceTimersByTime(1000));
    expect(readScopedJson(key()).data).toEqual({ nome: 'Guardado', preco: '10' });
  });

  it('an unreadable draft is absent, and reset removes the draft without writing the initial values back', () => {
    vi.useFakeTimers();
    localStorage.setItem(`kestrova:${STORE}:${key()}`, '{broken');
    render(app());
    expect(api.hasDraft).toBe(false);
    expect(api.formData).toEqual({ nome: '', preco: '' });
    fireEvent.change(screen.getByLabelText('nome'), { target: { value: 'X' } });
    act(() => api.saveDraft());
    expect(readScopedJson(key()).data).toEqual({ nome: 'X', preco: '' });
    act(() => api.resetForm());
    act(() => vi.advanceTimersByTime(1000));
    expect(readScopedJson(key()).data).toBeNull();
    expect(api.hasDraft).toBe(false);
  });
});

describe('field hints', { timeout: 20000 }, () => {
  // The kit's own rules, as the window applies them.
  const kit = readFileSync(join(import.meta.dirname, '../styles/kit.css'), 'utf8');
  let sheet: HTMLStyleElement;
  beforeEach(() => {
    sheet = document.createElement('style');
    sheet.textContent = kit;
    document.head.append(sheet);
  });
  afterEach(() => sheet.remove());

  it('a hint inside a label sits on a line of its own, never run into the label', () => {
    render(
      <label>
        Garantia (meses)<small className="field-hint">Aparece no comprovante da venda.</small>
      </label>,
    );
    const hint = document.querySelector('small')!;
    expect(hint.textContent).toMatch(/^Aparece /);
    expect(getComputedStyle(hint).display).toBe('block');
  });
});
