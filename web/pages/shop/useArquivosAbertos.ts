// The files of one kind (photos or documents) of a used device, each read
// into an in-memory address while its dialog is open. A file that cannot be
// read keeps a null address: the document list still names it, the gallery
// leaves it out. Every address is released when the dialog closes or turns
// to another device. `ler` should be a module function: a new one reads
// every file again.
import { useEffect, useState } from 'react';
import { logger } from '../../diagnostics';
import type { Usado } from '../../shop/types';
import { arquivosDoUsado, listarArquivosUsados, type UsadoArquivo } from '../../shop/usados-arquivos';

export interface ArquivoAberto {
  row: UsadoArquivo;
  url: string | null;
}

export function useArquivosAbertos(
  usado: Usado | null,
  isOpen: boolean,
  kind: 'photo' | 'document',
  ler: (row: UsadoArquivo) => Promise<Blob | null>,
) {
  const [itens, setItens] = useState<ArquivoAberto[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!isOpen || !usado) return undefined;
    let cancelled = false;
    const made: string[] = [];
    setLoading(true);
    void (async () => {
      const out: ArquivoAberto[] = [];
      try {
        for (const row of arquivosDoUsado(listarArquivosUsados(), usado.id, kind)) {
          try {
            const blob = await ler(row);
            if (!blob) throw new Error('null');
            const url = URL.createObjectURL(blob);
            made.push(url);
            out.push({ row, url });
          } catch (err) {
            logger.warn('[Usados] Falha ao ler arquivo:', kind, row.id, err);
            out.push({ row, url: null });
          }
        }
      } catch (err) {
        logger.error('[Usados] Erro ao listar arquivos:', kind, err);
      }
      if (!cancelled) {
        setItens(out);
        setLoading(false);
      }
    })();
    return () => {
      cancelled = true;
      for (const url of made) URL.revokeObjectURL(url);
      setItens([]);
    };
  }, [isOpen, usado, kind, ler]);

  return { itens, loading };
}
