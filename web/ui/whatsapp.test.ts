import { describe, expect, it } from 'vitest';
import { whatsAppChatUrl, whatsAppDigits } from './whatsapp';

describe('WhatsApp numbers', () => {
  it.each([
    ['(11) 98765-4321', '5511987654321'],
    ['011 98765-4321', '5511987654321'],
    ['(55) 99876-5432', '5555998765432'],
    ['(55) 3222-1234', '555532221234'],
    ['55 11 98765-4321', '5511987654321'],
    ['55 11 3222-1234', '551132221234'],
    ['+1 415 555 0100', '5514155550100'],
    ['98765-4321', '55987654321'],
    ['', ''],
  ])('%j chats with %j', (phone, digits) => {
    expect(whatsAppDigits(phone)).toBe(digits);
  });

  it('the message is one encoded query value after the base address', () => {
    expect(whatsAppChatUrl('11 98765-4321', 'Olá & até já?', 'https://wa.me/')).toBe(
      'https://wa.me/5511987654321?text=Ol%C3%A1%20%26%20at%C3%A9%20j%C3%A1%3F',
    );
    expect(whatsAppChatUrl('11 98765-4321')).toBe('https://wa.me/5511987654321');
  });
});
