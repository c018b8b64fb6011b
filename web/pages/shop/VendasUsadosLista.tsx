// "Vendas Realizadas": the used-device sales, newest first, 8 per page, with
// reprints, the buyer's WhatsApp and deletion (which returns the device to
// stock).
import { useMemo } from 'react';
import { formatMoney } from '../../format';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { Pessoa, Usado, VendaUsado } from '../../shop/types';
import { Pagination } from '../../ui/Pagination';
import { usePagination } from '../../ui/usePagination';
import { ReciboButtons } from './UsadosPecas';
import { text, type TamanhoRecibo } from './usados-shared';

interface VendasUsadosListaProps {
  vendas: VendaUsado[];
  usadosPorId: Map<string, Usado>;
  pessoasPorId: Map<string, Pessoa>;
  onReimprimir: (v: VendaUsado, size: TamanhoRecibo) => void;
  onExcluir: (v: VendaUsado) => void;
}

export function VendasUsadosLista({ vendas, usadosPorId, pessoasPorId, onReimprimir, onExcluir }: VendasUsadosListaProps) {
  const ordenadas = useMemo(() => [...vendas].sort((a, b) => text(b.dataVenda).localeCompare(text(a.dataVenda))), [vendas]);
  const pagination = usePagination(ordenadas, { itemsPerPage: 8, resetKeys: [vendas.length] });
  return (
    <section className="usados-card usados-card--spaced-lg">
      <h2>📋 Vendas Realizadas</h2>
      <div className="vendas-list">
        {pagination.paginatedItems.map((v) => {
          const u = usadosPorId.get(v.usadoId);
          const p = v.compradorId ? pessoasPorId.get(v.compradorId) : undefined;
          return (
            <div key={v.id} className="venda-historico-card">
              <div className="venda-historico-main">
                <strong>{u?.titulo || 'Item vendido'}</strong>
                <span className="venda-historico-meta">{`${p?.nome || 'Comprador não identificado'} • ${new Date(text(v.dataVenda)).toLocaleDateString('pt-BR')}`}</span>
                {u?.imei ? <span className="venda-historico-imei">{`IMEI: ${u.imei}`}</span> : null}
              </div>
              <span className="venda-historico-valor">{formatMoney(v.valorVenda)}</span>
              <div className="venda-historico-actions">
                <ReciboButtons label={(s) => `🖨️ ${s}`} title={(s) => `Reimprimir venda em ${s}`} onPrint={(size) => onReimprimir(v, size)} />
                <WhatsAppButton telefone={text(p?.telefone)} pdfSource={{ type: 'used-sale', id: v.id }} />
                <button type="button" className="btn-danger usados-danger-button" title="Excluir venda (requer senha)" onClick={() => onExcluir(v)}>
                  🗑️ Excluir
                </button>
              </div>
            </div>
          );
        })}
      </div>
      <Pagination pager={pagination} itemLabelPlural="vendas de usados" />
    </section>
  );
}
