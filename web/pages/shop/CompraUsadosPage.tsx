// Buying used devices: the seller, the device, its photos and documents and
// the purchase terms on one screen; below it the stock with thumbnails,
// receipts and deletion behind the deletion code. The data, terms and form
// hooks live in useCompraUsados.ts, texts and stock logic in
// compra-usados-model.ts, the pieces shared with the sale page in
// UsadosPecas.tsx.
import { useMemo, useState } from 'react';
import { errorText } from '../../platform';
import { logger } from '../../diagnostics';
import { formatMoney } from '../../format';
import { printDocumentData } from '../../printing/dispatch';
import { printDocument } from '../../printing/print-entry';
import type { Usado } from '../../shop/types';
import { deletarUsado } from '../../shop/usados';
import { abrirArquivoUsado, arquivosDoUsado, salvarArquivoUsadoComo, type UsadoArquivo } from '../../shop/usados-arquivos';
import { FilePicker } from '../../ui/FilePicker';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { buildCompraUsadoPrintData, COMPRA_TEXTS, contarArquivos, mb, resumoCompra } from './compra-usados-model';
import { CompraTermos } from './CompraTermos';
import { DocumentosUsadosModal } from './DocumentosUsadosModal';
import { EstoqueUsados } from './EstoqueUsados';
import { GaleriaUsados } from './GaleriaUsados';
import { UltimoCadastro } from './UltimoCadastro';
import { AparelhoFields, FormaPagamentoSelect, PessoaFields, UsadosResumo } from './UsadosPecas';
import type { TamanhoRecibo } from './usados-shared';
import { useCompraForm, useCompraUsadosData, useTermosCompra } from './useCompraUsados';

function ArquivosEscolhidos({ files }: { files: readonly File[] }) {
  return (
    <ul className="usados-file-list">
      {files.map((f, i) => (
        <li key={`${f.name}-${i}`}>{`${f.name} (${mb(f.size)})`}</li>
      ))}
    </ul>
  );
}

export function CompraUsadosPage() {
  const { pessoas, setPessoas, estoque, arquivos, online, load } = useCompraUsadosData();
  const { termos, pinned, mudarTermos, alternarFixo } = useTermosCompra();
  const form = useCompraForm({ termos, reload: load, onPessoas: setPessoas });
  const { seller, device, saving } = form;
  const [galeria, setGaleria] = useState<Usado | null>(null);
  const [documentos, setDocumentos] = useState<Usado | null>(null);
  const prompt = usePasswordPrompt();

  const counts = useMemo(() => contarArquivos(arquivos), [arquivos]);
  const resumo = useMemo(() => resumoCompra(estoque, counts), [counts, estoque]);
  const pessoasPorId = useMemo(() => new Map(pessoas.map((p) => [p.id, p])), [pessoas]);

  const imprimir = (u: Usado, size: TamanhoRecibo) => {
    if (size === 'A4') {
      const vendedor = u.vendedorId ? (pessoasPorId.get(u.vendedorId) ?? null) : null;
      printDocumentData(buildCompraUsadoPrintData(u, vendedor, termos), { printMode: 'normal', paperSize: 'A4' });
    } else {
      void printDocument({ type: 'used-purchase', id: u.id, paperWidth: size });
    }
  };

  const excluir = (u: Usado) =>
    prompt.requestPassword(() => {
      void (async () => {
        try {
          if (!(await deletarUsado(u.id))) throw new Error('false');
          showToast(COMPRA_TEXTS.excluida(u.titulo || 'usado'), 'success');
          await load();
        } catch {
          showToast(COMPRA_TEXTS.erroExcluir, 'error');
        }
      })();
    });

  const abrir = async (row: UsadoArquivo) => {
    try {
      await abrirArquivoUsado(row.bucket, row.path, row.originalName, row.mimeType);
    } catch (err) {
      logger.warn('[CompraUsados] Erro ao abrir arquivo:', row.id, err);
      showToast(errorText(err, 'Não foi possível abrir o arquivo.'), 'error');
    }
  };
  const baixar = async (row: UsadoArquivo | undefined) => {
    if (!row) return;
    try {
      await salvarArquivoUsadoComo(row.bucket, row.path, row.originalName, row.mimeType);
    } catch (err) {
      logger.warn('[CompraUsados] Erro ao salvar arquivo:', row.id, err);
      showToast(errorText(err, 'Não foi possível salvar o arquivo.'), 'error');
    }
  };

  const { ultimo } = form;
  const ultimoArquivos = useMemo(
    () => (ultimo ? [...arquivosDoUsado(arquivos, ultimo.id, 'photo'), ...arquivosDoUsado(arquivos, ultimo.id, 'document')] : []),
    [arquivos, ultimo],
  );

  return (
    <div className="page-container usados-page">
      <div className="page-header usados-page-header">
        <span className="usados-page-kicker">Usados</span>
        <h1>Compra de aparelhos usados</h1>
        <p>Cadastre o aparelho, os dados do vendedor e organize anexos no mesmo fluxo.</p>
      </div>
      {!online ? <div className="usados-banner-warning">{COMPRA_TEXTS.offline}</div> : null}

      <UsadosResumo
        cards={[
          ['Itens em estoque', resumo.itens, 'Aparelhos prontos para venda ou consulta.'],
          ['Investimento atual', formatMoney(resumo.investimento), 'Soma das compras em aberto no estoque.'],
          ['Cobertura documental', COMPRA_TEXTS.cobertura(resumo.comFoto, resumo.docsTotal), 'Anexos ajudam no pós-venda e no backup local.'],
        ]}
      />

      <div className="usados-grid">
        <section className="usados-card">
          <h2>Vendedor</h2>
          <PessoaFields value={seller} onChange={form.setS} disabled={saving} nomePlaceholder="Nome do vendedor" />
        </section>

        <section className="usados-card">
          <h2>Aparelho usado</h2>
          <AparelhoFields
            value={device}
            onChange={form.setD}
            disabled={saving}
            tituloLabel="Título *"
            tituloPlaceholder="Ex: iPhone 11 64GB"
            descricaoLabel="Descrição"
            descricaoPlaceholder="Condição do aparelho, detalhes..."
          >
            <label className="usados-label">
              Valor de compra (R$)
              <input
                className="usados-input"
                type="number"
                min={0}
                step="0.01"
                disabled={saving}
                value={device.valorCompra}
                onChange={(e) => form.setD('valorCompra', e.target.value)}
              />
            </label>
            <FormaPagamentoSelect value={device.formaPagamento} disabled={saving} onChange={(v) => form.setD('formaPagamento', v)} />
          </AparelhoFields>
        </section>

        <section className="usados-card">
          <h2>Fotos do aparelho</h2>
          <FilePicker
            label="Fotos do aparelho"
            accept="image/*"
            multiple
            disabled={saving}
            onChange={form.pick('photo')}
            chosen={form.fotos.map((f) => f.name)}
          />
          <p className="usados-hint">Dica: no celular, você pode abrir a câmera diretamente. Máximo: 10MB por foto.</p>
          <ArquivosEscolhidos files={form.fotos} />
        </section>

        <section className="usados-card">
          <h2>Documentos</h2>
          <FilePicker
            label="Documentos"
            accept="image/*,application/pdf"
            multiple
            disabled={saving}
            onChange={form.pick('document')}
            chosen={form.docs.map((f) => f.name)}
          />
          <ArquivosEscolhidos files={form.docs} />
        </section>
      </div>

      <CompraTermos termos={termos} pinned={pinned} busy={saving} onChange={mudarTermos} onToggle={alternarFixo} />

      <div className="usados-actions">
        <button type="button" className="btn-primary" disabled={saving} onClick={() => void form.salvar()}>
          {saving ? 'Salvando compra...' : 'Salvar compra'}
        </button>
      </div>

      {ultimo ? (
        <UltimoCadastro
          usado={ultimo}
          vendedor={ultimo.vendedorId ? pessoasPorId.get(ultimo.vendedorId) : undefined}
          arquivos={ultimoArquivos}
          busy={saving}
          onImprimir={imprimir}
          onAbrir={(a) => void abrir(a)}
          onBaixar={(a) => void baixar(a)}
        />
      ) : null}

      <EstoqueUsados
        estoque={estoque}
        pessoasPorId={pessoasPorId}
        arquivos={arquivos}
        counts={counts}
        busy={saving}
        onFotos={setGaleria}
        onDocumentos={setDocumentos}
        onBaixar={(row) => void baixar(row)}
        onImprimir={imprimir}
        onExcluir={excluir}
      />

      <GaleriaUsados usado={galeria} isOpen={galeria !== null} onClose={() => setGaleria(null)} />
      <DocumentosUsadosModal usado={documentos} isOpen={documentos !== null} onClose={() => setDocumentos(null)} />
      <PasswordPrompt isOpen={prompt.isOpen} onClose={prompt.handleClose} onConfirm={prompt.handleConfirm} />
    </div>
  );
}
