// Selling used devices, from stock or one-off, to a picked or typed buyer,
// with warranty and its terms; the list of sales with reprints and deletion
// behind the deletion code. The data, warranty and form hooks live in
// useVendaUsados.ts, texts and receipt data in venda-usados-model.ts, the
// pieces shared with the purchase page in UsadosPecas.tsx.
import { useEffect, useMemo } from 'react';
import { formatMoney } from '../../format';
import { printDocumentData } from '../../printing/dispatch';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { VendaUsado } from '../../shop/types';
import { deletarVendaUsado } from '../../shop/usados';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { GarantiaUsado } from './GarantiaUsado';
import { ReciboButtons, UsadosResumo } from './UsadosPecas';
import { text, type TamanhoRecibo } from './usados-shared';
import { useGarantia, useVendaForm, useVendaUsadosData } from './useVendaUsados';
import { CompradorCard, VendaItemCard, VendaTermosCard } from './VendaUsadosCampos';
import { VendasUsadosLista } from './VendasUsadosLista';
import { buildVendaUsadoPrintData, resumoVendasUsados, VENDA_USADOS_TEXTS, type Ultima } from './venda-usados-model';

export function VendaUsadosPage() {
  const data = useVendaUsadosData();
  const { pessoas, usados, estoque, vendas, loaded, ultima, setUltima, load } = data;
  const garantia = useGarantia();
  const form = useVendaForm({
    pessoas,
    garantia,
    onComprador: (p) => data.setPessoas((ps) => [p, ...ps]),
    onVendida: setUltima,
    reload: load,
  });
  const prompt = usePasswordPrompt();
  const { modo, setModo } = form;

  useEffect(() => {
    if (loaded && modo === 'estoque' && estoque.length === 0) setModo('avulso');
  }, [loaded, modo, estoque.length, setModo]);

  const usadosPorId = useMemo(() => new Map(usados.map((u) => [u.id, u])), [usados]);
  const pessoasPorId = useMemo(() => new Map(pessoas.map((p) => [p.id, p])), [pessoas]);
  const resumo = useMemo(() => resumoVendasUsados(vendas), [vendas]);
  const selecionado = form.usadoId ? usadosPorId.get(form.usadoId) : undefined;

  const imprimir = (u: Ultima, size: TamanhoRecibo) => {
    if (size === 'A4') printDocumentData(u.printData, { paperSize: 'A4', printMode: 'normal' });
    else void printDocument({ type: 'used-sale', id: u.id, paperWidth: size });
  };
  const reimprimir = (v: VendaUsado, size: TamanhoRecibo) => {
    const u: Ultima = {
      id: v.id,
      printData: buildVendaUsadoPrintData(v, usadosPorId.get(v.usadoId) ?? null, v.compradorId ? (pessoasPorId.get(v.compradorId) ?? null) : null),
    };
    setUltima(u);
    imprimir(u, size);
  };
  const excluir = (v: VendaUsado) =>
    prompt.requestPassword(() => {
      void (async () => {
        try {
          if (!(await deletarVendaUsado(v.id))) throw new Error('false');
          showToast(VENDA_USADOS_TEXTS.excluida, 'success');
          await load();
        } catch {
          showToast(VENDA_USADOS_TEXTS.erroExcluir, 'error');
        }
      })();
    });

  return (
    <div className="page-container usados-page">
      <div className="page-header usados-page-head">
        <div>
          <h1>🧾 Compra &amp; Venda (Usados) — Venda</h1>
          <p>Selecione um item em estoque, comprador e confirme a venda</p>
        </div>
        {ultima ? (
          <div className="usados-page-head-actions">
            <ReciboButtons label={(s) => `🖨️ ${s}`} title={(s) => `Imprimir última venda em ${s}`} onPrint={(size) => imprimir(ultima, size)} />
            <WhatsAppButton telefone={text(ultima.printData.clienteTelefone)} pdfSource={{ printData: ultima.printData }} />
          </div>
        ) : null}
      </div>

      <UsadosResumo
        cards={[
          ['Estoque disponível', estoque.length, 'Itens prontos para venda imediata.'],
          ['Vendas registradas', vendas.length, 'Histórico consolidado do módulo de usados.'],
          ['Hoje / Ticket médio', `${formatMoney(resumo.hoje)} • ${formatMoney(resumo.media)}`, 'Leitura rápida da operação sem abrir relatórios.'],
        ]}
      />

      <div className="usados-grid">
        <VendaItemCard form={form} estoque={estoque} selecionado={selecionado} loaded={loaded} />
        <CompradorCard form={form} pessoas={pessoas} />
        <VendaTermosCard form={form} />
        <GarantiaUsado garantia={garantia} />
      </div>

      <div className="usados-actions">
        <button type="button" className="btn-primary" disabled={form.busy} onClick={() => void form.confirmar()}>
          {form.busy ? '⏳ Confirmando...' : '✅ Confirmar Venda'}
        </button>
      </div>
      {form.erro ? (
        <div className="usados-card usados-card--status usados-card--status-error" role="alert">
          {form.erro}
        </div>
      ) : null}
      {form.ok ? <div className="usados-card usados-card--status usados-card--status-success">{form.ok}</div> : null}

      {vendas.length > 0 ? (
        <VendasUsadosLista vendas={vendas} usadosPorId={usadosPorId} pessoasPorId={pessoasPorId} onReimprimir={reimprimir} onExcluir={excluir} />
      ) : null}

      <PasswordPrompt isOpen={prompt.isOpen} onClose={prompt.handleClose} onConfirm={prompt.handleConfirm} />
    </div>
  );
}
