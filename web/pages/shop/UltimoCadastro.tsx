// The purchase page's "Último cadastro" card: the device just bought, its
// receipts, the seller's WhatsApp and the files attached to it.
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { Pessoa, Usado } from '../../shop/types';
import { bucketLabel, type UsadoArquivo } from '../../shop/usados-arquivos';
import { COMPRA_TEXTS } from './compra-usados-model';
import { ReciboButtons } from './UsadosPecas';
import { text, type TamanhoRecibo } from './usados-shared';

interface UltimoCadastroProps {
  usado: Usado;
  vendedor: Pessoa | undefined;
  arquivos: UsadoArquivo[];
  busy: boolean;
  onImprimir: (u: Usado, size: TamanhoRecibo) => void;
  onAbrir: (row: UsadoArquivo) => void;
  onBaixar: (row: UsadoArquivo) => void;
}

export function UltimoCadastro({ usado, vendedor, arquivos, busy, onImprimir, onAbrir, onBaixar }: UltimoCadastroProps) {
  return (
    <section className="usados-card usados-card--spaced">
      <h2>Último cadastro</h2>
      <p className="usados-last-title">{`${usado.titulo} — ${usado.id.slice(0, 8)}...`}</p>
      <div className="usados-last-actions">
        <ReciboButtons
          className="btn-secondary usados-action-button"
          disabled={busy}
          label={(s) => `Imprimir ${s}`}
          onPrint={(size) => onImprimir(usado, size)}
        />
        {vendedor ? <WhatsAppButton telefone={text(vendedor.telefone)} pdfSource={{ type: 'used-purchase', id: usado.id }} /> : null}
      </div>
      <h3 className="usados-section-title">Arquivos</h3>
      {arquivos.length === 0 ? (
        <p className="usados-muted">Nenhum arquivo cadastrado.</p>
      ) : (
        arquivos.map((a) => (
          <div key={a.id} className="usados-file-row">
            <span className="usados-file-main">{`${a.kind === 'photo' ? 'Foto' : 'Documento'} • ${a.originalName || a.path}`}</span>
            <span className="usados-file-badge is-local" title={COMPRA_TEXTS.badgeTitle}>
              {bucketLabel(a.bucket)}
            </span>
            <button type="button" className="btn-secondary usados-inline-button" onClick={() => onAbrir(a)}>
              Abrir
            </button>
            <button type="button" className="btn-secondary usados-inline-button" onClick={() => onBaixar(a)}>
              Baixar
            </button>
          </div>
        ))
      )}
    </section>
  );
}
