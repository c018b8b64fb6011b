// @vitest-environment jsdom
// The order form's warranty-terms section: what is locked while pinned, and
// pinning through the settings row, which only an administrator may do.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getStoreSettings, updateStoreSettings } from '../access/settings';
import { freshInstallation, signInAs } from '../test-support/access-fixtures';
import { attachToastReceiver } from '../ui/toast';
import { GARANTIA_PADRAO, type GarantiaSettings } from './formulario';
import { TermosGarantiaSection, previaTermos } from './TermosGarantiaSection';

let toasts: Array<[string, string]> = [];
let detach = () => {};
beforeEach(async () => {
  await freshInstallation();
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(() => {
  cleanup();
  detach();
  vi.restoreAllMocks();
});

function Harness({ initial }: { initial: GarantiaSettings }) {
  const [settings, setSettings] = useState(initial);
  const [incluir, setIncluir] = useState(true);
  const [texto, setTexto] = useState('Texto da OS');
  return (
    <TermosGarantiaSection
      settings={settings}
      incluir={incluir}
      onIncluirChange={setIncluir}
      texto={texto}
      onTextoChange={setTexto}
      onSettingsSaved={setSettings}
    />
  );
}

const pinned: GarantiaSettings = { ...GARANTIA_PADRAO, warranty_terms: 'Da loja', warranty_terms_pinned: true, warranty_terms_enabled: false };

describe('the terms section', () => {
  it.each([
    ['', ''],
    ['  uma linha  ', 'uma linha'],
    ['a\nb\nc', 'a\nb...'],
  ])('previews %j as %j', (text, preview) => expect(previaTermos(text)).toBe(preview));

  it('while pinned shows the settings inclusion, locked, and no editor to open when it is off', () => {
    signInAs('admin');
    render(<Harness initial={pinned} />);
    const box = screen.getByLabelText('Incluir na impressão') as HTMLInputElement;
    expect(box.checked).toBe(false);
    expect(box.disabled).toBe(true);
    expect(screen.queryByText('Ver/Editar')).toBeNull();
    expect(screen.getByText('Os termos estão fixados nas configurações (não pode alterar aqui).')).toBeTruthy();
  });

  it('unpinning stores the form text as the settings terms and switches inclusion on', async () => {
    signInAs('admin');
    await updateStoreSettings({ warranty_terms: 'Da loja', warranty_terms_pinned: true, warranty_terms_enabled: true });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<Harness initial={{ ...pinned, warranty_terms_enabled: true }} />);
    fireEvent.click(screen.getByText('Ver/Editar'));
    expect((screen.getByPlaceholderText('Digite os termos de garantia...') as HTMLTextAreaElement).readOnly).toBe(true);
    await act(async () => {
      fireEvent.click(screen.getByText('📌 Desfixar'));
    });
    await waitFor(() => expect(toasts).toContainEqual(['✅ Termos desfixados', 'success']));
    const r = await getStoreSettings();
    expect(r.success && r.data).toMatchObject({ warranty_terms: 'Texto da OS', warranty_terms_pinned: false, warranty_terms_enabled: true });
    expect(screen.getByText('📍 Fixar como padrão')).toBeTruthy();
  });

  it('offers no pin to a non-administrator, and the settings row stays as it was', async () => {
    signInAs('tecnico');
    render(<Harness initial={GARANTIA_PADRAO} />);
    fireEvent.click(screen.getByText('Ver/Editar'));
    expect(screen.queryByText('📍 Fixar como padrão')).toBeNull();
    fireEvent.click(screen.getByText('↻ Restaurar padrão'));
    expect((screen.getByPlaceholderText('Digite os termos de garantia...') as HTMLTextAreaElement).value).toBe('');
    const r = await getStoreSettings();
    expect(r.success && r.data.warranty_terms_pinned).toBe(false);
  });
});
