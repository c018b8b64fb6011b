// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ResumoFinanceiro, type ResumoFinanceiroDados } from './ResumoFinanceiro';
import { SearchBar } from './SearchBar';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const NBSP = '\u00a0';
const base: ResumoFinanceiroDados = {
  totalBruto: 200,
  desconto: 0,
  descontoTipo: 'valor',
  totalFinal: 200,
  taxaPercentual: 0,
  taxaValor: 0,
  totalLiquido: 200,
  custoTotal: 0,
  lucroBruto: 200,
  lucroLiquido: 200,
};

function rows(): Array<[string, string, string]> {
  return Array.from(document.querySelectorAll('.resumo-row')).map((r) => [
    r.querySelector('.resumo-label')!.textContent!,
    r.querySelector('.resumo-valor')!.textContent!,
    r.className.replace('resumo-row', '').trim(),
  ]);
}

describe('the money summary', () => {
  it.each<[string, Partial<ResumoFinanceiroDados>, Array<[string, string, string]>]>([
    [
      'a 10 % discount on 200 without costs shows no cost, profit or margin rows',
      { desconto: 10, descontoTipo: 'percentual', totalFinal: 180, totalLiquido: 180, lucroBruto: 180, lucroLiquido: 180 },
      [
        ['Total Bruto:', `R$${NBSP}200,00`, ''],
        ['Desconto (10.00%):', `- R$${NBSP}20,00`, 'desconto'],
        ['Total Final:', `R$${NBSP}180,00`, 'destaque'],
        ['💵 Total Líquido:', `R$${NBSP}180,00`, 'destaque'],
      ],
    ],
    [
      'an amount discount, a card fee and a loss give a negative margin',
      { desconto: 5, totalFinal: 195, taxaPercentual: 3.95, taxaValor: 7.7, totalLiquido: 187.3, custoTotal: 190, lucroBruto: 5, lucroLiquido: -2.7 },
      [
        ['Total Bruto:', `R$${NBSP}200,00`, ''],
        ['Desconto :', `- R$${NBSP}5,00`, 'desconto'],
        ['Total Final:', `R$${NBSP}195,00`, 'destaque'],
        ['Taxa (3.95%):', `- R$${NBSP}7,70`, 'taxa'],
        ['💵 Total Líquido:', `R$${NBSP}187,30`, 'destaque'],
        ['Custo Total:', `- R$${NBSP}190,00`, ''],
        ['Lucro Bruto:', `R$${NBSP}5,00`, 'positivo'],
        ['📈 Lucro Líquido:', `-R$${NBSP}2,70`, 'negativo'],
        ['Margem:', '-1.44%', 'negativo'],
      ],
    ],
  ])('%s', (_case, dados, expected) => {
    render(<ResumoFinanceiro dados={{ ...base, ...dados }} />);
    expect(rows()).toEqual(expected);
  });

  it('the compact form shows only the net total and the net profit', () => {
    render(<ResumoFinanceiro compacto dados={{ ...base, lucroLiquido: 0 }} />);
    expect(rows()).toEqual([
      ['Total Líquido:', `R$${NBSP}200,00`, 'destaque'],
      ['Lucro Líquido:', `R$${NBSP}0,00`, 'positivo'],
    ]);
  });
});

describe('the search bar', () => {
  it('reports the empty text once on mount, then once 250 ms after the last key, and "×" at once', () => {
    vi.useFakeTimers();
    const onSearch = vi.fn();
    render(<SearchBar onSearch={onSearch} />);
    act(() => void vi.advanceTimersByTime(250));
    expect(onSearch.mock.calls).toEqual([['']]);
    const input = screen.getByPlaceholderText('Buscar...');
    for (const text of ['a', 'an', 'ana']) {
      fireEvent.change(input, { target: { value: text } });
      act(() => void vi.advanceTimersByTime(100));
    }
    expect(onSearch).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(149));
    expect(onSearch).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(onSearch.mock.calls).toEqual([[''], ['ana']]);
    fireEvent.click(screen.getByLabelText('Limpar busca'));
    expect(onSearch.mock.calls).toEqual([[''], ['ana'], ['']]);
    act(() => void vi.advanceTimersByTime(1000));
    expect(onSearch).toHaveBeenCalledTimes(3);
    expect(screen.queryByLabelText('Limpar busca')).toBeNull();
  });
});
