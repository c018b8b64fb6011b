// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/setup';
import { EmptyState } from './EmptyState';
import { Icon, Icon3D } from './Icon';
import { ICON_ALIASES, ICON_NAMES } from './icon-drawings';
import { OPEN_EXTERNAL_TEXTS, openExternalUrl } from './openExternalUrl';
import { PageToolbar } from './PageToolbar';
import { ELLIPSIS, Pagination, pageEntries, type PagerView } from './Pagination';
import { TableMobile, type TableColumn } from './TableMobile';
import { attachToastReceiver } from './toast';
import { usePagination } from './usePagination';
import { WhatsAppIcon } from './WhatsAppIcon';

afterEach(cleanup);

describe('pager entries', { timeout: 20000 }, () => {
  it.each([
    [5, 10, [1, ELLIPSIS, 4, 5, 6, ELLIPSIS, 10]],
    [9, 10, [1, ELLIPSIS, 7, 8, 9, 10]],
    [3, 10, [1, 2, 3, 4, ELLIPSIS, 10]],
    [8, 10, [1, ELLIPSIS, 7, 8, 9, 10]],
    [2, 5, [1, 2, 3, 4, 5]],
    [1, 6, [1, 2, 3, 4, ELLIPSIS, 6]],
  ])('page %i of %i shows %j', (current, total, expected) => {
    expect(pageEntries(current, total)).toEqual(expected);
  });
});

describe('Pagination', { timeout: 20000 }, () => {
  function pager(extra: Partial<PagerView> = {}): PagerView {
    return {
      currentPage: 2,
      totalPages: 3,
      goToPage: vi.fn(),
      canGoNext: true,
      canGoPrev: true,
      startIndex: 9,
      endIndex: 16,
      totalItems: 17,
      itemsPerPage: 8,
      setItemsPerPage: vi.fn(),
      pageSizeOptions: [8, 12],
      ...extra,
    };
  }

  it('summarises with an en dash, marks the current page and pages with the handlers', () => {
    const p = pager();
    render(<Pagination pager={p} itemLabelPlural="usuários" showPageSizes />);
    expect(screen.getByRole('navigation', { name: 'Paginação de usuários' })).toBeTruthy();
    expect(screen.getByText('Mostrando 9–16 de 17 usuários')).toBeTruthy();
    expect(screen.getByLabelText('Ir para página 2').getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByLabelText('Próxima página'));
    fireEvent.click(screen.getByLabelText('Página anterior'));
    fireEvent.click(screen.getByLabelText('Ir para página 3'));
    expect(vi.mocked(p.goToPage).mock.calls).toEqual([[3], [1], [3]]);
    fireEvent.change(screen.getByLabelText('Quantidade de usuários por página'), { target: { value: '12' } });
    expect(p.setItemsPerPage).toHaveBeenCalledWith(12);
  });

  it('names the items by the plural it is given, never adding an "s" of its own', () => {
    render(<Pagination pager={pager()} itemLabelPlural="recibos" />);
    expect(screen.getByText('Mostrando 9–16 de 17 recibos')).toBeTruthy();
    expect(screen.queryByLabelText('Quantidade de recibos por página')).toBeNull();
  });

  it('disables the arrows the list cannot go on with', () => {
    render(<Pagination pager={pager({ currentPage: 1, canGoPrev: false, canGoNext: true })} itemLabelPlural="vendas" />);
    expect(screen.getByLabelText<HTMLButtonElement>('Página anterior').disabled).toBe(true);
    expect(screen.getByLabelText<HTMLButtonElement>('Próxima página').disabled).toBe(false);
  });

  it.each([
    [0, 3],
    [5, 1],
  ])('shows nothing for %i items in %i pages', (totalItems, totalPages) => {
    const { container } = render(<Pagination pager={pager({ totalItems, totalPages })} itemLabelPlural="vendas" />);
    expect(container.innerHTML).toBe('');
  });
});

describe('usePagination', { timeout: 20000 }, () => {
  const items = Array.from({ length: 17 }, (_, i) => i + 1);

  it('17 items by 8 give 3 pages, the last holding item 17 alone', () => {
    const { result } = renderHook(() => usePagination(items));
    expect(result.current.totalPages).toBe(3);
    act(() => result.current.goToPage(99));
    expect(result.current).toMatchObject({ currentPage: 3, startIndex: 17, endIndex: 17, paginatedItems: [17], canGoNext: false });
    act(() => result.current.nextPage());
    expect(result.current.currentPage).toBe(3);
  });

  it.each([0, -3, Number.NaN, Number.POSITIVE_INFINITY])('a page size of %s counts as 8', (size) => {
    const { result } = renderHook(() => usePagination(items, { itemsPerPage: size }));
    expect(result.current.itemsPerPage).toBe(8);
    act(() => result.current.setItemsPerPage(size));
    expect(result.current.itemsPerPage).toBe(8);
  });

  it('a shrinking list moves to its last page, a new reset key back to page 1', () => {
    const { result, rerender } = renderHook(({ list, q }) => usePagination(list, { resetKeys: [q] }), {
      initialProps: { list: items, q: 'a' },
    });
    act(() => result.current.goToPage(3));
    rerender({ list: items.slice(0, 10), q: 'a' });
    expect(result.current.currentPage).toBe(2);
    expect(result.current.paginatedItems).toEqual([9, 10]);
    rerender({ list: items, q: 'b' });
    expect(result.current.currentPage).toBe(1);
  });

  it('an empty list is one page with start 0', () => {
    const { result } = renderHook(() => usePagination([]));
    expect(result.current).toMatchObject({ totalPages: 1, currentPage: 1, startIndex: 0, endIndex: 0, paginatedItems: [] });
  });
});

describe('TableMobile', { timeout: 20000 }, () => {
  type Row = { id: string; a: string; b: string; c: string; d: string };
  const columns: TableColumn<Row>[] = [
    { key: 'a', label: 'A', mobilePriority: 2 },
    { key: 'b', label: 'B', mobilePriority: 1 },
    { key: 'c', label: 'C' },
    { key: 'd', label: 'D', mobileLabel: 'Dd', render: (r) => r.d.toUpperCase() },
  ];

  it('puts the priority-1 column first and the column without priority below', () => {
    const onRowClick = vi.fn();
    const row = { id: '1', a: 'va', b: 'vb', c: 'vc', d: 'vd' };
    const { container } = render(<TableMobile columns={columns} data={[row]} keyExtractor={(r) => r.id} onRowClick={onRowClick} />);
    expect(container.querySelector('.table-mobile-main-value')?.textContent).toBe('vb');
    const labels = [...container.querySelectorAll('.table-mobile-label')].map((e) => e.textContent);
    expect(labels).toEqual(['A:', 'C:', 'Dd:']);
    expect(container.querySelector('.table-mobile-secondary')?.textContent).toContain('VD');
    fireEvent.click(container.querySelector('.table-mobile-card.clickable')!);
    expect(onRowClick).toHaveBeenCalledWith(row);
  });

  it('shows the empty message without rows', () => {
    render(<TableMobile columns={columns} data={[]} keyExtractor={(r) => r.id} />);
    expect(screen.getByText('Nenhum item encontrado')).toBeTruthy();
  });
});

describe('opening outside addresses', { timeout: 20000 }, () => {
  it('opens through the host only; a refused address shows the error toast and leaves the window alone', async () => {
    const toasts: string[] = [];
    const detach = attachToastReceiver((m) => toasts.push(m));
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const before = window.location.href;
    try {
      expect(await openExternalUrl('https://wa.me/5511987654321')).toBe(true);
      expect(hostDouble().opened).toContain('https://wa.me/5511987654321');
      for (const bad of ['javascript:alert(1)', 'https://a']) {
        expect(await openExternalUrl(bad)).toBe(false);
      }
      expect(await openExternalUrl('  ')).toBe(false);
      expect(toasts).toEqual([OPEN_EXTERNAL_TEXTS.failed, OPEN_EXTERNAL_TEXTS.failed]);
      expect(open).not.toHaveBeenCalled();
      expect(window.location.href).toBe(before);
      expect(hostDouble().opened).not.toContain('javascript:alert(1)');
    } finally {
      detach();
      open.mockRestore();
    }
  });

  it('the WhatsApp button opens the chat without reaching the surrounding row', async () => {
    const row = vi.fn();
    render(
      <div onClick={row}>
        <WhatsAppIcon telefone="0 (55) 99876-5432" mensagem="Oi" />
      </div>,
    );
    fireEvent.click(screen.getByLabelText('Enviar mensagem no WhatsApp'));
    await vi.waitFor(() => expect(hostDouble().opened).toContain('https://wa.me/5555998765432?text=Oi'));
    expect(row).not.toHaveBeenCalled();
  });

  it('no phone, no button', () => {
    const { container } = render(<WhatsAppIcon telefone="" />);
    expect(container.innerHTML).toBe('');
  });
});

describe('icons', { timeout: 20000 }, () => {
  it('every name draws, every alias points at a name, and an unknown name draws nothing', () => {
    for (const name of ICON_NAMES) {
      const { container, unmount } = render(<Icon name={name} />);
      expect(container.querySelector('svg')?.getAttribute('aria-hidden')).toBe('true');
      unmount();
    }
    expect(ICON_NAMES).toHaveLength(29);
    expect(Object.values(ICON_ALIASES).every((n) => (ICON_NAMES as readonly string[]).includes(n))).toBe(true);
    const { container } = render(<Icon name="rocket" />);
    expect(container.innerHTML).toBe('');
  });

  it('a titled icon is an image; the badge resolves emoji and unknown colours', () => {
    render(<Icon name="help" title="Ajuda" />);
    expect(screen.getByRole('img', { name: 'Ajuda' })).toBeTruthy();
    const { container } = render(<Icon3D icon="💰" color="pink" size="lg" />);
    const badge = container.querySelector('.icon-3d')!;
    expect(badge.className).toBe('icon-3d icon-3d-blue icon-3d-lg');
    expect(badge.querySelector('svg')?.getAttribute('width')).toBe('28');
  });

  it.each([
    ['a letter marker shows its letters', 'BX', 'BX', false],
    ['an emoji without an alias falls back to the dots', '🦄', '', true],
  ])('%s, not a drawing of another icon', (_label, icon, text, drawn) => {
    const { container } = render(<Icon3D icon={icon} />);
    expect(container.querySelector('.icon-3d-content')?.textContent).toBe(text);
    expect(container.querySelector('svg') !== null).toBe(drawn);
  });
});

describe('page frame pieces', { timeout: 20000 }, () => {
  it('a toolbar with slots and content is stacked', () => {
    const { container } = render(<PageToolbar left="L">x</PageToolbar>);
    expect(container.firstElementChild?.className).toBe('ks-page-toolbar ks-page-toolbar--sticky ks-page-toolbar--slots ks-page-toolbar--stacked');
  });

  it('an empty state lists the main action first, then the others by variant', () => {
    const { container } = render(
      <EmptyState action={{ label: 'Novo', onClick: () => {} }} actions={[{ label: 'Importar', onClick: () => {}, variant: 'secondary' }]} />,
    );
    expect(screen.getByRole('heading').textContent).toBe('Nenhum item encontrado');
    expect([...container.querySelectorAll('button')].map((b) => `${b.textContent}:${b.className}`)).toEqual([
      'Novo:empty-state-action btn btn-primary',
      'Importar:empty-state-action btn btn-secondary',
    ]);
  });
});
