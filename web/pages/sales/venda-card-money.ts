// The money block of a sale card: gross, discount, card fee, instalments,
// interest and net of a stored sale, as the card shows them.
//
// Easy to get wrong: the block reads stored sales of every age: older field
// names, amounts stored as text, a `total` below the lines' sum meaning a
// discount that was never stored.
import { getActiveStoreId } from '../../data';
import { calcularTaxaDetalhada } from '../../ledger/taxas';
import type { Venda } from '../../sales/types';
import { formatMoney } from '../../format';

// Numbers as they are; text such as "2.500,75" or "R$ 10,5" read in the
// Brazilian way; anything else 0.
export function parseMoney(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string') return 0;
  let s = value.replace(/[^\d,.-]/g, '');
  const comma = s.includes(',');
  if (comma && s.includes('.')) s = s.replace(/\./g, '').replace(',', '.');
  else if (comma) s = s.replace(',', '.');
  const n = Number.parseFloat(s);
  return Number.isFinite(n) ? n : 0;
}

const presente = (v: unknown): boolean => v !== undefined && v !== null && v !== '';

function primeiro(rec: Record<string, unknown>, keys: string[]): unknown {
  for (const k of keys) if (presente(rec[k])) return rec[k];
  return undefined;
}

function brutoDaVenda(venda: Record<string, unknown>): number {
  let soma = 0;
  const itens = Array.isArray(venda.itens) ? (venda.itens as Array<Record<string, unknown>>) : [];
  for (const item of itens) {
    if (!item || typeof item !== 'object') continue;
    const sub = primeiro(item, ['subtotal', 'subTotal']);
    if (sub !== undefined) soma += parseMoney(sub);
    else soma += parseMoney(primeiro(item, ['quantidade', 'qtd'])) * parseMoney(primeiro(item, ['precoUnitario', 'preco_unitario', 'preco']));
  }
  if (soma !== 0) return soma;
  for (const k of ['total_bruto', 'totalBruto', 'total', 'valor']) {
    const v = parseMoney(venda[k]);
    if (v !== 0) return v;
  }
  return 0;
}

interface LinhaBloco {
  label: string;
  valor: string;
  kind: 'bruto' | 'desconto' | 'taxa' | 'parcelas' | 'juros' | 'liquido' | 'total';
}

const CARTOES = ['debito', 'credito', 'cartao'];

export function blocoFinanceiroVenda(venda: Venda | Record<string, unknown>, storeId: string | null = getActiveStoreId()): LinhaBloco[] {
  const v = venda as Record<string, unknown>;
  const bruto = brutoDaVenda(v);

  let desconto = parseMoney(primeiro(v, ['desconto', 'desconto_valor', 'descontoValor']));
  const tipo = String(primeiro(v, ['descontoTipo', 'desconto_tipo']) ?? 'valor');
  if (tipo.toLowerCase().includes('perc')) desconto = (bruto * desconto) / 100;
  desconto = Math.max(0, desconto);
  const total = parseMoney(v.total);
  if (total > 0 && total < bruto && desconto === 0) desconto = bruto - total;

  const forma = String(v.formaPagamento ?? '').toLowerCase();
  const cartao = CARTOES.includes(forma);
  const formaTaxa = forma === 'cartao' ? 'credito' : forma;
  const credito = formaTaxa === 'credito';
  const parcelas = Math.max(1, Math.trunc(parseMoney(v.parcelas)) || 1);
  const detalhe = cartao && storeId ? calcularTaxaDetalhada(bruto, formaTaxa, parcelas, storeId) : null;

  const taxaGuardada = parseMoney(primeiro(v, ['taxa_cartao_valor', 'taxaCartaoValor']));
  const taxa = taxaGuardada > 0 ? taxaGuardada : (detalhe?.taxa_total ?? 0);
  const juros = detalhe?.juros_parcelamento ?? 0;
  const taxaLinha = juros > 0 ? taxa - juros : taxa;

  const liquidoGuardado = parseMoney(primeiro(v, ['total_liquido', 'totalLiquido']));
  const liquido = liquidoGuardado > 0 ? liquidoGuardado : Math.max(0, bruto - desconto - taxaLinha - juros);

  const temDesconto = desconto > 0.0001;
  const temTaxa = cartao && taxa > 0;
  const rows: LinhaBloco[] = [];
  if (temDesconto || temTaxa) rows.push({ label: 'Total Bruto:', valor: formatMoney(bruto), kind: 'bruto' });
  if (temDesconto) rows.push({ label: 'Desconto:', valor: `- ${formatMoney(desconto)}`, kind: 'desconto' });
  if (temTaxa) rows.push({ label: 'Taxa cartão:', valor: `- ${formatMoney(taxaLinha)}`, kind: 'taxa' });
  if (credito && parcelas > 1) {
    rows.push({ label: 'Parcelas:', valor: `${parcelas}x`, kind: 'parcelas' });
    if (juros > 0) rows.push({ label: 'Juros (parcelas):', valor: `- ${formatMoney(juros)}`, kind: 'juros' });
  }
  if (temDesconto || temTaxa) rows.push({ label: 'Total Líquido:', valor: formatMoney(liquido), kind: 'liquido' });
  else rows.push({ label: 'Total:', valor: formatMoney(bruto), kind: 'total' });
  return rows;
}
