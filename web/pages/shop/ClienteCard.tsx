// One customer's card: name, edit and delete, and the contact lines it has.
import type { Cliente } from '../../shop/types';
import { WhatsAppIcon } from '../../ui/WhatsAppIcon';
import { CLIENTES_PAGE_TEXTS, dataCadastro } from './clientes-model';
import { EditDeleteButtons } from '../../ui/EditDeleteButtons';

export function ClienteCard({ cliente: c, onEdit, onDelete }: { cliente: Cliente; onEdit: (c: Cliente) => void; onDelete: (c: Cliente) => void }) {
  return (
    <div className="cliente-card">
      <div className="cliente-header">
        <h3>{c.nome}</h3>
        <div className="cliente-actions">
          <EditDeleteButtons
            editLabel={CLIENTES_PAGE_TEXTS.editar}
            deleteLabel={CLIENTES_PAGE_TEXTS.excluir}
            onEdit={() => onEdit(c)}
            onDelete={() => onDelete(c)}
          />
        </div>
      </div>
      <div className="cliente-info">
        {c.email && (
          <p>
            <strong>Email:</strong> {c.email}
          </p>
        )}
        {c.telefone && (
          <p className="telefone-info">
            <strong>Telefone:</strong> {c.telefone} <WhatsAppIcon telefone={c.telefone} />
          </p>
        )}
        {c.cpf && (
          <p>
            <strong>CPF:</strong> {c.cpf}
          </p>
        )}
        {c.cidade && (
          <p>
            <strong>Localização:</strong> {c.cidade}
            {c.estado ? `, ${c.estado}` : ''}
          </p>
        )}
        <p className="cliente-data">
          <strong>Cadastrado em:</strong> {dataCadastro(c.created_at)}
        </p>
      </div>
    </div>
  );
}
