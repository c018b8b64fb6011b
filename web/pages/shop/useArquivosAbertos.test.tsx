// @vitest-environment jsdom
// The files of a used-device dialog: only that device's files of that kind
// are read, an unreadable one stays listed without an address, and every
// address made is released when the dialog closes.
import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { Usado } from '../../shop/types';
import * as arquivos from '../../shop/usados-arquivos';
import { useArquivosAbertos } from './useArquivosAbertos';

afterEach(() => vi.restoreAllMocks());

const usado = { id: 'u1', titulo: 'iPhone 11', valorCompra: 1, status: 'em_estoque' } as Usado;
const row = (id: string, usadoId: string, kind: 'photo' | 'document', created_at: string) =>
  ({ id, usadoId, kind, bucket: '__local__', path: `f-${id}`, created_at }) as arquivos.UsadoArquivo;

it('reads the device’s documents in order, keeps an unreadable one without an address, and releases every address on closing', async () => {
  vi.spyOn(arquivos, 'listarArquivosUsados').mockReturnValue([
    row('b', 'u1', 'document', '2026-01-02'),
    row('a', 'u1', 'document', '2026-01-01'),
    row('c', 'u1', 'photo', '2026-01-01'),
    row('d', 'u2', 'document', '2026-01-01'),
  ]);
  const made: string[] = [];
  const released: string[] = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    made.push(`blob:${made.length + 1}`);
    return made[made.length - 1];
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((u) => void released.push(u));
  const ler = vi.fn(async (r: arquivos.UsadoArquivo) => (r.id === 'b' ? null : new Blob(['x'])));

  const { result, rerender } = renderHook(({ open }) => useArquivosAbertos(usado, open, 'document', ler), { initialProps: { open: true } });
  await waitFor(() => expect(result.current.itens).toHaveLength(2));
  expect(result.current.itens.map((i) => [i.row.id, i.url])).toEqual([
    ['a', 'blob:1'],
    ['b', null],
  ]);
  expect(ler).toHaveBeenCalledTimes(2);

  rerender({ open: false });
  expect(released).toEqual(['blob:1']);
  expect(result.current.itens).toEqual([]);
});
