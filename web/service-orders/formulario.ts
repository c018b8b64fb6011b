// The order form's rules that are not drawing: defect composition and its
// read-back, the accessory marks, the form's totals and card fee, the record
// the form sends, the warranty-terms decision, the card's values box, the
// list search and the fixed technician's keys. Plain functions, so the page
// stays a view and the rules are tested without a DOM.
//
// Easy to get wrong:
// - defects are split at runs of line breaks, "•", "|", ";" and ","; each
//   text kept once at its first place, joined " • ";
// - payment fields are sent only for `concluida`; the page never sends a
//   payment status other than `pago`;
// - the fixed technician lives in raw local-storage keys of its own, never
//   in the settings row's `default_tecnico`/`tecnico_pinned`;
// - the form holds the order's secrets: never log it, nor store a draft.
import { storageGet, storageSet } from '../access/storage';
import { getActiveStoreId } from '../data';
import { logger } from '../diagnostics';
import { calcularTaxaCartao, calcularTaxaDetalhada } from '../ledger/taxas';
import { ACESSORIOS_OS, DEFEITOS_COMUNS } from './lists';
import type { OrdemServico, StatusOrdem } from './types';
import { LIMITE_DINHEIRO, lerCampoNumero, lerNumero, normalizeSearch } from '../format';

// ------------------------------------------------------------ money

export function dataCurtaBr(iso: unknown): string {
  if (typeof iso !== 'string' || !iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleDateString('pt-BR');
}

/** Money as typed: empty or not a plain amount within the money limits answers undefined. */
export function lerValor(text: string): number | undefined {
  if (String(text ?? '').trim() === '') return undefined;
  const lido = lerNumero(text, LIMITE_DINHEIRO);
  return lido.ok ? lido.valor : undefined;
}

const VALOR_CAMPOS_TEXTS = {
  pecas: 'Valor da Peça',
  servico: 'Valor do Serviço',
} as const;

/** Why a typed amount of the form cannot be saved ("1e308", "0x10", past the limit), or null. */
export function motivoDosValores(f: Pick<OrdemForm, 'valorServico' | 'valorPecas'>): string | null {
  for (const [rotulo, texto] of [
    [VALOR_CAMPOS_TEXTS.pecas, f.valorPecas],
    [VALOR_CAMPOS_TEXTS.servico, f.valorServico],
  ] as const) {
    if (String(texto ?? '').trim() === '') continue;
    const lido = lerCampoNumero(rotulo, texto, LIMITE_DINHEIRO);
    if (!lido.ok) return lido.motivo;
  }
  return null;
}

// ------------------------------------------------------------ defects

function dividirDefeitos(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  return text
    .split(/[\r\n•|;,]+/)
    .map((p) => p.trim())
    .filter(Boolean);
}

function unicos(list: readonly string[]): string[] {
  const out: string[] = [];
  for (const t of list) if (!out.includes(t)) out.push(t);
  return out;
}

interface DefeitosComposicao {
  defeito: string;
  defeito_tipo: string;
}

export function comporDefeitos(marcados: readonly string[], avulso: string): DefeitosComposicao {
  const ticked = marcados.map((d) => d.trim()).filter(Boolean);
  const defeito = unicos([...ticked, ...dividirDefeitos(avulso)]).join(' • ');
  const livre = String(avulso ?? '').trim();
  const defeito_tipo = ticked.length === 1 && !livre ? ticked[0] : ticked.length > 0 || livre ? 'Outro' : '';
  return { defeito, defeito_tipo };
}

interface DefeitosLidos {
  defeitos_selecionados: string[];
  defeito_descricao: string;
  defeito_tipo: string;
}

const isDefeitoDaLista = (t: string) => (DEFEITOS_COMUNS as readonly string[]).includes(t);

/** An edited order's defects back into ticks and free text. */
export function lerDefeitosDaOrdem(ordem: Pick<OrdemServico, 'defeito' | 'defeito_tipo' | 'defeito_descricao'>): DefeitosLidos {
  let marcados: string[] = [];
  let livre = '';
  const tipo = typeof ordem.defeito_tipo === 'string' ? ordem.defeito_tipo : '';
  const descricao = typeof ordem.defeito_descricao === 'string' ? ordem.defeito_descricao : '';
  const defeito = typeof ordem.defeito === 'string' ? ordem.defeito : '';
  if (tipo && tipo !== 'Outro' && !descricao) {
    if (isDefeitoDaLista(tipo)) marcados = [tipo];
    else livre = defeito;
  } else {
    const partes = unicos(dividirDefeitos(descricao || defeito));
    marcados = partes.filter(isDefeitoDaLista);
    livre = partes.filter((p) => !isDefeitoDaLista(p)).join(' • ');
  }
  const defeito_tipo = marcados.length === 1 && !livre.trim() ? marcados[0] : defeito.trim() || descricao.trim() ? 'Outro' : '';
  return { defeitos_selecionados: marcados, defeito_descricao: livre, defeito_tipo };
}

// ------------------------------------------------------------ accessories

export const ACESSORIOS_LISTADOS: readonly string[] = ACESSORIOS_OS.filter((a) => a !== 'Outro');
const isListado = (a: string) => ACESSORIOS_LISTADOS.includes(a);

export function outroMarcado(acessorios: readonly string[]): boolean {
  return acessorios.some((a) => a === 'Outro' || !isListado(a));
}

export function marcarAcessorio(acessorios: readonly string[], nome: string, on: boolean): string[] {
  const sem = acessorios.filter((a) => a !== nome);
  return on ? [...sem, nome] : sem;
}

export function marcarOutro(acessorios: readonly string[], on: boolean): string[] {
  const listados = acessorios.filter(isListado);
  return on ? [...listados, 'Outro'] : listados;
}

/** The free-text accessory shown while "Outro" is ticked: the first name not on the list. */
export function textoOutro(acessorios: readonly string[]): string {
  return acessorios.find((a) => !(ACESSORIOS_OS as readonly string[]).includes(a)) ?? '';
}

export function definirTextoOutro(acessorios: readonly string[], texto: string): string[] {
  const t = String(texto ?? '')
    .trim()
    .slice(0, 80);
  return [...acessorios.filter(isListado), t || 'Outro'];
}

export function contadorAcessorios(n: number): string {
  const s = n > 1 ? 's' : '';
  return `✅ ${n} acessório${s} selecionado${s}`;
}

// ------------------------------------------------------------ form state

export const FORMAS_PAGAMENTO_OS = [
  { value: 'dinheiro', label: '💵 Dinheiro' },
  { value: 'pix', label: '📱 PIX' },
  { value: 'debito', label: '💳 Débito' },
  { value: 'credito', label: '💳 Crédito' },
  { value: 'outro', label: '➕ Outro' },
] as const;

export const STATUS_FORM_LABELS: Readonly<Record<StatusOrdem, string>> = {
  aberta: 'Aguardando Análise',
  em_andamento: 'Em Andamento',
  aguardando_peca: 'Aguardando Peça',
  concluida: 'Concluída',
  cancelada: 'Cancelada',
};

const STATUS_BADGES: Readonly<Record<string, { label: string; cor: string }>> = {
  aberta: { label: 'Aberta', cor: '#3b82f6' },
  em_andamento: { label: 'Em Andamento', cor: '#f59e0b' },
  aguardando_peca: { label: 'Aguardando Peça', cor: '#ef4444' },
  concluida: { label: 'Concluída', cor: '#10b981' },
  cancelada: { label: 'Cancelada', cor: '#6b7280' },
};

export function statusBadge(status: unknown): { label: string; cor: string; fundo: string } {
  const b = typeof status === 'string' ? STATUS_BADGES[status] : undefined;
  const cor = b?.cor ?? '#6b7280';
  return { label: b?.label ?? '', cor, fundo: `${cor}20` };
}

export interface OrdemForm {
  clienteId: string;
  clienteTelefone: string;
  equipamento: string;
  marca: string;
  modelo: string;
  cor: string;
  defeitos_selecionados: string[];
  defeito_descricao: string;
  defeito: string;
  defeito_tipo: string;
  situacao: string;
  observacoes: string;
  laudoTecnico: string;
  acessorios: string[];
  status: StatusOrdem;
  valorServico: string;
  valorPecas: string;
  formaPagamento: string;
  parcelas: number;
  tecnico: string;
  dataPrevisao: string;
  senhaCliente: string;
  senhaPadrao: string;
  warranty_terms_enabled: boolean;
  warranty_months: number;
}

export interface GarantiaSettings {
  warranty_terms: string;
  warranty_terms_enabled: boolean;
  warranty_terms_pinned: boolean;
  default_warranty_months: number;
  warranty_months_pinned: boolean;
}

export const GARANTIA_PADRAO: GarantiaSettings = {
  warranty_terms: '',
  warranty_terms_enabled: true,
  warranty_terms_pinned: false,
  default_warranty_months: 3,
  warranty_months_pinned: false,
};

/** The settings row's warranty fields; a missing or zero month count reads as 3. */
export function lerGarantiaSettings(row: Record<string, unknown> | null | undefined): GarantiaSettings {
  if (!row) return { ...GARANTIA_PADRAO };
  const meses = Number(row.default_warranty_months);
  return {
    warranty_terms: typeof row.warranty_terms === 'string' ? row.warranty_terms : '',
    warranty_terms_enabled: row.warranty_terms_enabled !== false,
    warranty_terms_pinned: row.warranty_terms_pinned === true,
    default_warranty_months: Number.isFinite(meses) && meses > 0 ? meses : 3,
    warranty_months_pinned: row.warranty_months_pinned === true,
  };
}

export function mesesIniciais(s: GarantiaSettings): number {
  return s.warranty_months_pinned ? s.default_warranty_months : 3;
}

export function formVazio(settings: GarantiaSettings, tecnico: string): OrdemForm {
  return {
    clienteId: '',
    clienteTelefone: '',
    equipamento: '',
    marca: '',
    modelo: '',
    cor: '',
    defeitos_selecionados: [],
    defeito_descricao: '',
    defeito: '',
    defeito_tipo: '',
    situacao: '',
    observacoes: '',
    laudoTecnico: '',
    acessorios: [],
    status: 'aberta',
    valorServico: '',
    valorPecas: '',
    formaPagamento: 'dinheiro',
    parcelas: 1,
    tecnico,
    dataPrevisao: '',
    senhaCliente: '',
    senhaPadrao: '',
    warranty_terms_enabled: settings.warranty_terms_enabled,
    warranty_months: mesesIniciais(settings),
  };
}

const texto = (v: unknown): string => (typeof v === 'string' ? v : '');
const valorTexto = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export function formDaOrdem(o: OrdemServico, settings: GarantiaSettings): OrdemForm {
  const defeitos = lerDefeitosDaOrdem(o);
  const meses = Number(o.warranty_months);
  return {
    clienteId: texto(o.clienteId),
    clienteTelefone: texto(o.clienteTelefone),
    equipamento: texto(o.equipamento),
    marca: texto(o.marca),
    modelo: texto(o.modelo),
    cor: texto(o.cor),
    ...defeitos,
    defeito: texto(o.defeito),
    situacao: texto(o.situacao),
    observacoes: texto(o.observacoes),
    laudoTecnico: texto(o.laudoTecnico),
    acessorios: Array.isArray(o.acessorios) ? o.acessorios.filter((a): a is string => typeof a === 'string') : [],
    status: o.status,
    valorServico: valorTexto(o.valorServico),
    valorPecas: valorTexto(o.valorPecas),
    formaPagamento: texto(o.formaPagamento) || 'dinheiro',
    parcelas: typeof o.parcelas === 'number' && o.parcelas > 0 ? o.parcelas : 1,
    tecnico: texto(o.tecnico),
    dataPrevisao: texto(o.dataPrevisao),
    senhaCliente: texto(o.senhaCliente),
    senhaPadrao: texto(o.senhaPadrao),
    warranty_terms_enabled: typeof o.warranty_terms_enabled === 'boolean' ? o.warranty_terms_enabled : settings.warranty_terms_enabled,
    warranty_months: Number.isFinite(meses) && meses > 0 ? meses : settings.default_warranty_months || 3,
  };
}

/** Whether closing the form would lose what was typed. */
export function formTemDados(f: OrdemForm): boolean {
  const campos = [
    f.clienteTelefone,
    f.equipamento,
    f.marca,
    f.modelo,
    f.cor,
    f.defeito,
    f.defeito_descricao,
    f.situacao,
    f.observacoes,
    f.senhaCliente,
    f.senhaPadrao,
    f.laudoTecnico,
  ];
  return (
    f.clienteId !== '' ||
    campos.some((c) => c.trim() !== '') ||
    f.defeitos_selecionados.length > 0 ||
    f.acessorios.length > 0 ||
    f.valorServico.trim() !== '' ||
    f.valorPecas.trim() !== ''
  );
}

// ------------------------------------------------------------ totals and fee

export interface TotaisForm {
  bruto: number;
  pecas: number;
  parcelas: number;
  taxaValor: number;
  taxaPercentual: number;
  liquido: number;
}

const FORM_TEXTS = { logTaxa: '[OrdensPage] Erro ao calcular taxa:' } as const;

export function totaisDoForm(f: Pick<OrdemForm, 'valorServico' | 'valorPecas' | 'formaPagamento' | 'parcelas'>, storeId: string): TotaisForm {
  const servico = lerValor(f.valorServico) ?? 0;
  const pecas = lerValor(f.valorPecas) ?? 0;
  const bruto = servico + pecas;
  const parcelas = f.formaPagamento === 'credito' ? f.parcelas || 1 : 1;
  let taxaValor = 0;
  let taxaPercentual = 0;
  if (bruto > 0 && f.formaPagamento) {
    try {
      const t = calcularTaxaCartao(bruto, f.formaPagamento, parcelas, storeId);
      taxaValor = Number.isFinite(t.taxa_valor) ? t.taxa_valor : 0;
      taxaPercentual = Number.isFinite(t.taxa_percentual) ? t.taxa_percentual : 0;
    } catch (err) {
      logger.error(FORM_TEXTS.logTaxa, err);
      taxaValor = 0;
      taxaPercentual = 0;
    }
  }
  return { bruto, pecas, parcelas, taxaValor, taxaPercentual, liquido: bruto - taxaValor };
}

// ------------------------------------------------------------ terms

interface DecisaoTermos {
  warranty_terms_enabled: boolean;
  warranty_terms_snapshot: string;
}

export function decidirTermos(settings: GarantiaSettings, incluirNoForm: boolean, textoForm: string): DecisaoTermos {
  const incluido = settings.warranty_terms_pinned ? settings.warranty_terms_enabled : incluirNoForm;
  const snapshot = incluido ? String(textoForm ?? '').trim() || settings.warranty_terms.trim() : '';
  return { warranty_terms_enabled: incluido, warranty_terms_snapshot: snapshot };
}

// ------------------------------------------------------------ the record sent

interface ClienteDoForm {
  id: string;
  nome: string;
}

export function montarRegistro(f: OrdemForm, cliente: ClienteDoForm, totais: TotaisForm, termos: DecisaoTermos): Partial<OrdemServico> {
  const out: Record<string, unknown> = { clienteId: cliente.id, clienteNome: cliente.nome };
  for (const key of [
    'clienteTelefone',
    'marca',
    'modelo',
    'cor',
    'situacao',
    'observacoes',
    'tecnico',
    'dataPrevisao',
    'senhaCliente',
    'senhaPadrao',
    'laudoTecnico',
  ] as const) {
    if (f[key].trim() !== '') out[key] = f[key];
  }
  const { defeito, defeito_tipo } = comporDefeitos(f.defeitos_selecionados, f.defeito_descricao);
  const ticked = f.defeitos_selecionados.map((d) => d.trim()).filter(Boolean);
  out.equipamento = f.equipamento;
  out.defeito = defeito;
  out.defeito_tipo = defeito_tipo || 'Outro';
  if (ticked.length > 1 || f.defeito_descricao.trim() !== '') out.defeito_descricao = defeito;
  out.acessorios = [...f.acessorios];
  out.status = f.status;
  const servico = lerValor(f.valorServico);
  const pecas = lerValor(f.valorPecas);
  if (servico !== undefined) out.valorServico = servico;
  if (pecas !== undefined) out.valorPecas = pecas;
  if (f.status === 'concluida') {
    out.formaPagamento = f.formaPagamento;
    out.parcelas = f.formaPagamento === 'credito' ? f.parcelas || 1 : 1;
    out.status_pagamento = 'pago';
  }
  if (totais.bruto !== 0) {
    out.valorTotal = totais.bruto;
    out.total_bruto = totais.bruto;
  }
  if (totais.liquido !== 0) out.total_liquido = totais.liquido;
  out.taxa_cartao_valor = totais.taxaValor;
  out.taxa_cartao_percentual = totais.taxaPercentual;
  out.warranty_terms_enabled = termos.warranty_terms_enabled;
  out.warranty_terms_snapshot = termos.warranty_terms_snapshot;
  const meses = Number(f.warranty_months);
  out.warranty_months = Number.isFinite(meses) && meses > 0 ? meses : 3;
  return out as Partial<OrdemServico>;
}

// ------------------------------------------------------------ the card's values box

const FORMA_CHIP: Readonly<Record<string, string>> = {
  dinheiro: 'Dinheiro',
  pix: 'Pix',
  debito: 'Cartão débito',
  credito: 'Cartão crédito',
  cartao: 'Cartão',
};

interface ValoresCard {
  liquido: number;
  bruto: number;
  taxaMostrada: number;
  custoParcelado: number;
  chip: string;
}

const n0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function valoresDoCard(o: OrdemServico, storeId: string | null): ValoresCard | null {
  if (!n0(o.valorTotal)) return null;
  const metodo = typeof o.formaPagamento === 'string' && o.formaPagamento ? o.formaPagamento : 'dinheiro';
  const parcelas = typeof o.parcelas === 'number' && o.parcelas > 0 ? o.parcelas : 1;
  const bruto = n0(o.total_bruto) || n0(o.valorTotal);
  const taxaGuardada = n0(o.taxa_cartao_valor);
  const liquido = n0(o.total_liquido) || n0(o.valorTotal);
  let taxaTabela = 0;
  let custoTabela = 0;
  const m = metodo.toLowerCase();
  if ((m === 'debito' || m === 'credito' || m === 'cartao') && storeId) {
    try {
      const d = calcularTaxaDetalhada(bruto, m === 'cartao' ? 'credito' : m, parcelas, storeId);
      taxaTabela = n0(d.taxa_total);
      custoTabela = n0(d.juros_parcelamento);
    } catch (err) {
      logger.error(FORM_TEXTS.logTaxa, err);
    }
  }
  const taxa = taxaGuardada > 0 ? taxaGuardada : taxaTabela;
  const custoParcelado = custoTabela;
  const taxaMostrada = custoParcelado > 0 ? Math.max(0, taxa - custoParcelado) : Math.max(0, taxa);
  const chip = (FORMA_CHIP[m] ?? metodo) + (m === 'credito' && parcelas > 1 ? ` • ${parcelas}x` : '');
  return { liquido, bruto, taxaMostrada, custoParcelado, chip };
}

export function garantiaTexto(meses: unknown): string {
  const n = typeof meses === 'number' && meses > 0 ? meses : 3;
  return `Garantia: ${n} ${n === 1 ? 'mês' : 'meses'}`;
}

export const mesesRotulo = (n: number): string => `${n} ${n === 1 ? 'mês' : 'meses'}`;

// ------------------------------------------------------------ list

export type FiltroStatus = 'todas' | 'aberta' | 'em_andamento' | 'concluida';

interface OrdemIndexada {
  ordem: OrdemServico;
  busca: string;
}

const CAMPOS_BUSCA = ['numero', 'numero_os', 'clienteNome', 'equipamento', 'defeito', 'marca', 'modelo'] as const;

/** Lower-cased search texts, built once per load. */
export function indexarOrdens(ordens: readonly OrdemServico[]): OrdemIndexada[] {
  return ordens.map((ordem) => ({
    ordem,
    busca: CAMPOS_BUSCA.map((k) => (typeof ordem[k] === 'string' ? normalizeSearch(ordem[k]) : '')).join('\u0000'),
  }));
}

export function filtrarOrdens(indice: readonly OrdemIndexada[], texto: string, status: FiltroStatus): OrdemServico[] {
  const q = normalizeSearch(String(texto ?? '').trim());
  const out: OrdemServico[] = [];
  for (const i of indice) {
    if (status !== 'todas' && i.ordem.status !== status) continue;
    if (q && !i.busca.includes(q)) continue;
    out.push(i.ordem);
  }
  return out;
}

// ------------------------------------------------------------ fixed technician

export function chaveLoja(): string {
  try {
    return getActiveStoreId() || 'global';
  } catch {
    return 'global';
  }
}

export const fixedTechEnabledKey = (store: string) => `kestrova:os:fixed-tech-enabled:${store}`;
export const fixedTechValueKey = (store: string) => `kestrova:os:fixed-tech-value:${store}`;

export interface TecnicoFixo {
  enabled: boolean;
  value: string;
}

export function lerTecnicoFixo(store: string = chaveLoja()): TecnicoFixo {
  return { enabled: storageGet(fixedTechEnabledKey(store)) === '1', value: storageGet(fixedTechValueKey(store)) ?? '' };
}

export function gravarTecnicoFixo(t: TecnicoFixo, store: string = chaveLoja()): void {
  storageSet(fixedTechEnabledKey(store), t.enabled ? '1' : '0');
  storageSet(fixedTechValueKey(store), t.value);
}
