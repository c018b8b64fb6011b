// @vitest-environment jsdom
// Diagnostics sit below the updater: without the shell's connection the
// snapshot would always read "no update pending" whatever the updater stored.
import { afterEach, describe, expect, it } from 'vitest';
import { diagnosticSources } from '../diagnostics/sources';
import { setDesktopUpdatePending } from '../updates';
import { connectShellDiagnosticSources } from './diagnostics-sources';

afterEach(() => localStorage.clear());

describe('the shell connects the update state to diagnostics', () => {
  it('reads the pending update the updater stored, and none once it is cleared', () => {
    connectShellDiagnosticSources();
    setDesktopUpdatePending(
      {
        available: true,
        currentVersion: '2.0.102',
        version: '2.0.103',
        body: null,
        date: null,
        target: 'linux-x86_64',
        downloadUrl: 'https://127.0.0.1/pdv/kestrova-2.0.103.bin',
      } as Parameters<typeof setDesktopUpdatePending>[0],
      new Date('2026-12-17T10:00:00Z'),
    );
    expect(diagnosticSources().getDesktopUpdatePending()).toMatchObject({
      version: '2.0.103',
      url: 'https://127.0.0.1/pdv/kestrova-2.0.103.bin',
    });
    setDesktopUpdatePending(null);
    expect(diagnosticSources().getDesktopUpdatePending()).toBeNull();
    expect(diagnosticSources().defaultUpdateTarget).toBe('linux-x86_64');
  });
});
