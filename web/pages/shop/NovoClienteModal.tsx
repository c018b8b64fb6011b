// The short customer form of the receivable and receipt forms ("Novo
// Cliente": name, phone, e-mail) and the picker's quick create by name. The
// page chooses the new customer once it comes back.
import { useState, type FormEvent } from 'react';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { criarCliente } from '../../shop/clientes';
import type { ClienteInput } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { Modal, type ModalSize } from '../../ui/Modal';
import { showToast } from '../../ui/toast';
import { contactError, formatPhone } from '../../format';

const NOVO_CLIENTE_TEXTS = {
  titulo: 'Novo Cliente',
  nomeObrigatorio: 'Nome do cliente é obrigatório.',
  criado: 'Cliente criado com sucesso!',
  erro: 'Erro ao criar cliente.',
} as const;

interface NovoClienteDados {
  nome: string;
  telefone?: string;
  email?: string;
}

/** Creates a customer from the trimmed name and the non-empty fields, with the toasts of both forms. */
export async function criarClienteRapido(dados: NovoClienteDados): Promise<Cliente | null> {
  const nome = dados.nome.trim();
  if (!nome) {
    showToast(NOVO_CLIENTE_TEXTS.nomeObrigatorio, 'warning');
    return null;
  }
  const invalido = contactError({ telefone: dados.telefone, email: dados.email });
  if (invalido) {
    showToast(invalido, 'error');
    return null;
  }
  const input: ClienteInput = { nome };
  const telefone = dados.telefone?.trim();
  const email = dados.email?.trim();
  if (telefone) input.telefone = formatPhone(telefone);
  if (email) input.email = email;
  // The name and contacts are checked above: what is left to refuse is the write, said in this modal's short form.
  const r = await criarCliente(input);
  if (!r.ok) {
    showToast(NOVO_CLIENTE_TEXTS.erro, 'error');
    return null;
  }
  showToast(NOVO_CLIENTE_TEXTS.criado, 'success');
  return r.cliente;
}

interface NovoClienteModalProps {
  isOpen: boolean;
  onClose: () => void;
  onCreated: (cliente: Cliente) => void;
  placeholders: { nome: string; telefone: string; email: string };
  submitLabel: string;
  size?: ModalSize;
}

export function NovoClienteModal({ isOpen, onClose, onCreated, placeholders, submitLabel, size = 'md' }: NovoClienteModalProps) {
  const [dados, setDados] = useState<Required<NovoClienteDados>>({ nome: '', telefone: '', email: '' });
  const { run } = useSubmitOnce();

  const fechar = () => {
    setDados({ nome: '', telefone: '', email: '' });
    onClose();
  };

  const criar = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!dados.nome.trim()) {
      showToast(NOVO_CLIENTE_TEXTS.nomeObrigatorio, 'warning');
      return;
    }
    await run(async () => {
      const cliente = await criarClienteRapido(dados);
      if (!cliente) return;
      setDados({ nome: '', telefone: '', email: '' });
      onCreated(cliente);
    });
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={fechar}
      title={NOVO_CLIENTE_TEXTS.titulo}
      size={size}
      footer={
        <>
          <button type="button" className="btn" onClick={fechar}>
            Cancelar
          </button>
          <button type="submit" form="novo-cliente-form" className="btn btn-primary">
            {submitLabel}
          </button>
        </>
      }
    >
      <form id="novo-cliente-form" className="standard-form" onSubmit={(e) => void criar(e)} noValidate>
        <label className="form-field">
          <span>Nome *</span>
          <input name="nome" value={dados.nome} placeholder={placeholders.nome} onChange={(e) => setDados((d) => ({ ...d, nome: e.target.value }))} />
        </label>
        <label className="form-field">
          <span>Telefone</span>
          <input
            name="telefone"
            value={dados.telefone}
            placeholder={placeholders.telefone}
            onChange={(e) => setDados((d) => ({ ...d, telefone: e.target.value }))}
          />
        </label>
        <label className="form-field">
          <span>Email</span>
          <input
            name="email"
            type="email"
            value={dados.email}
            placeholder={placeholders.email}
            onChange={(e) => setDados((d) => ({ ...d, email: e.target.value }))}
          />
        </label>
      </form>
    </Modal>
  );
}
