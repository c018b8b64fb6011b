// One order on the list: number (pending numbers marked), customer and status,
// the print, checklist, WhatsApp, edit and delete actions, the device's
// details, the amounts of a paid order and its dates and warranty.
import { Link } from 'react-router';
import { getActiveStoreId } from '../../data';
import { formatMoney } from '../../format';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { dataCurtaBr, garantiaTexto, statusBadge, valoresDoCard } from '../../service-orders/formulario';
import type { OrdemServico } from '../../service-orders/types';
import { ORDENS_PAGE_TEXTS } from './ordens-texts';
import { EditDeleteButtons } from '../../ui/EditDeleteButtons';

interface OrdemCardProps {
  ordem: OrdemServico;
  onEdit: (o: OrdemServico) => void;
  onDelete: (o: OrdemServico) => void;
}

export function OrdemCard({ ordem, onEdit, onDelete }: OrdemCardProps) {
  const badge = statusBadge(ordem.status);
  const valores = valoresDoCard(ordem, getActiveStoreId());
  const pendente = ordem.number_status === 'pending';
  const detalhes: Array<[string, unknown]> = [
    ['Marca:', ordem.marca],
    ['Modelo:', ordem.modelo],
    ['Cor:', ordem.cor],
    ['Situação:', ordem.situacao],
    ['Senha do Cliente:', ordem.senhaCliente],
    ['Laudo Técnico:', ordem.laudoTecnico],
    ['Observações:', ordem.observacoes],
    ['Técnico:', ordem.tecnico],
  ];
  return (
    <article className="os-card" data-ordem-id={ordem.id} data-numero={ordem.numero}>
      <header className="os-card-head">
        <div className="os-card-titles">
          <Link to={`/ordens?os=${encodeURIComponent(ordem.id)}`} title="Abrir ordem de serviço" className="os-card-numero">
            {pendente ? (
              <>
                <span className="os-pendente">OS Pendente</span> <small className="os-pendente-numero">({ordem.numero})</small>
              </>
            ) : (
              ordem.numero
            )}
          </Link>
          <span className="os-card-cliente">{ordem.clienteNome}</span>
        </div>
        <span className="os-badge" style={{ color: badge.cor, background: badge.fundo, borderColor: badge.cor }}>
          {badge.label}
        </span>
      </header>
      <div className="os-card-acoes">
        <WhatsAppButton telefone="" pdfSource={{ type: 'service-order', id: ordem.id }} />
        {(['80', '58'] as const).map((w) => (
          <button
            key={w}
            type="button"
            className="btn-icon os-print"
            title={`Imprimir O.S. em papel ${w}mm usando o modo configurado`}
            aria-label={`Imprimir O.S. em ${w}mm`}
            onClick={() => void printDocument({ type: 'service-order', id: ordem.id, paperWidth: w })}
          >
            🖨️ <small>{w}mm</small>
          </button>
        ))}
        <button
          type="button"
          className="btn-icon os-checklist"
          title="Checklist"
          onClick={() => void printDocument({ type: 'service-order-checklist', id: ordem.id })}
        >
          ☑️ Checklist
        </button>
        <EditDeleteButtons
          editLabel={ORDENS_PAGE_TEXTS.editarOrdem}
          deleteLabel={ORDENS_PAGE_TEXTS.excluirOrdem}
          onEdit={() => onEdit(ordem)}
          onDelete={() => onDelete(ordem)}
        />
      </div>
      <dl className="os-card-detalhes">
        <div>
          <dt>Equipamento:</dt>
          <dd>{ordem.equipamento}</dd>
        </div>
        <div>
          <dt>Defeito:</dt>
          <dd>{ordem.defeito}</dd>
        </div>
        {detalhes
          .filter(([, v]) => typeof v === 'string' && v !== '')
          .map(([rotulo, v]) => (
            <div key={rotulo}>
              <dt>{rotulo}</dt>
              <dd>{v as string}</dd>
            </div>
          ))}
      </dl>
      {valores ? (
        <div className="os-valores">
          <div className="os-valores-total">
            <span>Total líquido</span>
            <strong>{formatMoney(valores.liquido)}</strong>
          </div>
          <span className="os-forma-chip" title="Forma de pagamento">
            {valores.chip}
          </span>
          {valores.bruto > 0 || valores.taxaMostrada > 0 || valores.custoParcelado > 0 ? (
            <div className="os-valores-linhas">
              {valores.bruto > 0 ? (
                <div>
                  <span>Bruto</span>
                  <span>{formatMoney(valores.bruto)}</span>
                </div>
              ) : null}
              {valores.taxaMostrada > 0 ? (
                <div>
                  <span>Taxa cartão</span>
                  <span>{`- ${formatMoney(valores.taxaMostrada)}`}</span>
                </div>
              ) : null}
              {valores.custoParcelado > 0 ? (
                <div>
                  <span>Custo parcelado</span>
                  <span>{`- ${formatMoney(valores.custoParcelado)}`}</span>
                </div>
              ) : null}
            </div>
          ) : null}
        </div>
      ) : null}
      <footer className="os-card-rodape">
        <span>{`Abertura: ${dataCurtaBr(ordem.dataAbertura)}`}</span>
        {ordem.status === 'concluida' && ordem.dataConclusao ? <span>{`Conclusão: ${dataCurtaBr(ordem.dataConclusao)}`}</span> : null}
        <span>{garantiaTexto(ordem.warranty_months)}</span>
      </footer>
    </article>
  );
}
