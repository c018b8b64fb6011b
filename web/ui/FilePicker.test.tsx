// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chosenText, FILE_PICKER_TEXTS, FilePicker } from './FilePicker';

afterEach(cleanup);

describe('the Portuguese file field', () => {
  it.each([
    [[], 'Nenhum arquivo escolhido'],
    [['nota.pdf'], 'nota.pdf'],
    [['a.jpg', 'b.jpg'], '2 arquivos escolhidos'],
  ])('%j chosen reads %j', (chosen, text) => {
    expect(chosenText(chosen)).toBe(text);
  });

  it('shows a Portuguese button and status, and hands the chosen files to the page', () => {
    const onChange = vi.fn();
    render(<FilePicker label="Documentos" multiple onChange={onChange} />);
    expect(screen.getByText(FILE_PICKER_TEXTS.chooseMany)).toBeTruthy();
    expect(screen.getByText(FILE_PICKER_TEXTS.none)).toBeTruthy();
    const input = screen.getByLabelText('Documentos') as HTMLInputElement;
    expect(input.type).toBe('file');
    expect(input.multiple).toBe(true);
    fireEvent.change(input, { target: { files: [new File(['x'], 'rg.pdf', { type: 'application/pdf' })] } });
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});
