// One sale of the list: number, customer, lines, money block, method and
// date, with WhatsApp, PDF, print and (for those allowed) delete.
import { useMemo } from 'react';
import { formatNumeroVenda } from '../../printing/documents';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { Venda } from '../../sales/types';
import { PrintButton } from '../../ui/PrintButton';
import { formatMoney } from '../../format';
import { blocoFinanceiroVenda } from './venda-card-money';
import { rotuloFormaPagamento } from './vendas-model';

const VENDA_CARD_TEXTS = {
  venda: (numero: string) => `Venda ${numero}`,
  cliente: (nome: string) => `Cliente: ${nome}`,
  excluir: 'Excluir venda',
} as const;

const numeroDaVenda = (v: Venda): string =>
  typeof v.numero_venda === 'string' && v.numero_venda.trim() ? `V-${v.numero_venda}` : formatNumeroVenda(v.id);

function linhaDoCartao(item: Venda['itens'][number]): string {
  const extra = [item.produtoMarca, item.produtoModelo].filter((x) => typeof x === 'string' && x).join(' ');
  const sub = typeof item.subtotal === 'number' ? item.subtotal : 0;
  return `${item.quantidade}x ${item.produtoNome}${extra ? ` (${extra})` : ''} - ${formatMoney(sub)}`;
}

function dataHora(iso: unknown): string {
  const d = new Date(String(iso ?? ''));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString('pt-BR');
}

export function VendaCard({ venda, podeExcluir, onExcluir }: { venda: Venda; podeExcluir: boolean; onExcluir: (v: Venda) => void }) {
  const numero = numeroDaVenda(venda);
  const bloco = useMemo(() => blocoFinanceiroVenda(venda), [venda]);
  return (
    <article className="venda-card" aria-label={VENDA_CARD_TEXTS.venda(numero)} data-venda-id={venda.id}>
      <div className="venda-card-head">
        <div>
          <h3 className="venda-card-numero">{numero}</h3>
          {typeof venda.clienteNome === 'string' && venda.clienteNome && (
            <p className="venda-card-cliente">{VENDA_CARD_TEXTS.cliente(venda.clienteNome)}</p>
          )}
        </div>
        <div className="venda-card-actions">
          <WhatsAppButton
            telefone={typeof venda.clienteTelefone === 'string' ? venda.clienteTelefone : ''}
            pdfSource={{ type: 'sale', id: venda.id }}
          />
          <PrintButton onPrint={() => void printDocument({ type: 'sale', id: venda.id })} />
          {podeExcluir && (
            <button
              type="button"
              className="btn-icon btn-danger"
              title={VENDA_CARD_TEXTS.excluir}
              aria-label={VENDA_CARD_TEXTS.excluir}
              onClick={() => onExcluir(venda)}
            >
              🗑️
            </button>
          )}
        </div>
      </div>
      <ul className="venda-card-itens">
        {(Array.isArray(venda.itens) ? venda.itens : []).map((item, i) => (
          <li key={i}>{linhaDoCartao(item)}</li>
        ))}
      </ul>
      <div className="venda-card-money">
        {bloco.map((row) => (
          <div key={row.kind} className={`venda-money-row ${row.kind}`}>
            <span>{row.label}</span>
            <strong>{row.valor}</strong>
          </div>
        ))}
      </div>
      <div className="venda-card-foot">
        <span className="venda-card-forma">{rotuloFormaPagamento(venda.formaPagamento)}</span>
        <span className="venda-card-data">{dataHora(venda.data)}</span>
      </div>
    </article>
  );
}
