// The used-device purchase page's texts, limits, receipt data and stock
// logic, free of React so the bench and the tests reach them without a DOM.
import type { PrintData } from '../../printing/types';
import type { Pessoa, Usado } from '../../shop/types';
import type { UsadoArquivo } from '../../shop/usados-arquivos';
import { normalizeSearch, pluralCount } from '../../format';
import { text } from './usados-shared';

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
const FOTO_TYPES = ['image/jpeg', 'image/jpg', 'image/png', 'image/webp', 'image/heic', 'image/heif'];
const DOC_TYPES = ['application/pdf', 'image/jpeg', 'image/jpg', 'image/png'];

export const COMPRA_TEXTS = {
  tituloObrigatorio: 'Título do usado é obrigatório.',
  campoValor: 'Valor de compra',
  vendedorObrigatorio: 'Nome do vendedor é obrigatório.',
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
  cobertura: (comFoto: number, docs: number) => `${comFoto} com foto • ${pluralCount(docs, 'doc', 'docs')}`,
  offline: 'Você está offline. Os anexos (fotos/documentos) serão salvos no aparelho e entram no Backup.',
  badgeTitle: 'Arquivo salvo apenas no armazenamento local/offline e coberto pelo backup.',
} as const;

export const mb = (bytes: number) => `${(bytes / (1024 * 1024)).toFixed(2)}MB`;

interface PickResult {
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

// The purchase's device and terms of payment, as typed.
export interface CompraAparelho {
  titulo: string;
  descricao: string;
  imei: string;
  valorCompra: string;
  formaPagamento: string;
}
export const COMPRA_APARELHO_VAZIO: CompraAparelho = { titulo: '', descricao: '', imei: '', valorCompra: '', formaPagamento: 'dinheiro' };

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
interface EstoqueIndexado {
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
