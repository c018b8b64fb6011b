// The document list of a used device: each file read when the dialog opens,
// a preview (picture, PDF frame or the "open" hint), open and save-as. The
// in-memory addresses are released when the dialog closes or reloads.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { logger } from '../../diagnostics';
import { abrirArquivoUsado, bucketLabel, lerArquivoUsado, salvarArquivoUsadoComo, type UsadoArquivo } from '../../shop/usados-arquivos';
import type { Usado } from '../../shop/types';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui/toast';
import { mb } from './compra-usados-model';
import { useArquivosAbertos, type ArquivoAberto } from './useArquivosAbertos';

const DOCUMENTOS_USADOS_TEXTS = {
  abrirFalhou: 'Não foi possível abrir o documento.',
  salvo: 'Documento salvo.',
  salvarFalhou: 'Não foi possível salvar o documento.',
  badgeTitle: 'Documento salvo apenas localmente/offline e incluído no backup.',
} as const;

type Doc = ArquivoAberto;
const lerDocumento = (row: UsadoArquivo) => lerArquivoUsado(row.bucket, row.path, row.mimeType);

// A PDF goes into the frame only where the web view shows PDFs itself; a
// view without a viewer would hand the frame's file to a download instead.
function canShowPdf(): boolean {
  try {
    return typeof navigator !== 'undefined' && (navigator as Navigator & { pdfViewerEnabled?: boolean }).pdfViewerEnabled === true;
  } catch {
    return false;
  }
}

const icone = (mime?: string) => (mime === 'application/pdf' ? '📄' : mime?.startsWith('image/') ? '🖼️' : '📎');

interface DocumentosUsadosModalProps {
  usado: Usado | null;
  isOpen: boolean;
  onClose: () => void;
}

async function abrirDocumento(row: UsadoArquivo): Promise<void> {
  try {
    await abrirArquivoUsado(row.bucket, row.path, row.originalName, row.mimeType);
  } catch (err) {
    logger.error('[DocumentosUsadosModal] Erro ao abrir documento', row.id, err);
    showToast(DOCUMENTOS_USADOS_TEXTS.abrirFalhou, 'error');
  }
}

async function salvarDocumento(row: UsadoArquivo): Promise<void> {
  try {
    if (await salvarArquivoUsadoComo(row.bucket, row.path, row.originalName, row.mimeType)) showToast(DOCUMENTOS_USADOS_TEXTS.salvo, 'success');
  } catch (err) {
    logger.error('[DocumentosUsadosModal] Erro ao baixar documento', row.id, err);
    showToast(DOCUMENTOS_USADOS_TEXTS.salvarFalhou, 'error');
  }
}

export function DocumentosUsadosModal({ usado, isOpen, onClose }: DocumentosUsadosModalProps) {
  const [ativo, setAtivo] = useState<Doc | null>(null);

  const { itens: docs, loading } = useArquivosAbertos(usado, isOpen, 'document', lerDocumento);
  useEffect(() => {
    if (isOpen) setAtivo(null);
  }, [isOpen, usado]);

  const onKey = (e: KeyboardEvent, d: Doc) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      setAtivo(d);
    }
  };

  const badge = (row: UsadoArquivo, cls: string) => (
    <span className={`${cls} is-local`} title={DOCUMENTOS_USADOS_TEXTS.badgeTitle}>
      {bucketLabel(row.bucket)}
    </span>
  );

  const preview = (d: Doc) => {
    const mime = d.row.mimeType ?? '';
    if (d.url && mime.startsWith('image/')) return <img className="docs-preview-img" src={d.url} alt={d.row.originalName || 'Documento'} />;
    if (d.url && mime === 'application/pdf' && canShowPdf()) return <iframe className="docs-preview-iframe" title="PDF" src={d.url} />;
    return (
      <p className="docs-preview-unknown">
        Não foi possível pré-visualizar este tipo de arquivo. Clique em <strong>Abrir</strong>.
      </p>
    );
  };

  return (
    <Modal isOpen={isOpen} onClose={onClose} title={`📄 Documentos - ${usado?.titulo ?? ''}`} size="lg">
      <div className="docs-usados">
        {loading ? (
          <div className="docs-loading">⏳ Carregando documentos...</div>
        ) : docs.length === 0 ? (
          <div className="docs-empty">📄 Nenhum documento disponível</div>
        ) : (
          <>
            <div className="docs-grid">
              {docs.map((d) => (
                <div
                  key={d.row.id}
                  role="button"
                  tabIndex={0}
                  className={`docs-item${ativo?.row.id === d.row.id ? ' docs-item-active' : ''}`}
                  onKeyDown={(e) => onKey(e, d)}
                >
                  <span className="docs-icon">{icone(d.row.mimeType)}</span>
                  <div className="docs-meta">
                    <span className="docs-name">{d.row.originalName || 'Sem nome'}</span>
                    <span className="docs-sub">
                      {typeof d.row.sizeBytes === 'number' ? mb(d.row.sizeBytes) : ''}
                      {d.row.mimeType ? ` • ${d.row.mimeType}` : ''}
                    </span>
                    {badge(d.row, 'docs-storage-badge')}
                  </div>
                  <div className="docs-item-actions">
                    <button type="button" className="docs-btn docs-btn-compact" onClick={() => setAtivo(d)}>
                      Visualizar
                    </button>
                    <button type="button" className="docs-btn docs-btn-compact" onClick={() => void abrirDocumento(d.row)}>
                      Abrir
                    </button>
                    <button type="button" className="docs-btn docs-btn-compact" onClick={() => void salvarDocumento(d.row)}>
                      Salvar como
                    </button>
                  </div>
                </div>
              ))}
            </div>
            <div className="docs-footer">Selecione um arquivo para visualizar ou use Salvar como para escolher uma pasta.</div>
          </>
        )}
        {ativo ? (
          <div className="docs-preview-backdrop" onClick={() => setAtivo(null)}>
            <div className="docs-preview-card" onClick={(e) => e.stopPropagation()}>
              <div className="docs-preview-header">
                <div className="docs-preview-title-wrap">
                  <span className="docs-preview-title">{ativo.row.originalName || 'Documento'}</span>
                  {badge(ativo.row, 'docs-storage-badge')}
                </div>
                <div className="docs-preview-actions">
                  <button type="button" className="docs-btn" onClick={() => void salvarDocumento(ativo.row)}>
                    Salvar como
                  </button>
                  <button type="button" className="docs-btn" onClick={() => void abrirDocumento(ativo.row)}>
                    Abrir
                  </button>
                  <button type="button" className="docs-btn-close" onClick={() => setAtivo(null)}>
                    ✕
                  </button>
                </div>
              </div>
              <div className="docs-preview-body">{preview(ativo)}</div>
            </div>
          </div>
        ) : null}
      </div>
    </Modal>
  );
}
