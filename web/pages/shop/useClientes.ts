// The customers page's data hook (one page of the list read from the host's
// index for the search and page shown, read again on the customer and store
// events, newest read wins, with the screen marks) and the phone lookup that
// fills a new form from an existing customer.
import { useCallback, useEffect } from 'react';
import { RECORD_INDEX_PROGRESS_EVENT } from '../../data';
import { logger } from '../../diagnostics';
import { markPerfOnce, measurePerf } from '../../diagnostics/perf';
import { buscarClientePorTelefone, lerJanelaClientes, type JanelaClientes } from '../../shop/clientes';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { CLIENTES_PAGE_TEXTS, CLIENTES_RELOAD_EVENTS, type ClienteForm } from './clientes-model';

const LIST_EVENTS = [...CLIENTES_RELOAD_EVENTS, RECORD_INDEX_PROGRESS_EVENT];

interface ConsultaClientes {
  busca: string;
  offset: number;
  limit: number;
}

/**
 * Reads the window for the search and page shown into `mostrar`, again on
 * the events; answers a read of it now. The page holds the window (its
 * register pages through it).
 */
export function useClientesData({ busca, offset, limit }: ConsultaClientes, mostrar: (janela: JanelaClientes) => void) {
  const ler = useCallback(() => lerJanelaClientes({ busca, offset, limit }), [busca, offset, limit]);
  const load = useLatestLoad(
    ler,
    (valor, erro) => {
      if (valor) mostrar(valor);
      else logger.error(CLIENTES_PAGE_TEXTS.logFalhaCarregar, erro);
    },
    LIST_EVENTS,
    { debounceMs: 120, visibility: false, initial: false },
  );

  useEffect(() => {
    void load();
  }, [load, busca, offset, limit]);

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

  return load;
}

interface LookupState {
  open: boolean;
  editingId: string | null;
  formData: ClienteForm;
  setFormData: (next: (prev: ClienteForm) => ClienteForm) => void;
}

// A new customer's form, name still blank: a phone of 10 digits or more
// fills it from the newest customer with that number, 300 ms after typing.
export function useClienteLookup({ open, editingId, formData, setFormData }: LookupState) {
  useEffect(() => {
    if (!open || editingId !== null || formData.nome.trim() !== '') return undefined;
    const typed = formData.telefone;
    if (typed.replace(/\D/g, '').length < 10) return undefined;
    let vivo = true;
    const id = setTimeout(() => {
      void buscarClientePorTelefone(typed).then(
        (found) => {
          if (!vivo || !found) return;
          setFormData((prev) =>
            prev.nome.trim() !== ''
              ? prev
              : {
                  ...prev,
                  nome: found.nome,
                  cpf: found.cpf ?? '',
                  email: found.email ?? '',
                  endereco: found.endereco ?? '',
                  cidade: found.cidade ?? '',
                  estado: found.estado ?? '',
                  cep: found.cep ?? '',
                },
          );
          showToast(CLIENTES_PAGE_TEXTS.encontrado, 'info');
        },
        (err: unknown) => logger.error(CLIENTES_PAGE_TEXTS.logFalhaCarregar, err),
      );
    }, 300);
    return () => {
      vivo = false;
      clearTimeout(id);
    };
  }, [open, editingId, formData.telefone, formData.nome, setFormData]);
}
