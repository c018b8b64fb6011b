// The returns page's plain functions: the receipt data of a return, its item
// count, the search and the summary figures.
import { formatNumeroDevolucao, formatNumeroVenda } from '../../printing/documents';
import type { PrintData } from '../../printing/types';
import type { Devolucao } from '../../sales/types';
import { normalizeSearch } from '../../format';

// The receipt of a return, ready for the 80 mm PDF: nothing to load.
export function printDataDevolucao(d: Devolucao): PrintData {
  const venda =
    typeof d.vendaNumero === 'string' && d.vendaNumero ? d.vendaNumero : formatNumeroVenda(typeof d.vendaId === 'string' ? d.vendaId : '');
  const linhas = [`Devolução da venda ${venda}`, `Motivo: ${typeof d.motivo === 'string' ? d.motivo : ''}`];
  const itens = Array.isArray(d.itens) ? (d.itens as Array<{ quantidade?: unknown; produtoNome?: unknown }>) : [];
  if (itens.length > 0) linhas.push(`Itens: ${itens.map((i) => `${Number(i?.quantidade) || 0}x ${String(i?.produtoNome ?? '')}`).join(', ')}`);
  return {
    tipo: 'comprovante',
    numero: formatNumeroDevolucao(d.id),
    clienteNome: typeof d.clienteNome === 'string' ? d.clienteNome : '',
    data: typeof d.data === 'string' ? d.data : new Date().toISOString(),
    descricao: linhas.slice(0, 3).join('\n'),
    valorTotal: typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0,
    ...(typeof d.observacoes === 'string' && d.observacoes ? { observacoes: d.observacoes } : {}),
  };
}

export const itensCount = (d: Devolucao): number =>
  Array.isArray(d.itens) ? (d.itens as Array<{ quantidade?: unknown }>).reduce((s, i) => s + (Number(i?.quantidade) || 0), 0) : 0;

function isToday(iso: unknown): boolean {
  if (typeof iso !== 'string') return false;
  const d = new Date(iso);
  const now = new Date();
  return d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
}

// Customer, reason, sale number and remarks, without case or accents; newest first.
export function filtrarDevolucoes(devolucoes: readonly Devolucao[], query: string): Devolucao[] {
  const q = normalizeSearch(query.trim());
  const list = q
    ? devolucoes.filter((d) =>
        [d.clienteNome, d.motivo, d.vendaNumero, d.observacoes].some((f) => typeof f === 'string' && normalizeSearch(f).includes(q)),
      )
    : devolucoes;
  return [...list].sort((a, b) => String(b.data ?? '').localeCompare(String(a.data ?? '')));
}

export function resumoDevolucoes(devolucoes: readonly Devolucao[]) {
  return {
    valor: devolucoes.reduce((s, d) => s + (typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0), 0),
    count: devolucoes.length,
    hoje: devolucoes.filter((d) => isToday(d.data)).length,
    itens: devolucoes.reduce((s, d) => s + itensCount(d), 0),
    comObs: devolucoes.filter((d) => typeof d.observacoes === 'string' && d.observacoes.trim()).length,
  };
}
