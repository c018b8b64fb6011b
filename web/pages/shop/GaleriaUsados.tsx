// The photo gallery of a used device: thumbnails read when the dialog opens,
// a full view with arrows and keys; every in-memory address is released when
// the dialog closes or reloads.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { logger } from '../../diagnostics';
import { bucketLabel, readUsadoFile, salvarArquivoUsadoComo, type UsadoArquivo } from '../../shop/usados-arquivos';
import type { Usado } from '../../shop/types';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui/toast';
import { useArquivosAbertos, type ArquivoAberto } from './useArquivosAbertos';

interface Foto extends ArquivoAberto {
  url: string;
}

const lerFoto = (row: UsadoArquivo) => readUsadoFile(row.path, row.mimeType);

interface GaleriaUsadosProps {
  usado: Usado | null;
  isOpen: boolean;
  onClose: () => void;
}

export function GaleriaUsados({ usado, isOpen, onClose }: GaleriaUsadosProps) {
  const [atual, setAtual] = useState<number | null>(null);

  const { itens, loading } = useArquivosAbertos(usado, isOpen, 'photo', lerFoto);
  const fotos = useMemo(() => itens.filter((f): f is Foto => f.url !== null), [itens]);
  useEffect(() => {
    if (isOpen) setAtual(null);
  }, [isOpen, usado]);

  const passo = useCallback(
    (delta: number) => setAtual((i) => (i === null || fotos.length === 0 ? i : (i + delta + fotos.length) % fotos.length)),
    [fotos.length],
  );

  useEffect(() => {
    if (atual === null) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        setAtual(null);
      } else if (e.key === 'ArrowLeft') passo(-1);
      else if (e.key === 'ArrowRight') passo(1);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [atual, passo]);

  const baixar = async (row: UsadoArquivo) => {
    try {
      await salvarArquivoUsadoComo(row.bucket, row.path, row.originalName, row.mimeType);
    } catch (err) {
      logger.warn('[GaleriaUsados] Erro ao baixar foto:', row.id, err);
      showToast('Não foi possível salvar a foto.', 'error');
    }
  };

  const foto = atual === null ? null : fotos[atual];
  return (
    <Modal isOpen={isOpen} onClose={onClose} title={`📸 Fotos - ${usado?.titulo ?? ''}`} size="lg">
      <div className="galeria-usados">
        {loading ? (
          <div className="galeria-loading">⏳ Carregando fotos...</div>
        ) : fotos.length === 0 ? (
          <div className="galeria-empty">📷 Nenhuma foto disponível</div>
        ) : (
          <>
            <div className="galeria-grid">
              {fotos.map((f, i) => (
                <button type="button" key={f.row.id} className="galeria-item" onClick={() => setAtual(i)}>
                  <img className="galeria-thumbnail" src={f.url} alt={f.row.originalName || `Foto ${i + 1}`} />
                  <span className="galeria-overlay">🔍 Ver</span>
                </button>
              ))}
            </div>
            <div className="galeria-footer">💡 Clique em uma foto para ampliar</div>
          </>
        )}
        {foto ? (
          <div className="galeria-fullscreen" onClick={() => setAtual(null)}>
            <div className="galeria-fullscreen-header" onClick={(e) => e.stopPropagation()}>
              <div className="galeria-header-main">
                <span className="galeria-contador">{`${atual! + 1} / ${fotos.length}`}</span>
                <span className="galeria-storage-badge is-local">{bucketLabel(foto.row.bucket)}</span>
              </div>
              <div className="galeria-header-actions">
                <button type="button" className="galeria-action-btn" onClick={() => void baixar(foto.row)}>
                  Baixar
                </button>
                <button type="button" className="galeria-close-btn" onClick={() => setAtual(null)}>
                  ✕
                </button>
              </div>
            </div>
            <div className="galeria-fullscreen-content">
              {fotos.length > 1 ? (
                <button
                  type="button"
                  className="galeria-nav-btn galeria-nav-prev"
                  aria-label="Foto anterior"
                  onClick={(e) => {
                    e.stopPropagation();
                    passo(-1);
                  }}
                >
                  ‹
                </button>
              ) : null}
              <img
                className="galeria-fullscreen-img"
                src={foto.url}
                alt={foto.row.originalName || 'Foto ampliada'}
                onClick={(e) => e.stopPropagation()}
              />
              {fotos.length > 1 ? (
                <button
                  type="button"
                  className="galeria-nav-btn galeria-nav-next"
                  aria-label="Próxima foto"
                  onClick={(e) => {
                    e.stopPropagation();
                    passo(1);
                  }}
                >
                  ›
                </button>
              ) : null}
            </div>
            <div className="galeria-fullscreen-footer">
              <span>{foto.row.originalName || 'Sem nome'}</span>
              <span className="galeria-hint">← → Para navegar | ESC para fechar</span>
            </div>
          </div>
        ) : null}
      </div>
    </Modal>
  );
}
