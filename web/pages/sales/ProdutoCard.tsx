// One product of the catalogue: the card of the paged view and the row of the
// virtualised fast view, with the photo (or the initials), pinning for quick
// selling and edit/delete for those allowed.
import { Guard } from '../../access/Guard';
import { canDelete, canEdit } from '../../access/permissions';
import { temFotoValida } from '../../sales/catalogo';
import type { Produto } from '../../sales/types';
import { formatMoney } from '../../format';

const PRODUTO_CARD_TEXTS = {
  abrirFoto: 'Abrir foto',
  editar: 'Editar',
  editarTitulo: 'Editar produto',
  excluir: 'Excluir',
  excluirTitulo: 'Excluir produto',
  fixar: 'Fixar',
  desfixar: 'Desfixar',
  fixarCartao: 'Fixar produto para venda rápida',
  desfixarCartao: 'Desafixar produto',
  ativo: 'Ativo',
  inativo: 'Inativo',
} as const;

const T = PRODUTO_CARD_TEXTS;
const INITIALS = 'KS';

function dataBr(iso: unknown): string {
  const d = typeof iso === 'string' ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? d.toLocaleDateString('pt-BR') : '';
}

function marcaModelo(p: Produto): string {
  return [p.marca, p.modelo].filter((v) => typeof v === 'string' && v !== '').join(' ');
}

export interface ProdutoAcoesProps {
  produto: Produto;
  fixado: boolean;
  onFoto: (p: Produto) => void;
  onFixar: (p: Produto) => void;
  onEditar: (p: Produto) => void;
  onExcluir: (p: Produto) => void;
}

function Foto({ produto: p, className, onFoto }: { produto: Produto; className: string; onFoto: (p: Produto) => void }) {
  return temFotoValida(p) ? (
    <button type="button" className={`${className} produto-foto-btn`} title={T.abrirFoto} aria-label={T.abrirFoto} onClick={() => onFoto(p)}>
      <img src={p.fotoDataUrl} alt={p.nome} />
    </button>
  ) : (
    <span className={`${className} produto-iniciais`} aria-hidden="true">
      {INITIALS}
    </span>
  );
}

function EditarExcluir({
  produto: p,
  compact,
  onEditar,
  onExcluir,
}: Pick<ProdutoAcoesProps, 'produto' | 'onEditar' | 'onExcluir'> & { compact: boolean }) {
  return (
    <>
      <Guard allowed={canEdit()}>
        <button type="button" className={compact ? 'btn-icon' : 'btn-secondary btn-sm'} title={T.editarTitulo} onClick={() => onEditar(p)}>
          {compact ? '✏️' : T.editar}
        </button>
      </Guard>
      <Guard allowed={canDelete()}>
        <button type="button" className={compact ? 'btn-icon' : 'btn-danger btn-sm'} title={T.excluirTitulo} onClick={() => onExcluir(p)}>
          {compact ? '🗑️' : T.excluir}
        </button>
      </Guard>
    </>
  );
}

const Status = ({ ativo }: { ativo: boolean }) => (
  <span className={ativo ? 'produto-status ativo' : 'produto-status inativo'}>{ativo ? T.ativo : T.inativo}</span>
);

export function ProdutoLinha(props: ProdutoAcoesProps) {
  const { produto: p, fixado } = props;
  return (
    <div className={p.ativo ? 'produto-linha' : 'produto-linha produto-linha-inativa'}>
      <button type="button" className="btn-icon produto-pin" title={fixado ? T.desfixar : T.fixar} onClick={() => props.onFixar(p)}>
        {fixado ? '📌' : '📍'}
      </button>
      <Foto produto={p} className="produto-linha-foto" onFoto={props.onFoto} />
      <div className="produto-linha-info">
        <div className="produto-linha-nome">
          <strong title={p.nome}>{p.nome}</strong>
          {p.categoria ? (
            <span className="chip produto-categoria" title={p.categoria}>
              {p.categoria}
            </span>
          ) : null}
        </div>
        <div className="produto-linha-sub" title={marcaModelo(p) || undefined}>
          {marcaModelo(p)}
        </div>
      </div>
      <div className="produto-linha-numeros">
        <span>Preço: {formatMoney(p.preco)}</span>
        <span>Estoque: {p.estoque}</span>
        <Status ativo={p.ativo} />
      </div>
      <div className="produto-linha-acoes">
        <EditarExcluir produto={p} compact={false} onEditar={props.onEditar} onExcluir={props.onExcluir} />
      </div>
    </div>
  );
}

export function ProdutoCard(props: ProdutoAcoesProps) {
  const { produto: p, fixado } = props;
  return (
    <div className={p.ativo ? 'produto-card' : 'produto-card produto-card-inativo'}>
      <div className="produto-card-topo">
        <Foto produto={p} className="produto-card-foto" onFoto={props.onFoto} />
        <div className="produto-card-titulo">
          <h3>{p.nome}</h3>
          {marcaModelo(p) ? <p className="produto-card-sub">{marcaModelo(p)}</p> : null}
          {p.categoria ? <span className="chip produto-categoria">{p.categoria}</span> : null}
        </div>
        <div className="produto-card-acoes">
          <button type="button" className="btn-icon produto-pin" title={fixado ? T.desfixarCartao : T.fixarCartao} onClick={() => props.onFixar(p)}>
            {fixado ? '📌' : '📍'}
          </button>
          <EditarExcluir produto={p} compact onEditar={props.onEditar} onExcluir={props.onExcluir} />
        </div>
      </div>
      {p.descricao ? <p className="produto-card-descricao">{p.descricao}</p> : null}
      <div className="produto-card-info">
        <p>
          <strong>Preço:</strong> {formatMoney(p.preco)}
        </p>
        {typeof p.custo === 'number' && p.custo !== 0 ? (
          <p>
            <strong>Custo:</strong> {formatMoney(p.custo)}
          </p>
        ) : null}
        <p className={p.estoque === 0 ? 'produto-estoque-zero' : undefined}>
          <strong>Estoque:</strong> {p.estoque}
        </p>
        {p.codigoBarras ? (
          <p>
            <strong>Código:</strong> {p.codigoBarras}
          </p>
        ) : null}
      </div>
      <div className="produto-card-rodape">
        <Status ativo={p.ativo} />
        <span className="produto-card-data">{dataBr(p.created_at)}</span>
      </div>
    </div>
  );
}
