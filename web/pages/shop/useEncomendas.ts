// The customer-orders page's data hook (orders and customers, reloaded on
// their events, newest load wins) and its form hook (one submit at a time:
// the flag is a ref as well as state, or a fast double click makes two).
import { startTransition, useState, type FormEvent } from 'react';
import { errorText } from '../../platform';
import { listarClientesAsync } from '../../shop/clientes';
import { atualizarEncomenda, criarEncomenda, deletarEncomenda, ENCOMENDA_TEXTS, listarEncomendasAsync } from '../../shop/encomendas';
import { storageFaultText } from '../../data';
import type { Cliente, Encomenda } from '../../shop/types';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import {
  ENCOMENDA_FORM_VAZIO,
  ENCOMENDAS_PAGE_TEXTS,
  ENCOMENDAS_RELOAD_EVENTS,
  formDaEncomenda,
  registroDaEncomenda,
  type EncomendaForm,
} from './encomendas-model';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, LIMITE_QUANTIDADE, lerCampoNumero, lerNumero } from '../../format';

// Refusals the user fixes in the form are warnings; a failed save is an error.
const AVISOS = new Set<string>([ENCOMENDA_TEXTS.selecioneCliente, ENCOMENDA_TEXTS.quantidadeInvalida]);

export function useEncomendasData() {
  const [encomendas, setEncomendas] = useState<Encomenda[]>([]);
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const load = useLatestLoad(
    async () => {
      const [lista, cs] = await Promise.all([listarEncomendasAsync(), listarClientesAsync()]);
      return { lista, cs };
    },
    (lido, err) => {
      if (err) showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroCarregar), 'error');
      else if (lido)
        startTransition(() => {
          setEncomendas(lido.lista);
          setClientes(lido.cs);
        });
    },
    ENCOMENDAS_RELOAD_EVENTS,
    { debounceMs: 120, settleMs: 280 },
  );
  return { encomendas, clientes, load };
}

export function useEncomendaForm(clientes: readonly Cliente[], reload: () => Promise<void>) {
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Encomenda | null>(null);
  const [form, setForm] = useState<EncomendaForm>(ENCOMENDA_FORM_VAZIO);
  const { busy: saving, run } = useSubmitOnce();

  const abrirNova = () => {
    setEditing(null);
    setForm(ENCOMENDA_FORM_VAZIO);
    setOpen(true);
  };
  const abrirEdicao = (e: Encomenda) => {
    setEditing(e);
    setForm(formDaEncomenda(e));
    setOpen(true);
  };
  const fechar = () => {
    setOpen(false);
    setEditing(null);
    setForm(ENCOMENDA_FORM_VAZIO);
  };
  const set = <K extends keyof EncomendaForm>(key: K, value: EncomendaForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async (ev?: FormEvent) => {
    ev?.preventDefault();
    const cliente = clientes.find((c) => c.id === form.clienteId);
    if (!cliente) {
      showToast(ENCOMENDAS_PAGE_TEXTS.selecioneCliente, 'warning');
      return;
    }
    // An unreadable quantity goes on as not-a-number: the order service refuses it with its rule's text.
    const lida = lerNumero(form.quantidade, LIMITE_QUANTIDADE);
    const quantidade = lida.ok ? lida.valor : Number.NaN;
    const valor = form.valor.trim() === '' ? null : lerCampoNumero(ENCOMENDAS_PAGE_TEXTS.campoValor, form.valor, LIMITE_DINHEIRO);
    if (valor && !valor.ok) {
      showToast(valor.motivo, 'warning');
      return;
    }
    await run(async () => {
      try {
        const record = registroDaEncomenda(form, cliente, quantidade, editing, valor?.valor);
        const saved = editing ? await atualizarEncomenda(editing.id, record) : await criarEncomenda(record);
        if (!saved.ok) {
          showToast(storageFaultText(saved.motivo), AVISOS.has(saved.motivo) ? 'warning' : 'error');
          return;
        }
        await reload();
        fechar();
      } catch (err) {
        showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroSalvar), 'error');
      }
    });
  };

  const excluir = async (e: Encomenda) => {
    if (!window.confirm(ENCOMENDAS_PAGE_TEXTS.confirmarExclusao)) return;
    try {
      await deletarEncomenda(e.id);
      await reload();
    } catch (err) {
      showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroExcluir), 'error');
    }
  };

  return { open, editing, form, saving, set, abrirNova, abrirEdicao, fechar, submit, excluir };
}
