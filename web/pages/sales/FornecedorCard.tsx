// One supplier of the register: name, status, site and WhatsApp, with edit
// and delete for those allowed.
import { Guard } from '../../access/Guard';
import { canDelete, canEdit } from '../../access/permissions';
import { openExternalUrl } from '../../ui/openExternalUrl';
import { WhatsAppIcon } from '../../ui/WhatsAppIcon';
import type { Fornecedor } from '../../sales/fornecedores';

export type { Fornecedor };

const MENSAGEM_WHATSAPP = 'Olá, estou entrando em contato pelo sistema Kestrova';

// The address to open: as stored when it already names a web scheme (in any
// case), else with the secure scheme in front.
export function siteUrl(site: string): string {
  const s = site.trim();
  return /^https?:\/\//i.test(s) ? s : `https://${s}`;
}

export function FornecedorCard({
  fornecedor: f,
  onEditar,
  onExcluir,
}: {
  fornecedor: Fornecedor;
  onEditar: (f: Fornecedor) => void;
  onExcluir: (f: Fornecedor) => void;
}) {
  return (
    <div className={`fornecedor-card${f.ativo === false ? ' inativo' : ''}`}>
      <h3>
        {f.nome}
        {f.ativo === false && <span className="fornecedor-inativo"> Inativo</span>}
      </h3>
      <div className="fornecedor-badges">
        <span className="fornecedor-badge">{f.ativo === false ? 'Inativo' : 'Ativo'}</span>
        {f.telefone && <span className="fornecedor-badge">WhatsApp</span>}
        {f.site && <span className="fornecedor-badge">Site</span>}
      </div>
      {f.site && (
        <a
          className="fornecedor-site"
          href={siteUrl(f.site)}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(e) => {
            e.preventDefault();
            void openExternalUrl(siteUrl(f.site!));
          }}
        >
          Acessar site
        </a>
      )}
      {f.telefone && (
        <p className="fornecedor-telefone">
          {f.telefone} <WhatsAppIcon telefone={f.telefone} mensagem={MENSAGEM_WHATSAPP} />
        </p>
      )}
      <div className="fornecedor-actions">
        <Guard allowed={canEdit()}>
          <button type="button" className="btn-secondary" onClick={() => onEditar(f)}>
            Editar
          </button>
        </Guard>
        <Guard allowed={canDelete()}>
          <button type="button" className="btn-secondary" onClick={() => onExcluir(f)}>
            Excluir
          </button>
        </Guard>
      </div>
    </div>
  );
}
