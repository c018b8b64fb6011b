// @vitest-environment jsdom
// The help centre: search over the raw markup per category, the markup
// renderer (escaped first), one entry open at a time, and the support card.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { filterFaq, renderHelpMarkup } from './ajuda-content';
import { AjudaPage } from './AjudaPage';

afterEach(cleanup);

describe('the help search', () => {
  it.each<[string, Parameters<typeof filterFaq>[0], string[]]>([
    ['TAXA', 'Todas', ['venda-2', 'venda-3', 'config-1']],
    ['dica', 'Produtos', ['prod-1']],
    ['pix', 'Todas', ['venda-1']],
    ['pix', 'Backup', []],
  ])('"%s" in %s finds %j', (search, categoria, ids) => {
    expect(filterFaq(categoria, search).map((e) => e.id)).toEqual(ids);
  });
});

describe('the help markup', () => {
  it.each([
    ['   - Nome do produto', '<li>Nome do produto</li>'],
    ['**Dica:** Use Venda Rápida para agilizar o processo!', '<strong>Dica:</strong> Use Venda Rápida para agilizar o processo!'],
    ['12. Passo', '<li>Passo</li>'],
    ['<img src=x onerror=alert(1)> & "a"', '&lt;img src=x onerror=alert(1)&gt; &amp; &quot;a&quot;'],
    ['**<b>**', '<strong>&lt;b&gt;</strong>'],
  ])('renders %j as %j', (line, html) => {
    expect(renderHelpMarkup(line)).toBe(html);
  });
});

describe('AjudaPage', () => {
  it('opens one entry at a time and shows the no-result lines', async () => {
    render(
      <MemoryRouter>
        <AjudaPage />
      </MemoryRouter>,
    );
    expect(screen.getByText('Machine ID: (indisponível)')).toBeTruthy();
    expect((screen.getByText('Copiar Machine ID') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByText('Como fazer uma venda?'));
    expect(document.querySelectorAll('.ajuda-answer')).toHaveLength(1);
    fireEvent.click(screen.getByText('Como cadastrar produtos?'));
    expect(document.querySelectorAll('.ajuda-answer')).toHaveLength(1);
    expect(document.querySelector('.ajuda-answer')!.innerHTML).toContain('<li>Nome do produto</li>');
    fireEvent.change(screen.getByPlaceholderText('Buscar dúvidas, processos e termos...'), { target: { value: 'zzz' } });
    expect(screen.getByText('Nenhuma dúvida encontrada para sua busca.')).toBeTruthy();
    expect(await screen.findByText(/^Coleta local: 0 erro\(s\) • 0 trilha\(s\) • 0 crash\(es\)$/)).toBeTruthy();
  });
});
