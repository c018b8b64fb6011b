import { describe, expect, it } from 'vitest';
import { ESTORNO_TEXTS } from './estornos';
import { descricaoVisivel, rotuloFormaPagamento } from './exibicao';
import { LANCAMENTO_TEXTS } from './lancamentos';

const OS_ID = '3f2a9c1e-7b4d-4e8f-9a10-5c6d7e8f9a0b';

describe('a movement description on screen', () => {
  it.each([
    [
      'a service order names no internal reference',
      LANCAMENTO_TEXTS.descOrdem('OS-0001', 'Marina', 'Celular', 'Tela', 1, '', OS_ID),
      'OS OS-0001 - Marina · Celular - Tela',
    ],
    [
      'a correction keeps its number and reason, not its reference',
      LANCAMENTO_TEXTS.descOrdem('OS-0002', 'Ana', 'Notebook', 'Bateria', 2, 'peça trocada', OS_ID),
      'OS OS-0002 - Ana · Notebook - Bateria · 🔁 Correção #2 - peça trocada',
    ],
    [
      'a service order fee keeps its correction, not its reference',
      LANCAMENTO_TEXTS.descTaxaOrdem('OS-0003', 2, OS_ID),
      'Taxa cartão - OS OS-0003 (Correção #2)',
    ],
    ['a mirror reversal hides the movement it names', `Estorno: venda cancelada ${ESTORNO_TEXTS.refMov('mov-123')}`, 'Estorno: venda cancelada'],
    ['a fallback reversal hides its marker', `Estorno de venda (${ESTORNO_TEXTS.refFallback('venda', 'v-9')})`, 'Estorno de venda'],
    [
      'a used-device sale keeps its IMEI and profit',
      LANCAMENTO_TEXTS.descVendaUsado('iPhone 11', '356789012345678', 400),
      'Venda Usado - iPhone 11 (IMEI: 356789012345678) (Lucro: R$ 400,00)',
    ],
    ['a hand entry is shown as typed', 'Reforço de caixa', 'Reforço de caixa'],
    ['a description of references only shows nothing', `(${LANCAMENTO_TEXTS.refOsRev(OS_ID, 1)})`, ''],
    ['a missing description shows nothing', undefined, ''],
  ])('%s', (_name, stored, shown) => {
    expect(descricaoVisivel(stored)).toBe(shown);
  });
});

describe('a payment method on screen', () => {
  it.each([
    ['dinheiro', 'Dinheiro'],
    ['credito', 'Crédito'],
    ['debito', 'Débito'],
    ['pix', 'PIX'],
    ['CARTAO', 'Cartão'],
    ['vale', 'vale'],
    [undefined, ''],
  ])('%s reads %s', (stored, shown) => {
    expect(rotuloFormaPagamento(stored)).toBe(shown);
  });
});
