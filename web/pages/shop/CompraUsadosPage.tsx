// Buying used devices: the seller, the device, its photos and documents and
// the purchase terms on one screen; below it the stock with thumbnails,
// receipts and deletion behind the deletion code.
//
// Easy to get wrong: the saving flag is a ref as well as state (a fast
// double click passes a state flag); loads run one at a time, a load asked
// for meanwhile starts 80 ms after; thumbnails are read only for the page of
// stock shown, once per photo count, and their addresses released when
// replaced or when the page goes.
import { useEffect, useMemo, useRef, useState, type ChangeEvent } from 'react';
import { errorText } from '../../platform';
import { hydratePref, readPrefBool, readPrefString, setPref } from '../../access/prefs';
import { isOnline, pessoasRepo, usadosArquivosRepo, usadosRepo } from '../../data';
import { logger } from '../../diagnostics';
import { printDocumentData } from '../../printing/dispatch';
import { printDocument } from '../../printing/print-entry';
import type { PrintData } from '../../printing/types';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { criarPessoa, listarPessoas } from '../../shop/pessoas';
import type { Pessoa, Usado } from '../../shop/types';
import { criarUsado, deletarUsado, listarUsadosEmEstoque } from '../../shop/usados';
import {
  abrirArquivoUsado,
  anexarDocumentoUsado,
  anexarFotoUsado,
  arquivosDoUsado,
  bucketLabel,
  listarArquivosUsados,
  readUsadoFile,
  salvarArquivoUsadoComo,
  type UsadoArquivo,
} from '../../shop/usados-arquivos';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { DocumentosUsadosModal } from './DocumentosUsadosModal';
import { GaleriaUsados } from './GaleriaUsados';
import { contactError, formatMoney, normalizeSearch } from '../../format';
import { FilePicker } from '../../ui/FilePicker';

export const TERMO_COMPRA_PADRAO = [
  'TERMO DE COMPRA (USADOS)',
  '',
  'Declaro que sou o(a) legítimo(a) proprietário(a) do aparelho descrito nesta compra e que o estou vendendo de livre e espontânea vontade.',
  '',
  'O vendedor declara estar ciente de que o aparelho poderá passar por testes e verificação de procedência.',
  '',
  `Assinatura do Vendedor: ${'_'.repeat(30)}`,
  `Assinatura do Comprador: ${'_'.repeat(29)}`,
  'Data: ____/____/________',
].join('\n');

export const TERMS_VALUE_KEY = 'kestrova:usados:purchase_terms_value';
export const TERMS_PINNED_KEY = 'kestrova:usados:purchase_terms_pinned';

export const MAX_FILE_BYTES = 10 * 1024 * 1024;
// This platform's MIME table types .heic as image/heif: both are HEIC photos.
export const FOTO_TYPES = ['image/jpeg', 'image/jpg', 'image/png', 'image/webp', 'image/heic', 'image/heif'];
export const DOC_TYPES = ['application/pdf', 'image/jpeg', 'image/jpg', 'image/png'];

export const COMPRA_TEXTS = {
  tituloObrigatorio: 'Título do usado é obrigatório.',
  vendedorObrigatorio: 'Nome do vendedor é obrigatório.',
  erroVendedor: 'Erro ao salvar vendedor.',
  erroUsado: 'Erro ao salvar usado.',
  erroCompra: 'Erro ao salvar compra',
  salvaComArquivos: (n: number, offline: boolean) => `Compra salva! ${n} arquivo(s) anexado(s)${offline ? ' (offline)' : ''}`,
  salvaSemArquivos: 'Compra salva com sucesso!',
  salvaComFalhas: (k: number, nomes: string[]) => `Compra salva, mas ${k} arquivo(s) falharam. Falharam: ${nomes.join(', ')}`,
  muitoGrande: (nome: string) => `❌ "${nome}" muito grande (máx: 10MB)`,
  fotoInvalida: (nome: string) => `❌ "${nome}" não é uma imagem válida`,
  docInvalido: (nome: string) => `❌ "${nome}" deve ser PDF, JPG ou PNG`,
  fotosAdicionadas: (n: number) => `✅ ${n} foto(s) adicionada(s)`,
  docsAdicionados: (n: number) => `✅ ${n} documento(s) adicionado(s)`,
  excluida: (titulo: string) => `✅ Compra "${titulo}" excluída e estornada!`,
  erroExcluir: '❌ Erro ao excluir compra',
  offline: 'Você está offline. Os anexos (fotos/documentos) serão salvos no aparelho e entram no Backup.',
  badgeTitle: 'Arquivo salvo apenas no armazenamento local/offline e coberto pelo backup.',
} as const;

const RELOAD_EVENTS = ['storage', 'kestrova-venda-usado-criada', 'kestrova-venda-usado-deletada', 'kestrova-usado-deletado', 'kestrova:sqlite-ready', 'kestrova:store-changed'];

const FORMAS: Array<[string, string]> = [
  ['dinheiro', 'Dinheiro'],
  ['pix', 'PIX'],
  ['debito', 'Débito'],
  ['credito', 'Crédito'],
  ['boleto', 'Boleto'],
  ['outro', 'Outro'],
];

const mb = (bytes: number) => `${(bytes / (1024 * 1024)).toFixed(2)}MB`;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

export interface PickResult {
  accepted: File[];
  errors: string[];
}

// The picker's check, in the order of the toasts: size first, then type.
export function checkPicked(files: readonly File[], kind: 'photo' | 'document'): PickResult {
  const accepted: File[] = [];
  const errors: string[] = [];
  for (const f of files) {
    if (f.size > MAX_FILE_BYTES) errors.push(COMPRA_TEXTS.muitoGrande(f.name));
    else if (kind === 'photo' && !FOTO_TYPES.includes(f.type)) errors.push(COMPRA_TEXTS.fotoInvalida(f.name));
    else if (kind === 'document' && !DOC_TYPES.includes(f.type)) errors.push(COMPRA_TEXTS.docInvalido(f.name));
    else accepted.push(f);
  }
  return { accepted, errors };
}

export function buildCompraUsadoPrintData(usado: Usado, vendedor: Pessoa | null, termosAtuais: string): PrintData {
  const data: PrintData = {
    tipo: 'comprovante',
    numero: usado.id.slice(-6),
    clienteNome: vendedor?.nome,
    clienteTelefone: vendedor?.telefone,
    data: usado.created_at,
    itens: [{ nome: `${usado.titulo}${usado.imei ? ` (IMEI: ${usado.imei})` : ''}`, quantidade: 1, preco: usado.valorCompra }],
    valorTotal: usado.valorCompra,
    formaPagamento: 'COMPRA (USADO)',
  };
  if (vendedor?.endereco) data.clienteEndereco = vendedor.endereco;
  if (vendedor?.cpfCnpj) data.cpfCnpj = vendedor.cpfCnpj;
  const termos = text(usado.termos_compra_snapshot) || termosAtuais;
  if (termos) data.termosCompra = termos;
  if (usado.descricao) data.observacoes = usado.descricao;
  return data;
}

interface Seller {
  nome: string;
  telefone: string;
  cpfCnpj: string;
  endereco: string;
}
interface Device {
  titulo: string;
  descricao: string;
  imei: string;
  valorCompra: string;
  formaPagamento: string;
}
const EMPTY_SELLER: Seller = { nome: '', telefone: '', cpfCnpj: '', endereco: '' };
const EMPTY_DEVICE: Device = { titulo: '', descricao: '', imei: '', valorCompra: '', formaPagamento: 'dinheiro' };

export interface Counts {
  photos: number;
  docs: number;
}

// Photos and documents per device, over every attachment row of the store.
export function contarArquivos(rows: readonly UsadoArquivo[]): Map<string, Counts> {
  const map = new Map<string, Counts>();
  for (const a of rows) {
    if (!a || typeof a.usadoId !== 'string') continue;
    const c = map.get(a.usadoId) ?? { photos: 0, docs: 0 };
    if (a.kind === 'photo') c.photos += 1;
    else if (a.kind === 'document') c.docs += 1;
    map.set(a.usadoId, c);
  }
  return map;
}

export function resumoCompra(estoque: readonly Usado[], counts: Map<string, Counts>) {
  let comFoto = 0;
  let docsTotal = 0;
  for (const c of counts.values()) {
    if (c.photos > 0) comFoto += 1;
    docsTotal += c.docs;
  }
  const investimento = estoque.reduce((s, u) => s + (Number.isFinite(u.valorCompra) ? u.valorCompra : 0), 0);
  return { itens: estoque.length, investimento, comFoto, docsTotal };
}

// The stock search: title, IMEI, description, or the seller's name, phone or
// CPF/CNPJ. The lower-cased text is built once per load, so a keystroke is
// one pass of plain `includes` (the fields joined by a character no typed
// query holds, so no match spans two fields).
export interface EstoqueIndexado {
  usado: Usado;
  texto: string;
}

export function indexarEstoque(estoque: readonly Usado[], pessoasPorId: Map<string, Pessoa>): EstoqueIndexado[] {
  return estoque.map((u) => {
    const p = u.vendedorId ? pessoasPorId.get(u.vendedorId) : undefined;
    const fields = [u.titulo, u.imei, u.descricao, p?.nome, p?.telefone, p?.cpfCnpj].filter((f): f is string => typeof f === 'string');
    return { usado: u, texto: normalizeSearch(fields.join('\u0000')) };
  });
}

export function filtrarEstoque(index: readonly EstoqueIndexado[], q: string): Usado[] {
  const out: Usado[] = [];
  for (const e of index) if (!q || e.texto.includes(q)) out.push(e.usado);
  return out;
}

export function CompraUsadosPage() {
  const [seller, setSeller] = useState<Seller>(EMPTY_SELLER);
  const [device, setDevice] = useState<Device>(EMPTY_DEVICE);
  const [fotos, setFotos] = useState<File[]>([]);
  const [docs, setDocs] = useState<File[]>([]);
  const [termos, setTermos] = useState(() => readPrefString(TERMS_VALUE_KEY) || TERMO_COMPRA_PADRAO);
  const [pinned, setPinned] = useState(() => readPrefBool(TERMS_PINNED_KEY));
  const [pessoas, setPessoas] = useState<Pessoa[]>([]);
  const [estoque, setEstoque] = useState<Usado[]>([]);
  const [arquivos, setArquivos] = useState<UsadoArquivo[]>([]);
  const [ultimo, setUltimo] = useState<Usado | null>(null);
  const [thumbs, setThumbs] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [busca, setBusca] = useState('');
  const [galeria, setGaleria] = useState<Usado | null>(null);
  const [documentos, setDocumentos] = useState<Usado | null>(null);
  const [online, setOnline] = useState(isOnline());
  const prompt = usePasswordPrompt();

  // ---------------------------------------------------------------- loads
  const load = useLatestLoad(
    async () => {
      await Promise.all([pessoasRepo, usadosRepo, usadosArquivosRepo].map((r) => r.preloadLocal().catch(() => 0)));
      return {
        pessoas: listarPessoas(),
        estoque: [...listarUsadosEmEstoque()].sort((a, b) => text(b.created_at).localeCompare(text(a.created_at))),
        arquivos: listarArquivosUsados(),
      };
    },
    (lido) => {
      if (!lido) return;
      setPessoas(lido.pessoas);
      setEstoque(lido.estoque);
      setArquivos(lido.arquivos);
    },
    RELOAD_EVENTS,
    { debounceMs: 120 },
  );

  useEffect(() => {
    const onNet = () => setOnline(isOnline());
    window.addEventListener('online', onNet);
    window.addEventListener('offline', onNet);
    return () => {
      window.removeEventListener('online', onNet);
      window.removeEventListener('offline', onNet);
    };
  }, []);

  // ---------------------------------------------------------------- terms
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      const [value, flag] = await Promise.all([hydratePref(TERMS_VALUE_KEY), hydratePref(TERMS_PINNED_KEY)]);
      if (cancelled) return;
      setTermos((value ?? '').trim() || TERMO_COMPRA_PADRAO);
      setPinned(flag === '1' || flag === 'true');
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  const mudarTermos = (value: string) => {
    setTermos(value);
    void setPref(TERMS_VALUE_KEY, value);
  };
  const alternarFixo = () => {
    const next = !pinned;
    setPinned(next);
    void setPref(TERMS_PINNED_KEY, next ? '1' : '0');
    void setPref(TERMS_VALUE_KEY, termos);
  };

  // ---------------------------------------------------------------- counts
  const counts = useMemo(() => contarArquivos(arquivos), [arquivos]);
  const resumo = useMemo(() => resumoCompra(estoque, counts), [counts, estoque]);

  const pessoasPorId = useMemo(() => new Map(pessoas.map((p) => [p.id, p])), [pessoas]);
  const q = normalizeSearch(busca.trim());
  const indice = useMemo(() => indexarEstoque(estoque, pessoasPorId), [estoque, pessoasPorId]);
  const filtrado = useMemo(() => (q ? filtrarEstoque(indice, q) : estoque), [indice, estoque, q]);
  const pagination = usePagination(filtrado, { itemsPerPage: 8, resetKeys: [estoque.length, q] });

  // ---------------------------------------------------------------- thumbnails
  const thumbState = useRef(new Map<string, { count: number; url: string | null }>());
  useEffect(() => {
    let abandoned = false;
    const due = pagination.paginatedItems.filter((u) => {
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
  }, [pagination.paginatedItems, counts, arquivos]);
  useEffect(
    () => () => {
      for (const { url } of thumbState.current.values()) if (url) URL.revokeObjectURL(url);
      thumbState.current.clear();
    },
    [],
  );
  const esquecerThumb = (id: string) => {
    const old = thumbState.current.get(id)?.url;
    if (old) URL.revokeObjectURL(old);
    thumbState.current.delete(id);
    setThumbs((t) => {
      const { [id]: _gone, ...rest } = t;
      return rest;
    });
  };

  // ---------------------------------------------------------------- pickers
  const pick = (kind: 'photo' | 'document') => (e: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(e.target.files ?? []);
    e.target.value = '';
    const { accepted, errors } = checkPicked(files, kind);
    for (const err of errors) showToast(err, 'error');
    if (accepted.length === 0) return;
    if (kind === 'photo') {
      setFotos((f) => [...f, ...accepted]);
      showToast(COMPRA_TEXTS.fotosAdicionadas(accepted.length), 'success');
    } else {
      setDocs((d) => [...d, ...accepted]);
      showToast(COMPRA_TEXTS.docsAdicionados(accepted.length), 'success');
    }
  };

  // ---------------------------------------------------------------- save
  const salvar = async () => {
    if (savingRef.current) return;
    if (!device.titulo.trim()) {
      showToast(COMPRA_TEXTS.tituloObrigatorio, 'warning');
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      if (!seller.nome.trim()) {
        showToast(COMPRA_TEXTS.vendedorObrigatorio, 'warning');
        return;
      }
      const invalido = contactError({ telefone: seller.telefone, cpfCnpj: seller.cpfCnpj });
      if (invalido) {
        showToast(invalido, 'error');
        return;
      }
      const pessoaInput: Record<string, string> = { nome: seller.nome };
      for (const k of ['telefone', 'cpfCnpj', 'endereco'] as const) if (seller[k].trim()) pessoaInput[k] = seller[k];
      const vendedor = await criarPessoa(pessoaInput as { nome: string });
      if (!vendedor) {
        showToast(COMPRA_TEXTS.erroVendedor, 'error');
        return;
      }
      setPessoas(listarPessoas());
      const valor = Number.parseFloat(device.valorCompra);
      const input: Record<string, unknown> = {
        vendedorId: vendedor.id,
        titulo: device.titulo,
        valorCompra: Number.isFinite(valor) ? valor : 0,
        formaPagamento: device.formaPagamento || 'dinheiro',
        termos_compra_snapshot: termos,
      };
      if (device.descricao.trim()) input.descricao = device.descricao;
      if (device.imei.trim()) input.imei = device.imei;
      const usado = await criarUsado(input as { titulo: string });
      if (!usado) {
        showToast(COMPRA_TEXTS.erroUsado, 'error');
        return;
      }
      setUltimo(usado);
      const falhas: string[] = [];
      let anexados = 0;
      for (const f of fotos) {
        try {
          await anexarFotoUsado(usado.id, f);
          anexados += 1;
        } catch (err) {
          falhas.push(f.name);
          logger.error('[Upload] Erro ao salvar foto:', usado.id, err);
        }
      }
      for (const f of docs) {
        try {
          await anexarDocumentoUsado(usado.id, f);
          anexados += 1;
        } catch (err) {
          falhas.push(f.name);
          logger.error('[Upload] Erro ao salvar documento:', usado.id, err);
        }
      }
      esquecerThumb(usado.id);
      await load();
      if (falhas.length > 0) showToast(COMPRA_TEXTS.salvaComFalhas(falhas.length, falhas), 'warning');
      else if (anexados > 0) showToast(COMPRA_TEXTS.salvaComArquivos(anexados, !isOnline()), 'success');
      else showToast(COMPRA_TEXTS.salvaSemArquivos, 'success');
      setDevice(EMPTY_DEVICE);
      setFotos([]);
      setDocs([]);
      setSeller(EMPTY_SELLER);
    } catch (err) {
      showToast(errorText(err, COMPRA_TEXTS.erroCompra), 'error');
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  // ---------------------------------------------------------------- actions
  const imprimir = (u: Usado, size: '80' | '58' | 'A4') => {
    if (size === 'A4') {
      const vendedor = u.vendedorId ? pessoasPorId.get(u.vendedorId) ?? null : null;
      printDocumentData(buildCompraUsadoPrintData(u, vendedor, termos), { printMode: 'normal', paperSize: 'A4' });
    } else {
      void printDocument({ type: 'used-purchase', id: u.id, paperWidth: size });
    }
  };

  const excluir = (u: Usado) =>
    prompt.requestPassword(() => {
      void (async () => {
        try {
          const ok = await deletarUsado(u.id);
          if (!ok) throw new Error('false');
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

  const ultimoArquivos = useMemo(
    () => (ultimo ? [...arquivosDoUsado(arquivos, ultimo.id, 'photo'), ...arquivosDoUsado(arquivos, ultimo.id, 'document')] : []),
    [arquivos, ultimo],
  );
  const ultimoVendedor = ultimo?.vendedorId ? pessoasPorId.get(ultimo.vendedorId) : undefined;
  const setS = (k: keyof Seller) => (e: ChangeEvent<HTMLInputElement>) => setSeller((s) => ({ ...s, [k]: e.target.value }));
  const setD = (k: keyof Device) => (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>) =>
    setDevice((d) => ({ ...d, [k]: e.target.value }));

  const printButtons = (u: Usado, withTitles: boolean) => (
    <>
      <button type="button" className="btn-secondary usados-action-button" disabled={saving} title={withTitles ? 'Imprimir recibo 80mm' : undefined} onClick={() => imprimir(u, '80')}>
        Imprimir 80mm
      </button>
      <button type="button" className="btn-secondary usados-action-button" disabled={saving} title={withTitles ? 'Imprimir recibo 58mm' : undefined} onClick={() => imprimir(u, '58')}>
        Imprimir 58mm
      </button>
      <button type="button" className="btn-secondary usados-action-button" disabled={saving} title={withTitles ? 'Imprimir A4' : undefined} onClick={() => imprimir(u, 'A4')}>
        Imprimir A4
      </button>
    </>
  );

  return (
    <div className="page-container usados-page">
      <div className="page-header usados-page-header">
        <span className="usados-page-kicker">Usados</span>
        <h1>Compra de aparelhos usados</h1>
        <p>Cadastre o aparelho, os dados do vendedor e organize anexos no mesmo fluxo.</p>
      </div>
      {!online ? <div className="usados-banner-warning">{COMPRA_TEXTS.offline}</div> : null}

      <div className="usados-summary-grid">
        <div className="usados-summary-card">
          <span className="usados-summary-label">Itens em estoque</span>
          <strong className="usados-summary-value">{resumo.itens}</strong>
          <span className="usados-summary-helper">Aparelhos prontos para venda ou consulta.</span>
        </div>
        <div className="usados-summary-card">
          <span className="usados-summary-label">Investimento atual</span>
          <strong className="usados-summary-value">{formatMoney(resumo.investimento)}</strong>
          <span className="usados-summary-helper">Soma das compras em aberto no estoque.</span>
        </div>
        <div className="usados-summary-card">
          <span className="usados-summary-label">Cobertura documental</span>
          <strong className="usados-summary-value">{`${resumo.comFoto} com foto • ${resumo.docsTotal} docs`}</strong>
          <span className="usados-summary-helper">Anexos ajudam no pós-venda e no backup local.</span>
        </div>
      </div>

      <div className="usados-grid">
        <section className="usados-card">
          <h2>Vendedor</h2>
          <div className="usados-form">
            <label className="usados-label">
              Nome *
              <input className="usados-input" placeholder="Nome do vendedor" disabled={saving} value={seller.nome} onChange={setS('nome')} />
            </label>
            <label className="usados-label">
              Telefone
              <input className="usados-input" disabled={saving} value={seller.telefone} onChange={setS('telefone')} />
            </label>
            <label className="usados-label">
              CPF/CNPJ
              <input className="usados-input" disabled={saving} value={seller.cpfCnpj} onChange={setS('cpfCnpj')} />
            </label>
            <label className="usados-label">
              Endereço
              <input className="usados-input" disabled={saving} value={seller.endereco} onChange={setS('endereco')} />
            </label>
          </div>
        </section>

        <section className="usados-card">
          <h2>Aparelho usado</h2>
          <div className="usados-form">
            <label className="usados-label">
              Título *
              <input className="usados-input" placeholder="Ex: iPhone 11 64GB" disabled={saving} value={device.titulo} onChange={setD('titulo')} />
            </label>
            <label className="usados-label">
              IMEI
              <input className="usados-input" placeholder="Opcional" disabled={saving} value={device.imei} onChange={setD('imei')} />
            </label>
            <label className="usados-label">
              Descrição
              <textarea className="usados-textarea" rows={4} placeholder="Condição do aparelho, detalhes..." disabled={saving} value={device.descricao} onChange={setD('descricao')} />
            </label>
            <label className="usados-label">
              Valor de compra (R$)
              <input className="usados-input" type="number" min={0} step="0.01" disabled={saving} value={device.valorCompra} onChange={setD('valorCompra')} />
            </label>
            <label className="usados-label">
              Forma de pagamento *
              <select className="usados-input" disabled={saving} value={device.formaPagamento} onChange={setD('formaPagamento')}>
                {FORMAS.map(([v, l]) => (
                  <option key={v} value={v}>
                    {l}
                  </option>
                ))}
              </select>
            </label>
          </div>
        </section>

        <section className="usados-card">
          <h2>Fotos do aparelho</h2>
          <FilePicker label="Fotos do aparelho" accept="image/*" multiple disabled={saving} onChange={pick('photo')} chosen={fotos.map((f) => f.name)} />
          <p className="usados-hint">Dica: no celular, você pode abrir a câmera diretamente. Máximo: 10MB por foto.</p>
          <ul className="usados-file-list">
            {fotos.map((f, i) => (
              <li key={`${f.name}-${i}`}>{`${f.name} (${mb(f.size)})`}</li>
            ))}
          </ul>
        </section>

        <section className="usados-card">
          <h2>Documentos</h2>
          <FilePicker label="Documentos" accept="image/*,application/pdf" multiple disabled={saving} onChange={pick('document')} chosen={docs.map((f) => f.name)} />
          <ul className="usados-file-list">
            {docs.map((f, i) => (
              <li key={`${f.name}-${i}`}>{`${f.name} (${mb(f.size)})`}</li>
            ))}
          </ul>
        </section>
      </div>

      <section className="usados-card usados-card--spaced">
        <div className="usados-terms-header">
          <div>
            <h2>Termos de compra</h2>
            <p className="usados-muted usados-inline-note">Isso sai impresso junto com os dados do aparelho e uma linha de assinatura.</p>
          </div>
          <div className="usados-terms-actions">
            <button type="button" className="btn-secondary" disabled={saving} title={pinned ? 'Desfixar termos' : 'Fixar termos como padrão'} onClick={alternarFixo}>
              {pinned ? 'Desfixar padrão' : 'Fixar como padrão'}
            </button>
            {pinned ? <span className="usados-badge">Padrão ativo</span> : null}
          </div>
        </div>
        <div className="usados-section-block">
          <label className="usados-label">
            Termos de compra
            <textarea
              className="usados-textarea usados-terms-textarea"
              rows={8}
              placeholder="Ex.: Declaro que sou o(a) legítimo(a) proprietário(a) do aparelho descrito acima e autorizo a avaliação/compra nas condições informadas."
              readOnly={pinned}
              disabled={saving}
              value={termos}
              onChange={(e) => mudarTermos(e.target.value)}
            />
          </label>
          <p className="usados-terms-footer usados-muted">Dica: deixe termos curtos e claros para um comprovante mais profissional.</p>
        </div>
      </section>

      <div className="usados-actions">
        <button type="button" className="btn-primary" disabled={saving} onClick={() => void salvar()}>
          {saving ? 'Salvando compra...' : 'Salvar compra'}
        </button>
      </div>

      {ultimo ? (
        <section className="usados-card usados-card--spaced">
          <h2>Último cadastro</h2>
          <p>{`${ultimo.titulo} — ${ultimo.id.slice(0, 8)}...`}</p>
          <div className="usados-last-actions">
            {printButtons(ultimo, false)}
            {ultimoVendedor ? <WhatsAppButton telefone={text(ultimoVendedor.telefone)} pdfSource={{ type: 'used-purchase', id: ultimo.id }} /> : null}
          </div>
          <h3 className="usados-section-title">Arquivos</h3>
          {ultimoArquivos.length === 0 ? (
            <p className="usados-muted">Nenhum arquivo cadastrado.</p>
          ) : (
            ultimoArquivos.map((a) => (
              <div key={a.id} className="usados-file-row">
                <span className="usados-file-main">{`${a.kind === 'photo' ? 'Foto' : 'Documento'} • ${a.originalName || a.path}`}</span>
                <span className="usados-file-badge is-local" title={COMPRA_TEXTS.badgeTitle}>
                  {bucketLabel(a.bucket)}
                </span>
                <button type="button" className="btn-secondary usados-inline-button" onClick={() => void abrir(a)}>
                  Abrir
                </button>
                <button type="button" className="btn-secondary usados-inline-button" onClick={() => void baixar(a)}>
                  Baixar
                </button>
              </div>
            ))
          )}
        </section>
      ) : null}

      <section className="usados-card usados-card--spaced">
        <h2>Em estoque</h2>
        {estoque.length > 0 ? (
          <div className="usados-stock-toolbar">
            <label className="usados-label">
              Buscar no estoque
              <input className="usados-input usados-stock-search" placeholder="Modelo, IMEI, vendedor, telefone..." value={busca} onChange={(e) => setBusca(e.target.value)} />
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
                        <button type="button" className="btn-secondary usados-stock-inline-btn" disabled={saving} onClick={() => setGaleria(u)}>
                          {`Ver fotos (${c.photos})`}
                        </button>
                        <button type="button" className="btn-secondary usados-stock-inline-btn" disabled={saving} onClick={() => void baixar(arquivosDoUsado(arquivos, u.id, 'photo')[0])}>
                          Baixar foto
                        </button>
                      </div>
                    ) : null}
                    {c.docs > 0 ? (
                      <div className="usados-stock-file-row">
                        <button type="button" className="btn-secondary usados-stock-inline-btn btn-ver-docs" disabled={saving} onClick={() => setDocumentos(u)}>
                          {`Ver documentos (${c.docs})`}
                        </button>
                        <button type="button" className="btn-secondary usados-stock-inline-btn" disabled={saving} onClick={() => void baixar(arquivosDoUsado(arquivos, u.id, 'document')[0])}>
                          Baixar doc
                        </button>
                      </div>
                    ) : null}
                    {printButtons(u, true)}
                    <button type="button" className="btn-danger usados-danger-button" disabled={saving} title="Excluir compra (requer senha)" onClick={() => excluir(u)}>
                      Excluir
                    </button>
                    {c.photos === 0 ? <span className="usado-sem-fotos">Sem fotos</span> : null}
                  </div>
                </div>
              );
            })}
          </div>
        )}
        {filtrado.length > 0 ? (
          <Pagination pager={pagination} itemLabelPlural="aparelhos usados" />
        ) : null}
      </section>

      <GaleriaUsados usado={galeria} isOpen={galeria !== null} onClose={() => setGaleria(null)} />
      <DocumentosUsadosModal usado={documentos} isOpen={documentos !== null} onClose={() => setDocumentos(null)} />
      <PasswordPrompt isOpen={prompt.isOpen} onClose={prompt.handleClose} onConfirm={prompt.handleConfirm} />
    </div>
  );
}

export default CompraUsadosPage;
