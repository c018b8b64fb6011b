// @vitest-environment jsdom
// The error boundary: a render failure shows the fallback; the copy button
// hands over the details with the component stack, or shows them when the
// clipboard refuses.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ERROR_BOUNDARY_TEXTS, ErrorBoundary, getErrorDetails } from './ErrorBoundary';

function Broken(): never {
  throw new Error('render quebrou');
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderBroken() {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  render(
    <ErrorBoundary>
      <Broken />
    </ErrorBoundary>,
  );
}

describe('ErrorBoundary', () => {
  it('replaces a failing tree with the fallback screen', () => {
    renderBroken();
    expect(screen.getByText(ERROR_BOUNDARY_TEXTS.title).className).toBe('error-boundary-title');
    expect(screen.getByText(ERROR_BOUNDARY_TEXTS.reload).className).toContain('error-boundary-btn-primary');
    expect(console.error).toHaveBeenCalledWith(ERROR_BOUNDARY_TEXTS.logCaught, expect.any(Error));
  });

  it('copies the details with the component stack and confirms', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    renderBroken();
    fireEvent.click(screen.getByText(ERROR_BOUNDARY_TEXTS.copy));
    await waitFor(() => expect(alert).toHaveBeenCalledWith(ERROR_BOUNDARY_TEXTS.copied));
    const text = writeText.mock.calls[0][0] as string;
    expect(text).toContain('=== ERRO NO SISTEMA KESTROVA ===');
    expect(text).toContain('render quebrou');
    expect(text).toContain('--- Component Stack ---');
  });

  it('shows the details in the alert when the clipboard refuses', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: vi.fn().mockRejectedValue(new Error('negado')) },
    });
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    renderBroken();
    fireEvent.click(screen.getByText(ERROR_BOUNDARY_TEXTS.copy));
    await waitFor(() => expect(alert).toHaveBeenCalled());
    expect(alert.mock.calls[0][0]).toMatch(/^Erro ao copiar\. Detalhes:\n\n=== ERRO NO SISTEMA KESTROVA ===/);
  });

  it('words the details without an error or component stack', () => {
    const text = getErrorDetails(null, null);
    expect(text.split('\n').slice(6)).toEqual(['--- Erro ---', 'Unknown', 'Sem mensagem', '', '--- Stack Trace ---', 'Sem stack trace', '']);
  });
});
