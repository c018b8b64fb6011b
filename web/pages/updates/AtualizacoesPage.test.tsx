// @vitest-environment jsdom
// The update page over a faked host and manifest: what it derives, what it
// enables, and the offline package's choose/cancel/fail cycle.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostCheck, manifestOffering, nativeAnswer, stubFetch } from '../../test-support/updates-fixtures';
import type { PickResult, SaveResult } from '../../updates/offline-package';

vi.mock('../../updates/build-values', async () => (await import('../../test-support/updates-fixtures')).CONFIGURED_VALUES);
vi.mock('../../updates/version', async () => (await import('../../test-support/updates-fixtures')).SHIPPED_VERSION);
const offline = vi.hoisted(() => ({ picks: [] as PickResult[], saves: [] as SaveResult[] }));
vi.mock('../../updates/offline-package', () => ({
  pickAndVerifyUpdatePackage: async () => offline.picks.shift() ?? { canceled: true },
  saveUpdatePayloadFile: async () => offline.saves.shift() ?? { canceled: true },
}));

const { AtualizacoesPage, ATUALIZACOES_TEXTS: T, formatPackageSize, isNewVersion, sectionIcon, serverLabel } = await import('./AtualizacoesPage');
const { UpdateProvider } = await import('../../updates/UpdateProvider');

// Under a loaded machine a check takes far longer than Testing Library's 1 s default.
const WAIT = { timeout: 15000, interval: 20 };

function open() {
  return render(
    <MemoryRouter>
      <UpdateProvider>
        <AtualizacoesPage />
      </UpdateProvider>
    </MemoryRouter>,
  );
}

const figure = (label: string) =>
  Array.from(document.querySelectorAll('.upd-figure'))
    .find((f) => f.querySelector('.upd-figure-label')?.textContent === label)
    ?.querySelector('.upd-figure-value')?.textContent;

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  offline.picks = [];
  offline.saves = [];
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('what the page derives', () => {
  it.each<[string, boolean]>([
    ['2.0.103', true],
    ['2.1.0', true],
    ['2.0.102.20260701000000', false],
    ['2.0.102', false],
  ])('against the base 2.0.102, %s is a new version: %s', (label, expected) => {
    expect(isNewVersion(label, '2.0.102')).toBe(expected);
  });

  it.each<[string, string]>([
    ['', 'Não configurado'],
    ['https://kestrova-pdv.pages.dev/latest.json', 'Cloudflare Pages'],
    ['https://cdn.CloudFlare.example/x', 'Cloudflare Pages'],
    ['https://atualizacoes.kestrova.com.br/pdv/latest.json, https://b.example/x', 'atualizacoes.kestrova.com.br'],
    ['não é endereço', 'Endpoint configurado'],
  ])('the server of "%s" reads "%s"', (endpoints, label) => {
    expect(serverLabel(endpoints)).toBe(label);
  });

  it.each<[unknown, string]>([
    [undefined, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [64 * 1024 * 1024, '64.0 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
  ])('a size of %s shows as %s', (size, text) => {
    expect(formatPackageSize(size)).toBe(text);
  });

  it.each([
    ['Correções', '🛠️'],
    ['Outros', '📝'],
    ['Novidades', '🆕'],
  ])('the section %s has the icon %s', (name, icon) => {
    expect(sectionIcon(name)).toBe(icon);
  });
});

describe('the update page', () => {
  it('with an update the host confirmed: the heading, install enabled, "Marcar como lido" disabled', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer('2.0.103'));
    open();
    await screen.findByText(/^Nova versão disponível\. Você está em 2\.0\.102\.20260620030921 e há 2\.0\.103 pronta/, {}, WAIT);
    expect(screen.getByText('Sim · 2.0.103')).toBeTruthy();
    expect(figure(T.source)).toBe(T.sourceNative);
    expect(button(T.install).disabled).toBe(false);
    expect(button(T.markRead).disabled).toBe(true);
    expect(screen.getByText('atualizacoes.example.com.br')).toBeTruthy();
  });

  it("a failing host check beside the manifest's offer shows both callouts, the manifest as source", async () => {
    stubFetch(() => manifestOffering('2.0.103'));
    hostCheck(() => {
      throw 'Could not fetch a valid release JSON from the remote';
    });
    open();
    await screen.findByText(T.nativeErrorTitle, {}, WAIT);
    expect(screen.getByText(`Could not fetch a valid release JSON from the remote${T.nativeErrorFallback}`, { exact: false })).toBeTruthy();
    expect(screen.getByText(T.serverFoundTitle)).toBeTruthy();
    expect(document.body.textContent).toContain('use o instalador assinado publicado');
    expect(figure(T.source)).toBe(T.sourceLatest);
  });

  it.each<[string, { code: string; version: string | null; reason: string }, string]>([
    [
      'installed by the package manager',
      { code: 'package-managed', version: null, reason: 'Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt).' },
      T.packageManagedTitle,
    ],
    [
      'in a folder it may not write',
      { code: 'folder-not-writable', version: '2.0.103', reason: 'Sem permissão para instalar a atualização em /opt/kestrova.' },
      T.notInstallableTitle('2.0.103'),
    ],
  ])('a program %s says why no update is offered and offers no install', async (_name, notInstallable, title) => {
    stubFetch(() => 'network-error');
    hostCheck(() => ({ ...nativeAnswer(null), notInstallable }));
    open();
    await screen.findByText(title, {}, WAIT);
    expect(screen.getByText(notInstallable.reason)).toBeTruthy();
    expect(figure(T.update)).toBe(T.updateNo);
    expect(button(T.install).disabled).toBe(true);
  });

  it('with nothing new: up to date, "Marcar como lido" disabled, and the last 8 of the log lines', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer(null));
    open();
    await screen.findByText(T.upToDate, {}, WAIT);
    expect(button(T.markRead).disabled).toBe(true);
    expect(button(T.install).disabled).toBe(true);
    await vi.waitFor(() => expect(document.querySelector('.upd-log-lines')).toBeTruthy(), WAIT);
    const lines = document.querySelector('.upd-log-lines')!.textContent!.split('\n');
    expect(lines.length).toBeLessThanOrEqual(8);
    expect(lines.at(-1)).toMatch(/^• \[\d{2}\/\d{2}\/\d{4},? \d{2}:\d{2}\] \(check\) /);
  });

  it('a second choice cancelled keeps the first package; a failing one replaces it with the error', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer(null));
    const payload = {
      v: 1 as const,
      app: 'kestrova-pdv' as const,
      kind: 'update' as const,
      version: '2.0.103',
      fileName: 'kestrova-pdv',
      sha256: 'x',
      fileSize: 2048,
      createdAt: '2026-07-01T12:00:00Z',
    };
    offline.picks.push(
      { pkg: { token: 't', payload, fileBytes: new Uint8Array([1]) } },
      { canceled: true },
      { error: 'Pacote corrompido: SHA256 do instalador não confere.' },
    );
    open();
    expect(button(T.saveInstaller).disabled).toBe(true);
    fireEvent.click(button(T.pickZip));
    await screen.findByText(T.verifiedPackage, {}, WAIT);
    expect(screen.getByText('Versão 2.0.103 • kestrova-pdv (2.0 KB)')).toBeTruthy();
    expect(button(T.saveInstaller).disabled).toBe(false);
    fireEvent.click(button(T.pickZip));
    await act(async () => undefined);
    await vi.waitFor(() => expect(button(T.pickZip).disabled).toBe(false), WAIT);
    expect(screen.getByText(T.verifiedPackage)).toBeTruthy();
    fireEvent.click(button(T.pickZip));
    await screen.findByText('Pacote corrompido: SHA256 do instalador não confere.', {}, WAIT);
    expect(screen.queryByText(T.verifiedPackage)).toBeNull();
    expect(screen.getByText(T.invalidPackage)).toBeTruthy();
  });

  it('a saved installer shows its path; a cancelled save shows none', async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => nativeAnswer(null));
    const payload = { v: 1 as const, app: 'kestrova-pdv' as const, kind: 'update' as const, version: '2.0.103', fileName: 'k', sha256: 'x' };
    offline.picks.push({ pkg: { token: 't', payload, fileBytes: new Uint8Array([1]) } });
    offline.saves.push({ canceled: true }, { savedPath: '/home/loja/Downloads/k.bin' });
    open();
    fireEvent.click(button(T.pickZip));
    await screen.findByText(T.verifiedPackage, {}, WAIT);
    fireEvent.click(button(T.saveInstaller));
    await vi.waitFor(() => expect(button(T.saveInstaller).disabled).toBe(false), WAIT);
    expect(screen.queryByText(/Instalador salvo em/)).toBeNull();
    fireEvent.click(button(T.saveInstaller));
    await screen.findByText(`${T.savedAt}/home/loja/Downloads/k.bin`, {}, WAIT);
  });
});
