// The full customer form the order form opens from its picker ("Novo
// Cliente": name, contact, document and address). Only the filled fields are
// sent, trimmed; the page chooses the new customer once it comes back.
import { useState, type FormEvent } from 'react';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { criarCliente } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui/toast';
import type { ClienteForm } from '../shop/clientes-model';
import { ORDENS_PAGE_TEXTS } from './ordens-texts';
import { storageFaultText } from '../../data';

const CLIENTE_VAZIO: ClienteForm = { nome: '', email: '', telefone: '', cpf: '', endereco: '', cidade: '', estado: '', cep: '', observacoes: '' };

const CAMPOS: ReadonlyArray<[keyof ClienteForm, string, string]> = [
  ['nome', 'Nome *', 'Ex: Maria da Silva'],
  ['email', 'Email', ''],
  ['telefone', 'Telefone', '(00) 00000-0000'],
  ['cpf', 'CPF', ''],
  ['endereco', 'Endereço', ''],
  ['cidade', 'Cidade', ''],
  ['estado', 'Estado', ''],
  ['cep', 'CEP', ''],
  ['observacoes', 'Observações', ''],
];

interface NovoClienteOsModalProps {
  isOpen: boolean;
  onClose: () => void;
  onCreated: (c: Cliente) => void | Promise<void>;
}

export function NovoClienteOsModal({ isOpen, onClose, onCreated }: NovoClienteOsModalProps) {
  const [clienteForm, setClienteForm] = useState<ClienteForm>(CLIENTE_VAZIO);

  const criar = async (e?: FormEvent) => {
    e?.preventDefault();
    e?.stopPropagation();
    if (!clienteForm.nome.trim()) {
      showToast(ORDENS_PAGE_TEXTS.nomeObrigatorio, 'warning');
      return;
    }
    const input: Record<string, string> = {};
    for (const [k, v] of Object.entries(clienteForm)) if (v.trim()) input[k] = v.trim();
    const r = await criarCliente(input as { nome: string });
    if (!r.ok) {
      showToast(storageFaultText(r.motivo), 'error');
      return;
    }
    const c = r.cliente;
    onClose();
    setClienteForm(CLIENTE_VAZIO);
    await onCreated(c);
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      title={ORDENS_PAGE_TEXTS.novoClienteTitulo}
      size="md"
      footer={
        <>
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" form="os-cliente-form" className="btn btn-primary">
            {ORDENS_PAGE_TEXTS.criarCliente}
          </button>
        </>
      }
    >
      <form id="os-cliente-form" className="standard-form" onSubmit={(e) => void criar(e)} noValidate>
        {CAMPOS.map(([k, rotulo, ph]) => (
          <label key={k} className="os-field">
            <span>{rotulo}</span>
            <span className="input-with-action">
              <input
                className="form-input"
                name={`cliente-${k}`}
                placeholder={ph}
                value={clienteForm[k]}
                onChange={(e) => setClienteForm((c) => ({ ...c, [k]: e.target.value }))}
              />
              {k === 'telefone' && clienteForm.telefone.trim() ? <WhatsAppButton telefone={clienteForm.telefone} /> : null}
            </span>
          </label>
        ))}
      </form>
    </Modal>
  );
}
