// WhatsApp click-to-chat addresses for Brazilian phone numbers. The one
// normalisation of a phone for a chat: the printing's WhatsApp button reuses it.
//
// Easy to get wrong: 55 is also a Brazilian area code (Rio Grande do Sul), so
// a local number of 10 or 11 digits starting with 55 still needs the country
// code; only longer numbers already starting with 55 carry it.
import { WHATSAPP_CHAT_BASE_URL } from './buildSettings';
import { onlyDigits } from './masks';

export function whatsAppDigits(phone: string): string {
  const digits = onlyDigits(phone).replace(/^0/, '');
  if (!digits) return '';
  if (digits.length === 10 || digits.length === 11) return `55${digits}`;
  return digits.startsWith('55') ? digits : `55${digits}`;
}

export function whatsAppChatUrl(phone: string, message?: string, base: string = WHATSAPP_CHAT_BASE_URL): string {
  const digits = whatsAppDigits(phone);
  const text = message ? `?text=${encodeURIComponent(message)}` : '';
  return `${base.replace(/\/+$/, '')}/${digits}${text}`;
}
