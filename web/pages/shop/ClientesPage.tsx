// The customer register: search, cards in pages of 8, the form with its
// draft and checks, and the phone lookup that fills a new form from an
// existing customer. The frame (header, search, grid, pager, dialog, draft)
// is the kit's register page; texts and checks live in clientes-model.ts,
// the data hook (one page at a time from the host's index) and the lookup in
// useClientes.ts.
import { useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canEdit } from '../../access/permissions';
import { publishListDiagnostics, searchSummary } from '../../diagnostics/list-diagnostics';
import { pluralCount } from '../../format';
import { atualizarCliente, criarCliente, deletarCliente, type JanelaClientes } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { EmptyState } from '../../ui/EmptyState';
import { RegisterPage } from '../../ui/RegisterPage';
import { showToast } from '../../ui/toast';
import { useRegister } from '../../ui/useRegister';
import { ClienteCard } from './ClienteCard';
import { ClienteFields } from './ClienteFields';
import {
  CLIENTE_FORM_VAZIO,
  CLIENTES_PAGE_TEXTS,
  CLIENTES_REGISTER_TEXTS,
  dadosDoCliente,
  formDoCliente,
  validarClienteForm,
  type ClienteForm,
} from './clientes-model';
import { useClienteLookup, useClientesData } from './useClientes';
import { storageFaultText } from '../../data';
import { HistoricoIncompleto } from '../../ui/HistoricoIncompleto';

const idDoCliente = (c: Cliente) => c.id;
// The window already holds what the search found.
const daJanela = (clientes: Cliente[]) => clientes;
const NENHUM: Cliente[] = [];

async function salvarCliente(form: ClienteForm, editingId: string | null): Promise<boolean> {
  const dados = dadosDoCliente(form);
  const r = editingId ? await atualizarCliente(editingId, dados) : await criarCliente(dados);
  if (!r.ok) {
    showToast(storageFaultText(r.motivo), 'error');
    return false;
  }
  showToast(editingId ? CLIENTES_PAGE_TEXTS.atualizado : CLIENTES_PAGE_TEXTS.criado, 'success');
  return true;
}

export function ClientesPage() {
  const { pathname } = useLocation();
  const loadRef = useRef<() => Promise<void>>(async () => undefined);
  const [janela, setJanela] = useState<JanelaClientes | null>(null);
  const register = useRegister({
    formKey: 'clientes',
    sealedDraft: true,
    emptyForm: CLIENTE_FORM_VAZIO,
    source: janela?.clientes ?? NENHUM,
    filter: daJanela,
    idOf: idDoCliente,
    toForm: formDoCliente,
    validate: validarClienteForm,
    save: salvarCliente,
    afterSave: () => loadRef.current(),
    windowTotal: janela?.total ?? 0,
  });
  const { debouncedQuery, total } = register;
  loadRef.current = useClientesData({ busca: debouncedQuery, offset: register.pager.offset, limit: register.pager.itemsPerPage }, setJanela);
  useClienteLookup(register);
  const totalGeral = janela?.totalGeral ?? 0;

  useEffect(() => {
    if (!janela) return;
    publishListDiagnostics({
      key: 'clientes',
      route: pathname,
      totalCount: totalGeral,
      visibleCount: total,
      hasActiveFilter: debouncedQuery !== '',
      filterSummary: searchSummary(debouncedQuery),
    });
  }, [janela, totalGeral, total, debouncedQuery, pathname]);

  const remove = async (c: Cliente) => {
    if (!globalThis.confirm?.(CLIENTES_PAGE_TEXTS.confirmarExclusao)) return;
    if (await deletarCliente(c.id)) {
      showToast(CLIENTES_PAGE_TEXTS.excluido, 'success');
      await loadRef.current();
    } else {
      showToast(CLIENTES_PAGE_TEXTS.erroExcluir, 'error');
    }
  };

  return (
    <RegisterPage
      register={register}
      prefix="clientes"
      className="clientes-page page-container"
      texts={CLIENTES_REGISTER_TEXTS}
      rights={{ create: canCreate(), edit: canEdit() }}
      formId="cliente-form"
      keyOf={idDoCliente}
      itemLabelPlural="clientes"
      meta={<span className="clientes-toolbar-meta">{pluralCount(total, 'cliente', 'clientes')}</span>}
      above={janela ? <HistoricoIncompleto completo={janela.completo} /> : null}
      renderItem={(c) => <ClienteCard cliente={c} onEdit={register.openEdit} onDelete={(x) => void remove(x)} />}
      empty={
        <EmptyState
          className="clientes-empty-state"
          icon="👤"
          title={CLIENTES_PAGE_TEXTS.vazioTitulo}
          message={CLIENTES_PAGE_TEXTS.vazioMensagem}
          actionsSlot={
            <div className="empty-state-actions">
              <Guard allowed={canCreate()} mode="disable" reason={CLIENTES_REGISTER_TEXTS.semPermissaoCriar}>
                <button type="button" className="btn-primary" onClick={() => register.openNew(true)}>
                  {CLIENTES_PAGE_TEXTS.novoVazio}
                </button>
              </Guard>
              <button type="button" className="btn-secondary" onClick={() => register.setQuery('')}>
                {CLIENTES_PAGE_TEXTS.limparBusca}
              </button>
            </div>
          }
        />
      }
    >
      <ClienteFields form={register.formData} set={register.setFormData} />
    </RegisterPage>
  );
}
