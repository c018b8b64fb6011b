// The share button of documents and contacts: with a document it saves an
// 80 mm PDF where the user chooses and shows it in its folder; without one it
// opens a WhatsApp chat for the contact's number.
import { memo } from 'react';
import { openExternalUrl } from '../ui/openExternalUrl';
import { showToast } from '../ui/toast';
import { useSubmitOnce } from '../ui/useSubmitOnce';
import { whatsAppChatUrl } from '../ui/whatsapp';
import { revealPdfInFolder } from './printer-bridge';
import { PDF_TEXTS, exportDocumentPdf80mm, normalizeWhatsAppPhone, pdfFailureText } from './pdf-80mm';
import type { PdfSource } from './pdf-80mm';

interface WhatsAppButtonProps {
  telefone: string;
  mensagem?: string;
  className?: string;
  pdfSource?: PdfSource;
}

function WhatsAppButtonInner({ telefone, mensagem, className = '', pdfSource }: WhatsAppButtonProps) {
  const { busy, run } = useSubmitOnce();
  const phone = normalizeWhatsAppPhone(telefone);
  if (!phone && !pdfSource) return null;
  const classes = ['whatsapp-button', pdfSource ? 'pdf-download-button' : '', className].filter(Boolean).join(' ');

  if (!pdfSource) {
    return (
      <button
        type="button"
        className={classes}
        aria-label="Enviar mensagem no WhatsApp"
        title="Enviar mensagem no WhatsApp"
        onClick={() => void openExternalUrl(whatsAppChatUrl(phone!, mensagem || undefined))}
      >
        <span className="whatsapp-icon">💬</span>
        <span className="whatsapp-text">WhatsApp</span>
      </button>
    );
  }

  const onSave = () =>
    run(async () => {
      try {
        const path = await exportDocumentPdf80mm(pdfSource);
        if (!path) {
          showToast(PDF_TEXTS.cancelled, 'info');
          return;
        }
        await revealPdfInFolder(path);
        showToast(PDF_TEXTS.saved, 'success');
      } catch (err) {
        console.error('[PDF] Falha ao gerar comprovante 80mm:', err);
        showToast(pdfFailureText(err), 'error');
      }
    });

  return (
    <button
      type="button"
      className={classes}
      disabled={busy}
      aria-label="Salvar comprovante em PDF 80mm"
      title="Escolher onde salvar o PDF 80mm"
      onClick={() => void onSave()}
    >
      <span className="pdf-download-icon">⬇️</span>
      <span className="whatsapp-text">{busy ? 'Gerando PDF...' : 'Salvar PDF'}</span>
    </button>
  );
}

export const WhatsAppButton = memo(WhatsAppButtonInner);
