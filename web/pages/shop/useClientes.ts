// The customers page's data hook (the indexed list, reloaded on the
// customer and store events, newest load wins, with the screen marks) and
// the phone lookup that fills a new form from an existing customer.
import { startTransition, useEffect, useRef, useState } from 'react';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { findClienteByPhone, listarClientesAsync } from '../../shop/clientes';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { CLIENTES_PAGE_TEXTS, CLIENTES_RELOAD_EVENTS, indexarClientes, type ClienteForm, type ClienteIndexado } from './clientes-model';

export function useClientesData() {
  const [items, setItems] = useState<ClienteIndexado[]>([]);
  const load = useLatestLoad(
    async () => indexarClientes(await listarClientesAsync()),
    (indexed) => {
      if (indexed) startTransition(() => setItems(indexed));
    },
    CLIENTES_RELOAD_EVENTS,
    { debounceMs: 120, visibility: false },
  );

  useEffect(() => {
    try {
      markPerfOnce('screen_mounted:clientes');
      const raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 0);
      raf(() => {
        try {
          markPerfOnce('screen_ready:clientes');
          measurePerf('private_shell→clientes', 'private_shell', 'screen_ready:clientes');
        } catch {
          // bookkeeping only
        }
      });
    } catch {
      // bookkeeping only
    }
  }, []);

  return { items, load };
}

export interface LookupState {
  open: boolean;
  editingId: string | null;
  formData: ClienteForm;
  setFormData: (next: (prev: ClienteForm) => ClienteForm) => void;
}

// A new customer's form, name still blank: a phone of 10 digits or more
// fills it from the first customer with that number, 300 ms after typing.
export function useClienteLookup(items: readonly ClienteIndexado[], { open, editingId, formData, setFormData }: LookupState) {
  const itemsRef = useRef(items);
  itemsRef.current = items;
  useEffect(() => {
    if (!open || editingId !== null || formData.nome.trim() !== '') return undefined;
    const typed = formData.telefone;
    if (typed.replace(/\D/g, '').length < 10) return undefined;
    const id = setTimeout(() => {
      const found = findClienteByPhone(
        itemsRef.current.map((i) => i.cliente),
        typed,
      );
      if (!found) return;
      setFormData((prev) => ({
        ...prev,
        nome: found.nome,
        cpf: found.cpf ?? '',
        email: found.email ?? '',
        endereco: found.endereco ?? '',
        cidade: found.cidade ?? '',
        estado: found.estado ?? '',
        cep: found.cep ?? '',
      }));
      showToast(CLIENTES_PAGE_TEXTS.encontrado, 'info');
    }, 300);
    return () => clearTimeout(id);
  }, [open, editingId, formData.telefone, formData.nome, setFormData]);
}
