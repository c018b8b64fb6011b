// How a movement reads on screen. The stored description keeps its internal
// references ("(Ref:osrev:<id>:<rev>)", "(Ref:mov:<id>)",
// "(Ref:fallback:<categoria>:<id>)"): reversals and the reconciliation find
// their rows by them, so they are taken out only where people read the text.
// Payment methods are stored by value ("credito") and shown by label.
import type { FormaPagamentoMovimentacao } from './types';

const REFERENCIA = /\(?\s*Ref:[a-z]+:[^\s)]*\s*\)?/gi;

// The description without its references, its lines joined on one line.
export function descricaoVisivel(descricao: unknown): string {
  if (typeof descricao !== 'string') return '';
  return descricao
    .split(/\r?\n/)
    .map((linha) => linha.replace(REFERENCIA, ' ').replace(/\s+/g, ' ').trim())
    .filter(Boolean)
    .join(' · ');
}

export const FORMA_PAGAMENTO_LABELS: Readonly<Record<FormaPagamentoMovimentacao, string>> = {
  dinheiro: 'Dinheiro',
  pix: 'PIX',
  debito: 'Débito',
  credito: 'Crédito',
  cartao: 'Cartão',
  boleto: 'Boleto',
  outro: 'Outro',
};

// The method's label; a value this version does not know is shown as stored.
export function rotuloFormaPagamento(forma: unknown): string {
  if (typeof forma !== 'string' || !forma.trim()) return '';
  return (FORMA_PAGAMENTO_LABELS as Record<string, string>)[forma.trim().toLowerCase()] ?? forma.trim();
}
