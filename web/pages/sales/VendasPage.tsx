// The point of sale: the store's sales newest first with search, receipt
// printing, 80 mm PDF and deletion behind the deletion code; and the sale
// form (catalogue, manual and quick-sale lines, customer, payment, warranty,
// discount, notes) with its live money summary. The sale service checks,
// numbers, saves and posts; the page computes the totals and the fee.
//
// The page composes: `useVendasList` (the list, one page at a time from the
// host's index), `useCatalogoVenda` (what
// the form picks from), `useTaxaVenda` (the fee), `useVendaForm` (the form),
// `VendaCard` and `VendaFormulario`.
//
// Easy to get wrong:
// - a sale saved while a double click is still arriving: one save at a time;
// - "+ Item" before the catalogue has answered adds a line that waits for
//   it; only a catalogue that answered empty says there are no products.
import { errorText } from '../../platform';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router';
import { Guard } from '../../access/Guard';
import { canCreate, canDelete } from '../../access/permissions';
import { togglePinnedProduct } from '../../sales/produtos';
import { SearchBar } from '../../sales/SearchBar';
import type { Venda } from '../../sales/types';
import { criarVenda, deletarVenda, VENDA_TEXTS } from '../../sales/vendas';
import { criarCliente, lerCliente } from '../../shop/clientes';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageToolbar } from '../../ui/PageToolbar';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { useDebounce } from '../../ui/useDebounce';
import { publishListDiagnostics, searchSummary } from '../../diagnostics/list-diagnostics';
import { pluralCount } from '../../format';
import { itensComProdutoAtual, itensDaVenda, lerProdutosDasLinhas, montarPayloadVenda, VENDAS_PAGE_TEXTS as T, vendedorAtual } from './vendas-model';
import { useCatalogoVenda } from './useCatalogoVenda';
import { useTaxaVenda } from './useTaxaVenda';
import { useTotaisVenda, useVendaForm } from './useVendaForm';
import { useVendasList } from './useVendasList';
import { VendasLista } from './VendasLista';
import { VendasCabecalho } from './VendasCabecalho';
import { VENDA_FORM_ID, VendaFormulario } from './VendaFormulario';
import { storageFaultText } from '../../data';
import { HistoricoIncompleto } from '../../ui/HistoricoIncompleto';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

// A refusal the seller fixes in the cart (a line to take out, a quantity to
// lower) is a warning; the rest are errors.
function tipoDoAviso(motivo: string): 'warning' | 'error' {
  return motivo === VENDA_TEXTS.produtoNaoEncontrado || /estoque insuficiente/i.test(motivo) ? 'warning' : 'error';
}

export function VendasPage() {
  const { pathname } = useLocation();
  const catalogo = useCatalogoVenda();

  const [aberto, setAberto] = useState(false);
  const [rapida, setRapida] = useState(false);
  const venda = useVendaForm();
  const { form, linhas } = venda;
  const taxaPercentual = useTaxaVenda(form.formaPagamento, form.parcelas);
  const totais = useTotaisVenda(linhas, form, taxaPercentual);

  const { busy: submitting, run } = useSubmitOnce();
  const sujoRef = useRef(false);
  const vivo = useRef(true);
  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
    };
  }, []);
  const [busca, setBusca] = useState('');
  // The search field keeps its own text: "Limpar busca" starts a fresh one.
  const [searchBarKey, setSearchBarKey] = useState(0);
  const buscaDebounced = useDebounce(busca, 250);
  const lista = useVendasList(buscaDebounced);
  const { carregado, pagination } = lista;
  const prompt = usePasswordPrompt();

  // ---- the form ------------------------------------------------------------

  const abrir = (modoRapido: boolean) => {
    venda.iniciar();
    setRapida(modoRapido);
    setAberto(true);
  };

  const fechar = () => {
    venda.resetar();
    setAberto(false);
  };

  // "Cancelar" asks the dialog's own question before dropping a filled form.
  const cancelar = () => {
    if (sujoRef.current && !globalThis.confirm?.(T.naoSalvo)) return;
    fechar();
  };

  // Before the catalogue has answered the new line waits for it.
  const adicionarItem = () => {
    if (catalogo.semProdutos) {
      showToast(T.semProdutosCadastrados, 'warning');
      return;
    }
    venda.novaLinha(false);
  };

  const desafixar = (id: string) => {
    const r = togglePinnedProduct(id);
    catalogo.setPinnedIds(r.ids);
    showToast(r.pinned ? T.fixado : T.removido, 'info');
  };

  const criarClienteRapido = async (nome: string) => {
    // A name typed in the picker is never blank: what is left to refuse is the write, said in this page's short form.
    const r = await criarCliente({ nome: nome.trim() });
    if (!r.ok) {
      showToast(storageFaultText(T.erroCriarCliente), 'error');
      return;
    }
    const novo = r.cliente;
    showToast(T.clienteCriado, 'success');
    venda.mudar({ clienteId: novo.id });
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    await run(async () => {
      try {
        if (linhas.length === 0) {
          showToast(T.semItens, 'error');
          return;
        }
        if (linhas.some((l) => l.isManual && (!l.produtoNome.trim() || !(l.precoUnitario > 0)))) {
          showToast(T.manualInvalido, 'error');
          return;
        }
        if (totais.totalFinal < 0) {
          showToast(T.descontoMaior, 'error');
          return;
        }
        const itens = itensDaVenda(linhas);
        // The chosen customer and products as stored now, read by id from the index.
        const [cliente, produtosAtuais] = await Promise.all([lerCliente(form.clienteId), lerProdutosDasLinhas(itens)]);
        const payload = montarPayloadVenda({
          vendaId: venda.vendaId,
          form,
          cliente,
          itens: itensComProdutoAtual(itens, produtosAtuais),
          totais,
          taxaPercentual,
          vendedor: vendedorAtual(),
        });
        const resposta = await criarVenda(payload);
        if (resposta.ok) {
          showToast(T.registrada(totais.totalLiquido), 'success');
          venda.resetar();
          setAberto(false);
          void lista.recarregar();
          return;
        }
        showToast(resposta.motivo || T.erroRegistrar, tipoDoAviso(resposta.motivo));
      } catch (err) {
        showToast(errorText(err, T.erroInesperado), 'error');
      }
    });
  };

  const excluir = (v: Venda) => {
    prompt.requestPassword(() => {
      void (async () => {
        if (await deletarVenda(v.id)) {
          showToast(T.excluida, 'success');
          void lista.recarregar();
        } else {
          showToast(T.erroExcluir, 'error');
        }
      })();
    });
  };

  // ---- the list ------------------------------------------------------------

  const buscaAtiva = buscaDebounced.trim() !== '';
  const { total, totalGeral } = lista;

  useEffect(() => {
    if (!carregado) return;
    publishListDiagnostics({
      key: 'vendas',
      route: pathname,
      totalCount: totalGeral,
      visibleCount: total,
      hasActiveFilter: buscaAtiva,
      filterSummary: searchSummary(buscaDebounced),
    });
  }, [carregado, totalGeral, total, buscaAtiva, buscaDebounced, pathname]);

  const podeCriar = canCreate();
  const podeExcluir = canDelete();
  const sujo = !submitting && venda.preenchido;
  sujoRef.current = sujo;

  const header = <VendasCabecalho podeCriar={podeCriar} onAbrir={abrir} />;

  if (lista.erroCarga !== null) {
    return (
      <div className="vendas-page page-container">
        {header}
        <EmptyState
          icon="⚠️"
          title={T.falhaCarregarTitulo}
          message={T.falhaCarregar(lista.erroCarga)}
          action={{ label: 'Tentar novamente', onClick: () => window.location.reload() }}
        />
      </div>
    );
  }

  return (
    <div className="vendas-page page-container">
      {header}
      <PageToolbar
        left={<SearchBar key={searchBarKey} placeholder="Buscar por número, cliente, vendedor, produto..." onSearch={setBusca} />}
        right={<span className="vendas-count">{pluralCount(total, 'venda', 'vendas')}</span>}
      />
      {carregado ? <HistoricoIncompleto completo={lista.completo} /> : null}

      <VendasLista
        carregado={carregado}
        mostrarSkeleton={lista.mostrarSkeleton}
        total={total}
        pagination={pagination}
        podeCriar={podeCriar}
        podeExcluir={podeExcluir}
        onNova={() => abrir(false)}
        onLimparBusca={() => {
          setBusca('');
          setSearchBarKey((k) => k + 1);
        }}
        onExcluir={excluir}
      />

      <Modal
        isOpen={aberto}
        onClose={fechar}
        title={rapida ? 'Venda rápida' : 'Nova venda'}
        size="lg"
        isDirty={sujo}
        autoDetectFormDirty={false}
        closeConfirmMessage={T.naoSalvo}
        footer={
          <>
            <span className="modal-hint">Ctrl+Enter salva</span>
            <button type="button" className="btn-secondary" onClick={cancelar}>
              Cancelar
            </button>
            <Guard allowed={podeCriar} mode="disable" reason="Sem permissão para criar">
              <button type="submit" form={VENDA_FORM_ID} className="btn-primary" disabled={submitting}>
                {submitting ? 'Processando...' : 'Finalizar Venda'}
              </button>
            </Guard>
          </>
        }
      >
        <VendaFormulario
          venda={venda}
          rapida={rapida}
          fixados={catalogo.fixados}
          totais={totais}
          taxaPercentual={taxaPercentual}
          podeCriar={podeCriar}
          onSubmit={submit}
          onAdicionarItem={adicionarItem}
          onDesafixar={desafixar}
          onCriarCliente={(nome) => void criarClienteRapido(nome)}
        />
      </Modal>
      <PasswordPrompt
        isOpen={prompt.isOpen}
        onClose={prompt.handleClose}
        onConfirm={prompt.handleConfirm}
        title={T.confirmarTitulo}
        message={T.confirmarMensagem}
      />
    </div>
  );
}

export default VendasPage;
