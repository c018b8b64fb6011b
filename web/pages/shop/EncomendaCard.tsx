// One customer order: product, status and late badges, supplier and amount
// chips, the details, and the PDF, edit and delete actions.
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { isEncomendaAtrasada } from '../../shop/encomendas';
import type { Encomenda } from '../../shop/types';
import { formatMoney } from '../../format';
import { dataBr, ENCOMENDAS_PAGE_TEXTS, labelDe, printDataEncomenda, text, valorDe } from './encomendas-model';
import { EditDeleteButtons } from '../../ui/EditDeleteButtons';

interface EncomendaCardProps {
  encomenda: Encomenda;
  telefone: string;
  now: Date;
  onEdit: (e: Encomenda) => void;
  onDelete: (e: Encomenda) => void;
}

export function EncomendaCard({ encomenda: e, telefone, now, onEdit, onDelete }: EncomendaCardProps) {
  const atrasada = isEncomendaAtrasada(e, now);
  const valor = valorDe(e);
  return (
    <div className={`encomenda-card${atrasada ? ' encomenda-card-atrasada' : ''}`}>
      <div className="encomenda-header">
        <div className="encomenda-title-block">
          <h3>{text(e.produto)}</h3>
          <div className="encomenda-meta-row">
            <span className={`status-badge status-${String(e.status ?? '')}`}>{labelDe(e.status)}</span>
            {atrasada ? <span className="status-badge status-atrasada">Atrasada</span> : null}
            {text(e.fornecedor) ? <span className="encomenda-chip muted">{text(e.fornecedor)}</span> : null}
            {valor > 0 ? <span className="encomenda-chip">{formatMoney(valor)}</span> : null}
          </div>
        </div>
      </div>
      <div className="encomenda-info">
        <div className="encomenda-detail-row">
          <span className="encomenda-detail-label">Cliente</span>
          <span className="encomenda-detail-value">{text(e.clienteNome)}</span>
        </div>
        <div className="encomenda-detail-row inline">
          <span className="encomenda-detail-label">Quantidade</span>
          <span className="encomenda-detail-value">{String(e.quantidade ?? '')}</span>
        </div>
        {text(e.dataPrevisao) ? (
          <div className="encomenda-detail-row inline">
            <span className="encomenda-detail-label">Previsão</span>
            <span className="encomenda-detail-value">{dataBr(text(e.dataPrevisao))}</span>
          </div>
        ) : null}
        {text(e.observacoes) ? (
          <div className="encomenda-notes">
            <span className="encomenda-detail-label">Observações</span>
            <p>{text(e.observacoes)}</p>
          </div>
        ) : null}
      </div>
      <div className="encomenda-footer">
        <span className="encomenda-data">
          Solicitada em: {e.dataSolicitacao ? new Date(text(e.dataSolicitacao)).toLocaleDateString('pt-BR') : ''}
        </span>
        <span className="encomenda-footer-note">{ENCOMENDAS_PAGE_TEXTS.pdfDisponivel}</span>
        <div className="encomenda-actions">
          <WhatsAppButton telefone={telefone} pdfSource={{ fileName: `encomenda_${e.id}`, printData: printDataEncomenda(e) }} />
          <EditDeleteButtons
            editLabel={ENCOMENDAS_PAGE_TEXTS.editar}
            deleteLabel={ENCOMENDAS_PAGE_TEXTS.excluir}
            onEdit={() => onEdit(e)}
            onDelete={() => onDelete(e)}
          />
        </div>
      </div>
    </div>
  );
}
