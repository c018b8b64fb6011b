import { afterEach, describe, expect, it, vi } from 'vitest';
import { logger } from '../../diagnostics';
import { FOTO_MAX_BYTES, FOTO_TEXTS, prepararFotoProduto, tamanhoFoto, tipoDataUrl, type FotoAmbiente } from './produto-foto';

describe('the photo size', () => {
  it.each<[number, number, number, number]>([
    [4000, 3000, 720, 540],
    [3000, 4000, 540, 720],
    [300, 200, 300, 200],
    [720, 720, 720, 720],
    [1441, 10, 720, 5],
    [100000, 1, 720, 1],
  ])('%s × %s is stored as %s × %s', (w, h, width, height) => {
    expect(tamanhoFoto(w, h)).toEqual({ width, height });
  });
});

interface FakeOptions {
  width?: number;
  height?: number;
  exported?: string;
  noContext?: boolean;
  readFails?: boolean;
  loadFails?: boolean;
}

function fakeAmbiente(o: FakeOptions = {}) {
  const drawn: Array<[number, number]> = [];
  const exports: Array<[string, number]> = [];
  const ambiente: FotoAmbiente = {
    lerDataUrl: async () => {
      if (o.readFails) throw new Error('read');
      return 'data:image/png;base64,ORIGINAL';
    },
    carregarImagem: async () => {
      if (o.loadFails) throw new Error('decode');
      return { width: o.width ?? 4000, height: o.height ?? 3000, fonte: {} as CanvasImageSource };
    },
    criarTela: () => ({
      desenhar: (_f, w, h) => {
        if (o.noContext) return false;
        drawn.push([w, h]);
        return true;
      },
      exportar: (tipo, q) => {
        exports.push([tipo, q]);
        return o.exported ?? 'data:image/jpeg;base64,JPEG';
      },
    }),
  };
  return { ambiente, drawn, exports };
}

const file = (type: string, size = 1000) => ({ type, size }) as Blob;

describe('the photo step', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws a 4000 × 3000 photo at 720 × 540 and asks for JPEG of quality 0.84', async () => {
    const fake = fakeAmbiente();
    expect(await prepararFotoProduto(file('image/png'), fake.ambiente)).toEqual({ ok: true, dataUrl: 'data:image/jpeg;base64,JPEG' });
    expect(fake.drawn).toEqual([[720, 540]]);
    expect(fake.exports).toEqual([['image/jpeg', 0.84]]);
  });

  it.each<[string, Blob, FakeOptions, string]>([
    ['a file that is not an image', file('application/pdf'), {}, FOTO_TEXTS.tipo],
    ['a file without a type', file(''), {}, FOTO_TEXTS.tipo],
    ['an image one byte above 8 MiB', file('image/jpeg', FOTO_MAX_BYTES + 1), {}, FOTO_TEXTS.tamanho],
    ['a file that cannot be read', file('image/jpeg'), { readFails: true }, FOTO_TEXTS.leitura],
    ['an image that does not decode', file('image/jpeg'), { loadFails: true }, FOTO_TEXTS.imagem],
    ['an image of no size', file('image/jpeg'), { width: 0 }, FOTO_TEXTS.imagem],
    ['a canvas without a drawing context', file('image/jpeg'), { noContext: true }, FOTO_TEXTS.contexto],
    ['an export that is no image ("data:," of a failed canvas)', file('image/jpeg'), { exported: 'data:,' }, FOTO_TEXTS.contexto],
  ])('refuses %s', async (_label, blob, options, erro) => {
    expect(await prepararFotoProduto(blob, fakeAmbiente(options).ambiente)).toEqual({ ok: false, erro });
  });

  it('accepts an image of exactly 8 MiB', async () => {
    expect((await prepararFotoProduto(file('image/webp', FOTO_MAX_BYTES), fakeAmbiente().ambiente)).ok).toBe(true);
  });

  it('keeps a PNG that the canvas answered for the JPEG request, and logs that the type differs', async () => {
    // This web view's canvas may encode PNG whatever type is asked: the answer's own type decides.
    const warn = vi.spyOn(logger, 'warn');
    const png = 'data:image/png;base64,PNGDATA';
    expect(await prepararFotoProduto(file('image/jpeg'), fakeAmbiente({ exported: png }).ambiente)).toEqual({ ok: true, dataUrl: png });
    expect(warn).toHaveBeenCalledWith(FOTO_TEXTS.naoJpeg('image/png'));
  });

  it('logs nothing for a real JPEG answer', async () => {
    const warn = vi.spyOn(logger, 'warn');
    await prepararFotoProduto(file('image/png'), fakeAmbiente().ambiente);
    expect(warn).not.toHaveBeenCalled();
  });

  it.each<[string, string]>([
    ['data:image/jpeg;base64,AA', 'image/jpeg'],
    ['data:image/PNG;base64,AA', 'image/png'],
    ['data:,', ''],
    ['blob:xyz', ''],
  ])('reads the type of %s as %j', (url, tipo) => {
    expect(tipoDataUrl(url)).toBe(tipo);
  });
});
