// The product photo: one image file, checked, read, scaled so that neither
// side exceeds 720 pixels, and exported as a JPEG data URL of quality 0.84.
// The browser parts come through `FotoAmbiente`, so the steps run in tests.
//
// Easy to get wrong: a canvas may answer a JPEG request with a PNG (the
// type is only a hint, and this web view has done so), so the answer's own
// type is what counts. A PNG fallback is kept as the photo, since it shows
// the same picture, and the log says so; an answer that is no image at all
// is refused.
import { logger } from '../../diagnostics';

export const FOTO_TEXTS = {
  tipo: 'Selecione uma imagem válida.',
  tamanho: 'A foto deve ter no máximo 8MB.',
  leitura: 'Falha ao ler imagem',
  imagem: 'Imagem inválida',
  contexto: 'Não foi possível preparar a foto.',
  adicionada: 'Foto do produto adicionada.',
  erro: 'Erro ao carregar foto do produto.',
  naoJpeg: (tipo: string) => `[ProdutosPage] A exportação JPEG da foto voltou como ${tipo}; a foto fica nesse formato.`,
} as const;

export const FOTO_MAX_BYTES = 8 * 1024 * 1024;
const FOTO_MAX_LADO = 720;
const FOTO_QUALIDADE = 0.84;
const FOTO_TIPO = 'image/jpeg';

interface TamanhoFoto {
  width: number;
  height: number;
}

/** min(720 / w, 720 / h, 1): small images keep their size; each side rounded, at least 1. */
export function tamanhoFoto(width: number, height: number): TamanhoFoto {
  const escala = Math.min(FOTO_MAX_LADO / width, FOTO_MAX_LADO / height, 1);
  return {
    width: Math.max(1, Math.round(width * escala)),
    height: Math.max(1, Math.round(height * escala)),
  };
}

interface ImagemCarregada {
  width: number;
  height: number;
  fonte: CanvasImageSource;
}

interface TelaFoto {
  desenhar(fonte: CanvasImageSource, width: number, height: number): boolean;
  exportar(tipo: string, qualidade: number): string;
}

export interface FotoAmbiente {
  lerDataUrl(arquivo: Blob): Promise<string>;
  carregarImagem(dataUrl: string): Promise<ImagemCarregada>;
  criarTela(width: number, height: number): TelaFoto;
}

type ResultadoFoto = { ok: true; dataUrl: string } | { ok: false; erro: string };

/** The data URL's media type ("image/png" of "data:image/png;base64,…"), or "". */
export function tipoDataUrl(dataUrl: string): string {
  const m = /^data:([^;,]*)[;,]/.exec(dataUrl);
  return m ? m[1].toLowerCase() : '';
}

class FotoErro extends Error {}

export async function prepararFotoProduto(arquivo: Blob, ambiente: FotoAmbiente = ambienteNavegador()): Promise<ResultadoFoto> {
  if (!String(arquivo.type ?? '').startsWith('image/')) return { ok: false, erro: FOTO_TEXTS.tipo };
  if (arquivo.size > FOTO_MAX_BYTES) return { ok: false, erro: FOTO_TEXTS.tamanho };
  try {
    const lida = await ambiente.lerDataUrl(arquivo).catch(() => {
      throw new FotoErro(FOTO_TEXTS.leitura);
    });
    const imagem = await ambiente.carregarImagem(lida).catch(() => {
      throw new FotoErro(FOTO_TEXTS.imagem);
    });
    if (!(imagem.width > 0) || !(imagem.height > 0)) return { ok: false, erro: FOTO_TEXTS.imagem };
    const { width, height } = tamanhoFoto(imagem.width, imagem.height);
    const tela = ambiente.criarTela(width, height);
    if (!tela.desenhar(imagem.fonte, width, height)) return { ok: false, erro: FOTO_TEXTS.contexto };
    const dataUrl = tela.exportar(FOTO_TIPO, FOTO_QUALIDADE);
    const tipo = tipoDataUrl(dataUrl);
    if (!tipo.startsWith('image/')) return { ok: false, erro: FOTO_TEXTS.contexto };
    if (tipo !== FOTO_TIPO) logger.warn(FOTO_TEXTS.naoJpeg(tipo));
    return { ok: true, dataUrl };
  } catch (err) {
    return { ok: false, erro: err instanceof FotoErro ? err.message : FOTO_TEXTS.erro };
  }
}

function ambienteNavegador(): FotoAmbiente {
  return {
    lerDataUrl: (arquivo) =>
      new Promise((resolve, reject) => {
        const leitor = new FileReader();
        leitor.onload = () => (typeof leitor.result === 'string' ? resolve(leitor.result) : reject(new Error('sem resultado')));
        leitor.onerror = () => reject(leitor.error ?? new Error('falha'));
        leitor.readAsDataURL(arquivo);
      }),
    carregarImagem: (dataUrl) =>
      new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight, fonte: img });
        img.onerror = () => reject(new Error('imagem'));
        img.src = dataUrl;
      }),
    criarTela: (width, height) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      return {
        desenhar: (fonte, w, h) => {
          const ctx = canvas.getContext('2d');
          if (!ctx) return false;
          ctx.drawImage(fonte, 0, 0, w, h);
          return true;
        },
        exportar: (tipo, qualidade) => canvas.toDataURL(tipo, qualidade),
      };
    },
  };
}
