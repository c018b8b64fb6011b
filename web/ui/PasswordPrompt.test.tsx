// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const verify = vi.fn<(code: string) => Promise<boolean>>();
const hasCode = vi.fn<() => Promise<boolean>>();
vi.mock('../access/deletionCode', () => ({
  verifyDeletionCode: (code: string) => verify(code),
  hasDeletionCode: () => hasCode(),
}));

const { PasswordPrompt, PASSWORD_PROMPT_TEXTS, usePasswordPrompt } = await import('./PasswordPrompt');

function Page({ onDelete }: { onDelete: () => void }) {
  const prompt = usePasswordPrompt();
  return (
    <>
      <button onClick={() => prompt.requestPassword(onDelete)}>Excluir</button>
      <PasswordPrompt isOpen={prompt.isOpen} onConfirm={prompt.handleConfirm} onClose={prompt.handleClose} />
    </>
  );
}

const input = () => screen.getByPlaceholderText('Digite a senha') as HTMLInputElement;
const confirmButton = () => screen.getByText(PASSWORD_PROMPT_TEXTS.confirm) as HTMLButtonElement;

async function open(onDelete = vi.fn()) {
  render(<Page onDelete={onDelete} />);
  await act(async () => {
    fireEvent.click(screen.getByText('Excluir'));
  });
  return onDelete;
}

async function typeAndSubmit(code: string) {
  fireEvent.change(input(), { target: { value: code } });
  await act(async () => {
    fireEvent.submit(input().form!);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  verify.mockReset();
  hasCode.mockReset().mockResolvedValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('deletion prompt', () => {
  it('three wrong codes count 1/3 to 3/3, lock the form and close two seconds later without deleting', async () => {
    verify.mockResolvedValue(false);
    const onDelete = await open();
    for (const n of [1, 2, 3]) {
      await typeAndSubmit('9999');
      expect(screen.getByText(`❌ Senha incorreta! (${n}/3 tentativas)`)).toBeTruthy();
      expect(input().value).toBe('');
    }
    expect(input().disabled).toBe(true);
    expect(confirmButton().disabled).toBe(true);
    await act(async () => {
      vi.advanceTimersByTime(1999);
    });
    expect(document.querySelector('.modal-overlay')).not.toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(onDelete).not.toHaveBeenCalled();
  });

  it('the right code runs the action only after the check completes, once, despite a double submit', async () => {
    let settle!: (ok: boolean) => void;
    verify.mockImplementation(() => new Promise<boolean>((r) => (settle = r)));
    const onDelete = await open();
    fireEvent.change(input(), { target: { value: '1234' } });
    await act(async () => {
      fireEvent.submit(input().form!);
      fireEvent.submit(input().form!);
    });
    expect(verify).toHaveBeenCalledTimes(1);
    expect(onDelete).not.toHaveBeenCalled();
    await act(async () => settle(true));
    expect(onDelete).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it('a right code on the second attempt deletes exactly once', async () => {
    verify.mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    const onDelete = await open();
    await typeAndSubmit('0000');
    await typeAndSubmit('1234');
    expect(onDelete).toHaveBeenCalledTimes(1);
  });

  it('a store without a code cannot confirm', async () => {
    hasCode.mockResolvedValue(false);
    const onDelete = await open();
    expect(screen.getByText(PASSWORD_PROMPT_TEXTS.noCode)).toBeTruthy();
    expect(confirmButton().disabled).toBe(true);
    await act(async () => {
      fireEvent.submit(confirmButton().form!);
    });
    expect(verify).not.toHaveBeenCalled();
    expect(onDelete).not.toHaveBeenCalled();
  });

  it('the field holds at most four characters and cancelling resets the attempts', async () => {
    verify.mockResolvedValue(false);
    await open();
    expect(input().maxLength).toBe(4);
    await typeAndSubmit('1111');
    fireEvent.click(screen.getByText(PASSWORD_PROMPT_TEXTS.cancel));
    expect(document.querySelector('.modal-overlay')).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText('Excluir'));
    });
    expect(screen.queryByText(/tentativas/)).toBeNull();
  });
});
