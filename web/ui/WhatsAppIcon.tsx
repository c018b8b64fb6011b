import type { MouseEvent } from 'react';
import { openExternalUrl } from './openExternalUrl';
import { whatsAppChatUrl, whatsAppDigits } from './whatsapp';

const WHATSAPP_ICON_LABEL = 'Enviar mensagem no WhatsApp';

interface WhatsAppIconProps {
  telefone?: string | null;
  mensagem?: string;
  className?: string;
}

export function WhatsAppIcon({ telefone, mensagem, className }: WhatsAppIconProps) {
  if (!telefone || !whatsAppDigits(telefone)) return null;
  const onClick = (e: MouseEvent<HTMLButtonElement>) => {
    // Inside a clickable row the press must not open the row too.
    e.preventDefault();
    e.stopPropagation();
    void openExternalUrl(whatsAppChatUrl(telefone, mensagem));
  };
  return (
    <button
      type="button"
      className={['whatsapp-icon-btn', className].filter(Boolean).join(' ')}
      aria-label={WHATSAPP_ICON_LABEL}
      title={WHATSAPP_ICON_LABEL}
      onClick={onClick}
    >
      💬
    </button>
  );
}
