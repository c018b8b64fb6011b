// Service orders: the list of order cards with search and status filter, the
// order form (device, defects, unlock data, accessories, warranty, payment),
// prints and the PDF, and the delete behind the deletion code. Every write
// goes through the service of web/service-orders. The page composes its data
// hook (`useOrdensDados`), the form's reducer (`ordem-form`), the list, the
// form's modal and its texts (`ordens-texts`).
//
// Easy to get wrong:
// - the form holds the device's password and pattern: no draft, no log line,
//   no toast carries the form (the service logs ids and numbers only);
// - rights are asked again in each handler: a hidden or disabled button is
//   not the check;
// - a burst of change events makes one load, 120 ms after the last.
import { useRef, useState, type FormEvent } from 'react';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete, canEdit } from '../../access/permissions';
import { getCurrentSession } from '../../access/session';
import { getActiveStoreId, storageFaultText } from '../../data';
import {
  chaveLoja,
  comporDefeitos,
  motivoDosValores,
  decidirTermos,
  gravarTecnicoFixo,
  lerTecnicoFixo,
  montarRegistro,
  totaisDoForm,
  type GarantiaSettings,
  type TecnicoFixo,
} from '../../service-orders/formulario';
import { atualizarOrdem, criarOrdem, deletarOrdem } from '../../service-orders/servico';
import type { OrdemServico } from '../../service-orders/types';
import { criarCliente, lerCliente } from '../../shop/clientes';
import type { Cliente } from '../../shop/types';
import { errorText } from '../../platform';
import { PageHeader } from '../../ui/PageHeader';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { NovoClienteOsModal } from './NovoClienteOsModal';
import { OrdemFormModal } from './OrdemFormModal';
import { OrdensList } from './OrdensList';
import { snapshotDe, useOrdemForm } from './ordem-form';
import { ORDENS_PAGE_TEXTS } from './ordens-texts';
import { useOrdensDados } from './useOrdensDados';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

function tecnicoInicial(fixo: TecnicoFixo): string {
  if (fixo.enabled && fixo.value.trim()) return fixo.value;
  return getCurrentSession()?.username ?? '';
}

export function OrdensPage() {
  const [state, dispatch] = useOrdemForm(() => tecnicoInicial(lerTecnicoFixo()));
  const dados = useOrdensDados((s) => dispatch({ type: 'termosSeVazio', texto: s.warranty_terms }));
  const { settings, tecFixo, setTecFixo, load, readSettings } = dados;
  const { busy: saving, run } = useSubmitOnce();
  const [clienteOpen, setClienteOpen] = useState(false);
  // A quick create still saving: a submit made meanwhile waits for its customer
  // instead of being refused for a customer the field already shows.
  const clienteRapido = useRef<Promise<Cliente | null> | null>(null);
  // handlers that resume after an await read the form as it is then
  const latest = useRef(state);
  latest.current = state;
  const prompt = usePasswordPrompt();
  const { form, editing } = state;
  const totais = totaisDoForm(form, getActiveStoreId() ?? '');

  const resetForm = (open: boolean, s: GarantiaSettings = settings) => {
    const fixo = lerTecnicoFixo();
    setTecFixo(fixo);
    dispatch({ type: 'vazio', settings: s, tecnico: tecnicoInicial(fixo), open });
  };

  const abrirNova = () => {
    if (!canCreate()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoCriar, 'error');
      return;
    }
    const antes = settings;
    resetForm(true);
    // the fresh settings replace the defaults the form opened with, not
    // what the user already changed
    void readSettings().then((depois) => {
      if (depois) dispatch({ type: 'settingsNovos', antes, depois });
    });
  };

  const abrirEdicao = (o: OrdemServico) => {
    if (!canEdit()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoEditar, 'error');
      return;
    }
    dispatch({ type: 'edicao', ordem: o, settings });
    void readSettings().then((s) => {
      if (s && !snapshotDe(o)) dispatch({ type: 'termos', texto: s.warranty_terms });
    });
  };

  const escolherCliente = (c: Cliente) => {
    dispatch({ type: 'campo', key: 'clienteId', value: c.id });
    if (latest.current.form.clienteTelefone.trim() || !c.telefone) return;
    showToast(ORDENS_PAGE_TEXTS.telefonePreenchido, 'info');
    dispatch({ type: 'campo', key: 'clienteTelefone', value: String(c.telefone) });
  };

  const clienteCriado = async (c: Cliente) => {
    showToast(ORDENS_PAGE_TEXTS.clienteCriado, 'success');
    escolherCliente(c);
  };

  const criarClienteRapido = async (nome: string): Promise<Cliente | null> => {
    if (!nome.trim()) {
      showToast(ORDENS_PAGE_TEXTS.nomeObrigatorio, 'warning');
      return null;
    }
    // The name is checked above: what is left to refuse is the write, said in this page's short form.
    const r = await criarCliente({ nome: nome.trim() });
    if (!r.ok) {
      showToast(ORDENS_PAGE_TEXTS.erroClienteRapido, 'error');
      return null;
    }
    await clienteCriado(r.cliente);
    return r.cliente;
  };

  const iniciarClienteRapido = (nome: string) => {
    const pendente = criarClienteRapido(nome).finally(() => {
      if (clienteRapido.current === pendente) clienteRapido.current = null;
    });
    clienteRapido.current = pendente;
  };

  const fixarTecnico = (next: TecnicoFixo) => {
    gravarTecnicoFixo(next, chaveLoja());
    setTecFixo(next);
  };

  const toggleFixo = (on: boolean) => {
    if (!on) {
      fixarTecnico({ enabled: false, value: tecFixo.value });
      return;
    }
    const nome = form.tecnico.trim() || tecFixo.value.trim() || getCurrentSession()?.username || '';
    fixarTecnico({ enabled: true, value: nome });
    if (form.tecnico !== nome) dispatch({ type: 'campo', key: 'tecnico', value: nome });
  };

  const mudarTecnico = (v: string) => {
    dispatch({ type: 'campo', key: 'tecnico', value: v });
    if (tecFixo.enabled) fixarTecnico({ enabled: true, value: v });
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    await run(async () => {
      // the button's gate is not the check
      if (editing ? !canEdit() : !canCreate()) {
        showToast(editing ? ORDENS_PAGE_TEXTS.semPermissaoEditar : ORDENS_PAGE_TEXTS.semPermissaoCriar, 'error');
        return;
      }
      const pendente = clienteRapido.current;
      const criado = pendente ? await pendente : null;
      const clienteId = form.clienteId || criado?.id || '';
      if (!clienteId) {
        showToast(ORDENS_PAGE_TEXTS.semCliente, 'warning');
        return;
      }
      let cliente: Cliente | null = criado?.id === clienteId ? criado : null;
      try {
        cliente ??= await lerCliente(clienteId);
      } catch (err) {
        showToast(errorText(err), 'error');
        return;
      }
      if (!cliente) {
        showToast(ORDENS_PAGE_TEXTS.clienteNaoEncontrado, 'error');
        return;
      }
      if (!comporDefeitos(form.defeitos_selecionados, form.defeito_descricao).defeito) {
        showToast(ORDENS_PAGE_TEXTS.semDefeito, 'warning');
        return;
      }
      const valores = motivoDosValores(form);
      if (valores) {
        showToast(valores, 'warning');
        return;
      }
      // a locked months select shows, and so saves, the settings' months
      const f = settings.warranty_months_pinned ? { ...form, warranty_months: settings.default_warranty_months } : form;
      const registro = montarRegistro(f, cliente, totais, decidirTermos(settings, form.warranty_terms_enabled, state.termosTexto));
      const resposta = editing ? await atualizarOrdem(editing.id, registro) : await criarOrdem(registro);
      if (!resposta.ok) {
        showToast(storageFaultText(resposta.motivo || (editing ? ORDENS_PAGE_TEXTS.erroAtualizar : ORDENS_PAGE_TEXTS.erroCriar)), 'error');
        return;
      }
      const saved = resposta.ordem;
      showToast(editing ? ORDENS_PAGE_TEXTS.atualizada(saved.numero) : ORDENS_PAGE_TEXTS.criada(saved.numero), 'success');
      await load();
      resetForm(false);
    });
  };

  const excluir = (o: OrdemServico) => {
    if (!canDelete()) {
      showToast(ORDENS_PAGE_TEXTS.semPermissaoExcluir, 'error');
      return;
    }
    prompt.requestPassword(() => {
      void (async () => {
        if (!canDelete()) {
          showToast(ORDENS_PAGE_TEXTS.semPermissaoExcluir, 'error');
          return;
        }
        if (await deletarOrdem(o.id)) {
          showToast(ORDENS_PAGE_TEXTS.excluida, 'success');
          void load();
        } else {
          showToast(ORDENS_PAGE_TEXTS.erroExcluir, 'error');
        }
      })();
    });
  };

  return (
    <div className="ordens-page page-container">
      <PageHeader
        kicker={ORDENS_PAGE_TEXTS.kicker}
        title={ORDENS_PAGE_TEXTS.titulo}
        actions={
          <Guard allowed={canCreate()} mode="disable" reason={ORDENS_PAGE_TEXTS.semPermissaoCriar}>
            <button type="button" className="btn btn-primary" onClick={abrirNova}>
              {ORDENS_PAGE_TEXTS.novaOrdem}
            </button>
          </Guard>
        }
      />
      <OrdensList ordens={dados.ordens} onNova={abrirNova} onEdit={abrirEdicao} onDelete={excluir} />

      <OrdemFormModal
        state={state}
        dispatch={dispatch}
        saving={saving}
        onSubmit={(e) => void submit(e)}
        onClose={() => dispatch({ type: 'fechar' })}
        onSelectCliente={escolherCliente}
        onQuickCreate={iniciarClienteRapido}
        onNewClient={() => setClienteOpen(true)}
        settings={settings}
        onSettingsSaved={dados.setSettings}
        totais={totais}
        tecFixo={tecFixo}
        onTecnico={mudarTecnico}
        onFixo={toggleFixo}
      />
      <NovoClienteOsModal isOpen={clienteOpen} onClose={() => setClienteOpen(false)} onCreated={clienteCriado} />

      <PasswordPrompt
        isOpen={prompt.isOpen}
        onClose={prompt.handleClose}
        onConfirm={prompt.handleConfirm}
        title={ORDENS_PAGE_TEXTS.confirmarTitulo}
        message={ORDENS_PAGE_TEXTS.confirmarMensagem}
      />
    </div>
  );
}

export default OrdensPage;
