// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CLOSE_CONFIRM, Modal } from './Modal';

async function frames(): Promise<void> {
  await act(async () => {
    await new Promise((r) => requestAnimationFrame(() => r(undefined)));
  });
}

function FormDialog(props: { onClose: () => void; onSubmit?: () => void; disableBackdropClose?: boolean }) {
  return (
    <Modal isOpen onClose={props.onClose} title="Cliente" disableBackdropClose={props.disableBackdropClose}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          props.onSubmit?.();
        }}
      >
        <input name="nome" placeholder="Nome" required defaultValue="" />
        <input name="senha" type="password" />
        <input placeholder="Buscar cliente" data-modal-search="true" />
      </form>
    </Modal>
  );
}

let confirmSpy: ReturnType<typeof vi.fn>;
beforeEach(() => {
  confirmSpy = vi.fn(() => false);
  window.confirm = confirmSpy as unknown as typeof window.confirm;
});
afterEach(cleanup);

describe('closing a form dialog', () => {
  it('an untouched dialog closes at once on Escape', async () => {
    const onClose = vi.fn();
    render(<FormDialog onClose={onClose} />);
    await frames();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(confirmSpy).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('an Escape goes to the dialog opened last, never to the form beneath it', async () => {
    const formClose = vi.fn();
    const noticeClose = vi.fn();
    const { rerender } = render(
      <>
        <FormDialog onClose={formClose} />
        <Modal isOpen onClose={noticeClose} title="Aviso" disableBackdropClose>
          <p>Aviso que não se fecha</p>
        </Modal>
      </>,
    );
    await frames();
    fireEvent.change(screen.getByPlaceholderText('Nome'), { target: { value: 'Ana' } });
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(noticeClose).toHaveBeenCalledTimes(1);
    expect(confirmSpy).not.toHaveBeenCalled();
    expect(formClose).not.toHaveBeenCalled();
    rerender(<FormDialog onClose={formClose} />);
    confirmSpy.mockReturnValue(true);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(formClose).toHaveBeenCalledTimes(1);
  });

  it('after typing, the close asks first and a refusal keeps it open', async () => {
    const onClose = vi.fn();
    render(<FormDialog onClose={onClose} />);
    await frames();
    fireEvent.change(screen.getByPlaceholderText('Nome'), { target: { value: 'Ana' } });
    fireEvent.click(screen.getByLabelText('Fechar'));
    expect(confirmSpy).toHaveBeenCalledWith(DEFAULT_CLOSE_CONFIRM);
    expect(onClose).not.toHaveBeenCalled();
    confirmSpy.mockReturnValue(true);
    fireEvent.click(document.querySelector('.modal-overlay')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('typing only into a password field never makes the dialog dirty', async () => {
    const onClose = vi.fn();
    render(<FormDialog onClose={onClose} />);
    await frames();
    fireEvent.change(document.querySelector('input[type=password]')!, { target: { value: '1234' } });
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(confirmSpy).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });

  it('a click inside the box never closes; the backdrop can be switched off', async () => {
    const onClose = vi.fn();
    render(<FormDialog onClose={onClose} disableBackdropClose />);
    await frames();
    fireEvent.click(document.querySelector('.modal-body')!);
    fireEvent.click(document.querySelector('.modal-overlay')!);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('focus and shortcuts', () => {
  it('the field marked as search gets the focus, not the close button', async () => {
    render(<FormDialog onClose={() => {}} />);
    await frames();
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Buscar cliente'));
  });

  it('Ctrl+F focuses the search field', async () => {
    render(<FormDialog onClose={() => {}} />);
    await frames();
    screen.getByPlaceholderText('Nome').focus();
    fireEvent.keyDown(document, { key: 'f', ctrlKey: true });
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Buscar cliente'));
  });

  it('Ctrl+Enter with an empty required field does not submit; once valid it submits', async () => {
    const onSubmit = vi.fn();
    render(<FormDialog onClose={() => {}} onSubmit={onSubmit} />);
    await frames();
    fireEvent.keyDown(document, { key: 'Enter', ctrlKey: true });
    expect(onSubmit).not.toHaveBeenCalled();
    expect(document.querySelector('form')!.classList.contains('form-was-submitted')).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Nome'), { target: { value: 'Ana' } });
    fireEvent.keyDown(document, { key: 'Enter', ctrlKey: true });
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe('page scroll', () => {
  it('is locked while open and restored after close', async () => {
    document.body.style.overflow = 'auto';
    function Toggle() {
      const [open, setOpen] = useState(true);
      return (
        <Modal isOpen={open} onClose={() => setOpen(false)} title="T" footer={<span>rodapé</span>}>
          corpo
        </Modal>
      );
    }
    render(<Toggle />);
    expect(document.body.style.overflow).toBe('hidden');
    expect(document.querySelector('.modal-content.modal-md .modal-footer')?.textContent).toBe('rodapé');
    fireEvent.click(screen.getByLabelText('Fechar'));
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(document.body.style.overflow).toBe('auto');
  });
});
