// The customer-orders page's data hook (the orders, reloaded on their
// events, newest load wins), the phones of the customers of the cards in
// sight (read by id from the host's index, never the whole register) and its
// form hook (one submit at a time: the flag is a ref as well as state, or a
// fast double click makes two; the chosen customer is read again by id).
import { startTransition, useEffect, useState, type FormEvent } from 'react';
import { logger } from '../../diagnostics/logger';
import { errorText } from '../../platform';
import { lerCliente, lerClientes } from '../../shop/clientes';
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
  text,
  type EncomendaForm,
} from './encomendas-model';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, LIMITE_QUANTIDADE, lerCampoNumero, lerNumero } from '../../format';

// Refusals the user fixes in the form are warnings; a failed save is an error.
const AVISOS = new Set<string>([ENCOMENDA_TEXTS.selecioneCliente, ENCOMENDA_TEXTS.quantidadeInvalida]);

export function useEncomendasData() {
  const [encomendas, setEncomendas] = useState<Encomenda[]>([]);
  const load = useLatestLoad(
    listarEncomendasAsync,
    (lista, err) => {
      if (err) showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroCarregar), 'error');
      else if (lista) startTransition(() => setEncomendas(lista));
    },
    ENCOMENDAS_RELOAD_EVENTS,
    { debounceMs: 120, settleMs: 280 },
  );
  return { encomendas, load };
}

const LOG_TELEFONES = '[EncomendasPage] Falha ao ler os telefones dos clientes:';

/**
 * The phones of the customers of these orders, by customer id: read again
 * whenever the orders shown change (a reload gives new records, so an edited
 * customer's phone follows it). The newest read wins; a failed read keeps
 * the cards without a phone.
 */
export function useTelefonesDosClientes(mostradas: readonly Encomenda[]): ReadonlyMap<string, string> {
  const [telefones, setTelefones] = useState<ReadonlyMap<string, string>>(new Map());
  useEffect(() => {
    const ids = mostradas.map((e) => text(e.clienteId)).filter((id) => id !== '');
    if (ids.length === 0) {
      setTelefones(new Map());
      return undefined;
    }
    let vivo = true;
    lerClientes(ids).then(
      (clientes) => {
        if (vivo) setTelefones(new Map([...clientes].map(([id, c]) => [id, text(c.telefone)])));
      },
      (err: unknown) => logger.error(LOG_TELEFONES, errorText(err)),
    );
    return () => {
      vivo = false;
    };
  }, [mostradas]);
  return telefones;
}

export function useEncomendaForm(reload: () => Promise<void>) {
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
    let cliente: Cliente | null = null;
    try {
      cliente = form.clienteId ? await lerCliente(form.clienteId) : null;
    } catch (err) {
      showToast(errorText(err, ENCOMENDAS_PAGE_TEXTS.erroSalvar), 'error');
      return;
    }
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
