// The purchase page's "Em estoque" card: the stock search, the cards with
// their first photo, file, print and delete actions, and the pager.
//
// Easy to get wrong: thumbnails are read only for the page of stock shown,
// once per photo count, and their addresses released when replaced or when
// the page goes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { formatMoney, normalizeSearch } from '../../format';
import type { Pessoa, Usado } from '../../shop/types';
import { arquivosDoUsado, readUsadoFile, type UsadoArquivo } from '../../shop/usados-arquivos';
import { Pagination } from '../../ui/Pagination';
import { usePagination } from '../../ui/usePagination';
import { filtrarEstoque, indexarEstoque, type Counts } from './compra-usados-model';
import { ReciboButtons } from './UsadosPecas';
import type { TamanhoRecibo } from './usados-shared';

function useThumbs(shown: readonly Usado[], counts: Map<string, Counts>, arquivos: readonly UsadoArquivo[]) {
  const [thumbs, setThumbs] = useState<Record<string, string>>({});
  const thumbState = useRef(new Map<string, { count: number; url: string | null }>());
  useEffect(() => {
    let abandoned = false;
    const due = shown.filter((u) => {
      const n = counts.get(u.id)?.photos ?? 0;
      return n > 0 && thumbState.current.get(u.id)?.count !== n;
    });
    if (due.length === 0) return undefined;
    void (async () => {
      const results: Array<[string, number, string | null]> = [];
      for (const u of due) {
        const n = counts.get(u.id)?.photos ?? 0;
        const first = arquivosDoUsado(arquivos, u.id, 'photo')[0];
        const blob = first ? await readUsadoFile(first.path, first.mimeType) : null;
        if (abandoned) return;
        results.push([u.id, n, blob ? URL.createObjectURL(blob) : null]);
      }
      const next: Record<string, string> = {};
      for (const [id, count, url] of results) {
        const old = thumbState.current.get(id)?.url;
        if (old) URL.revokeObjectURL(old);
        thumbState.current.set(id, { count, url });
        if (url) next[id] = url;
      }
      setThumbs((t) => ({ ...t, ...next }));
    })();
    return () => {
      abandoned = true;
    };
  }, [shown, counts, arquivos]);
  useEffect(
    () => () => {
      for (const { url } of thumbState.current.values()) if (url) URL.revokeObjectURL(url);
      thumbState.current.clear();
    },
    [],
  );
  return thumbs;
}

interface EstoqueUsadosProps {
  estoque: Usado[];
  pessoasPorId: Map<string, Pessoa>;
  arquivos: UsadoArquivo[];
  counts: Map<string, Counts>;
  busy: boolean;
  onFotos: (u: Usado) => void;
  onDocumentos: (u: Usado) => void;
  onBaixar: (row: UsadoArquivo | undefined) => void;
  onImprimir: (u: Usado, size: TamanhoRecibo) => void;
  onExcluir: (u: Usado) => void;
}

export function EstoqueUsados({
  estoque,
  pessoasPorId,
  arquivos,
  counts,
  busy,
  onFotos,
  onDocumentos,
  onBaixar,
  onImprimir,
  onExcluir,
}: EstoqueUsadosProps) {
  const [busca, setBusca] = useState('');
  const q = normalizeSearch(busca.trim());
  const indice = useMemo(() => indexarEstoque(estoque, pessoasPorId), [estoque, pessoasPorId]);
  const filtrado = useMemo(() => (q ? filtrarEstoque(indice, q) : estoque), [indice, estoque, q]);
  const pagination = usePagination(filtrado, { itemsPerPage: 8, resetKeys: [estoque.length, q] });
  const thumbs = useThumbs(pagination.paginatedItems, counts, arquivos);

  return (
    <section className="usados-card usados-card--spaced">
      <h2>Em estoque</h2>
      {estoque.length > 0 ? (
        <div className="usados-stock-toolbar">
          <label className="usados-label">
            Buscar no estoque
            <input
              className="usados-input usados-stock-search"
              placeholder="Modelo, IMEI, vendedor, telefone..."
              value={busca}
              onChange={(e) => setBusca(e.target.value)}
            />
          </label>
          <span className="usados-stock-count">{`${filtrado.length} de ${estoque.length} item(ns)`}</span>
        </div>
      ) : null}
      {estoque.length === 0 ? (
        <p className="usados-muted">Nenhum usado em estoque.</p>
      ) : filtrado.length === 0 ? (
        <p className="usados-muted">Nenhum usado encontrado para esta busca.</p>
      ) : (
        <div className="usados-estoque-grid">
          {pagination.paginatedItems.map((u) => {
            const c = counts.get(u.id) ?? { photos: 0, docs: 0 };
            return (
              <div key={u.id} className="usado-estoque-card">
                <div className="usado-miniatura">
                  {thumbs[u.id] ? (
                    <img className="usado-miniatura-img" src={thumbs[u.id]} alt={u.titulo} />
                  ) : (
                    <span className="usado-miniatura-placeholder">KS</span>
                  )}
                </div>
                <div className="usado-info">
                  <strong>{u.titulo}</strong>
                  <span className="usado-imei">{u.imei || 'IMEI não informado'}</span>
                  <span className="usado-valor">{formatMoney(u.valorCompra)}</span>
                </div>
                <div className="usados-stock-actions">
                  {c.photos > 0 ? (
                    <div className="usados-stock-file-row">
                      <button type="button" className="btn-secondary usados-stock-inline-btn" disabled={busy} onClick={() => onFotos(u)}>
                        {`Ver fotos (${c.photos})`}
                      </button>
                      <button
                        type="button"
                        className="btn-secondary usados-stock-inline-btn"
                        disabled={busy}
                        onClick={() => onBaixar(arquivosDoUsado(arquivos, u.id, 'photo')[0])}
                      >
                        Baixar foto
                      </button>
                    </div>
                  ) : null}
                  {c.docs > 0 ? (
                    <div className="usados-stock-file-row">
                      <button
                        type="button"
                        className="btn-secondary usados-stock-inline-btn btn-ver-docs"
                        disabled={busy}
                        onClick={() => onDocumentos(u)}
                      >
                        {`Ver documentos (${c.docs})`}
                      </button>
                      <button
                        type="button"
                        className="btn-secondary usados-stock-inline-btn"
                        disabled={busy}
                        onClick={() => onBaixar(arquivosDoUsado(arquivos, u.id, 'document')[0])}
                      >
                        Baixar doc
                      </button>
                    </div>
                  ) : null}
                  <ReciboButtons
                    className="btn-secondary usados-action-button"
                    disabled={busy}
                    label={(s) => `Imprimir ${s}`}
                    title={(s) => (s === 'A4' ? 'Imprimir A4' : `Imprimir recibo ${s}`)}
                    onPrint={(size) => onImprimir(u, size)}
                  />
                  <button
                    type="button"
                    className="btn-danger usados-danger-button"
                    disabled={busy}
                    title="Excluir compra (requer senha)"
                    onClick={() => onExcluir(u)}
                  >
                    Excluir
                  </button>
                  {c.photos === 0 ? <span className="usado-sem-fotos">Sem fotos</span> : null}
                </div>
              </div>
            );
          })}
        </div>
      )}
      {filtrado.length > 0 ? <Pagination pager={pagination} itemLabelPlural="aparelhos usados" /> : null}
    </section>
  );
}
