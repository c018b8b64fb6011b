// @vitest-environment jsdom
// The receivables' list, the period's receipts and the attention centre's
// open orders and receivables, read from the host's windows, equal a full
// pass over the whole collections (the pages' former computation) after
// creates, edits, payments, reversals of a payment and deletions.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeSearch } from '../format';
import { freshSales, type SalesWorld } from '../test-support/sales-fixtures';
import type { Cobranca } from './cobrancas';

vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Wednesday 15 May 2024, noon, local time (America/Sao_Paulo).
const AGORA = new Date(2024, 4, 15, 12, 0, 0);
const em = (dias: number, hora = 10) => new Date(2024, 4, 15 + dias, hora, 0, 0).toISOString();

const cobranca = (
  id: string,
  clienteNome: string,
  descricao: string,
  valor: number,
  vencimento: string,
  status: string,
  dataCriacao: string,
  extra: Partial<Cobranca> = {},
): Cobranca => ({ id, clienteId: `cl-${id}`, clienteNome, descricao, valor, vencimento, status, dataCriacao, ...extra });

const COBRANCAS: Cobranca[] = [
  cobranca('c1', 'João Silva', 'Conserto de tela', 120, '2024-05-14', 'pendente', em(-10)),
  // due today: pending, not overdue
  cobranca('c2', 'Maria Araújo', 'Troca de bateria', 80.5, '2024-05-15', 'pendente', em(-9)),
  cobranca('c3', 'Joao Pereira', 'Capa e película', 35, '2024-06-01', 'vencida', em(-8)),
  cobranca('c4', 'Ana Lima', 'Conserto do conector', 60, '2024-05-01', 'paga', em(-30), { dataPagamento: em(-1), formaPagamento: 'pix' }),
  // paid without a payment date: counted by when it was made
  cobranca('c5', 'Pedro', 'Venda a prazo', 200, '2024-04-01', 'paga', em(-2)),
  cobranca('c6', 'Conceição', 'Conserto de tela', 45, '2024-05-10', 'cancelada', em(-5)),
  // a due date the form never writes: never overdue
  cobranca('c7', 'Lia', 'Outros', 10, 'sem data', 'pendente', em(-4)),
  cobranca('c8', 'Bruno', 'Conserto de tela', 70, '2024-05-12', 'paga', em(-40), { dataPagamento: em(-35) }),
];

const ordem = (id: string, status: string) => ({
  id,
  numero: `OS-${id}`,
  clienteId: 'c1',
  clienteNome: 'Ana',
  equipamento: 'Celular',
  defeito: 'Tela',
  dataAbertura: em(-3),
  status,
});

const ORDENS = [
  ordem('os1', 'aberta'),
  ordem('os2', 'em_andamento'),
  ordem('os3', 'concluida'),
  ordem('os4', 'cancelada'),
  ordem('os5', 'aguardando_peca'),
];

type Passo = (w: SalesWorld) => Promise<unknown>;

const SEQUENCIAS: Array<[string, Passo]> = [
  ['after creates', async () => undefined],
  [
    'after a pending receivable is paid and another one made',
    async () => {
      const { atualizarCobranca, criarCobranca } = await import('./cobrancas');
      expect((await atualizarCobranca('c1', { status: 'paga', formaPagamento: 'dinheiro', dataPagamento: em(0, 9) })).ok).toBe(true);
      const r = await criarCobranca({
        clienteId: 'cl-9',
        clienteNome: 'Joãozinho',
        descricao: 'Conserto',
        valor: 15,
        vencimento: '2024-05-02',
        status: 'pendente',
      });
      expect(r.ok).toBe(true);
    },
  ],
  [
    'after a paid receivable goes back to pending and another changes its due day and amount',
    async (w) => {
      const { atualizarCobranca } = await import('./cobrancas');
      expect((await atualizarCobranca('c4', { status: 'pendente', formaPagamento: undefined, dataPagamento: undefined })).ok).toBe(true);
      await w.data.cobrancasRepo.upsert({ ...COBRANCAS[1], vencimento: '2024-05-03', valor: 99 });
    },
  ],
  [
    'after receivables are deleted and orders finished or deleted',
    async (w) => {
      const { deletarCobranca } = await import('./cobrancas');
      expect(await deletarCobranca('c3')).toBe(true);
      expect(await deletarCobranca('c8')).toBe(true);
      await w.data.ordensRepo.upsert({ ...ORDENS[0], status: 'concluida' });
      expect(await w.data.ordensRepo.remove('os5')).toBe(true);
    },
  ],
];

async function mundo(): Promise<SalesWorld> {
  const w = await freshSales();
  for (const c of COBRANCAS) await w.data.cobrancasRepo.upsert({ ...c });
  for (const o of ORDENS) await w.data.ordensRepo.upsert({ ...o });
  expect(await w.data.moveStoreIndex()).toBe(true);
  return w;
}

// The attention centre's former rule: a due day before today, as local days.
function antesDeHoje(vencimento: unknown, agora: Date): boolean {
  if (typeof vencimento !== 'string') return false;
  const soData = /^(\d{4})-(\d{2})-(\d{2})$/.exec(vencimento);
  const d = soData ? new Date(Number(soData[1]), Number(soData[2]) - 1, Number(soData[3])) : new Date(vencimento);
  if (Number.isNaN(d.getTime())) return false;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() < new Date(agora.getFullYear(), agora.getMonth(), agora.getDate()).getTime();
}

// The host finds each word of the search at the start of a word of the
// customer's name or the description, accents and case aside.
function encontra(c: Cobranca, busca: string): boolean {
  const palavras = (t: string) =>
    normalizeSearch(t)
      .split(/[^a-z0-9]+/)
      .filter(Boolean);
  const campos = [...palavras(c.clienteNome), ...palavras(c.descricao)];
  return palavras(busca).every((q) => campos.some((w) => w.startsWith(q)));
}

const FILTROS = [
  { busca: '', status: 'todos' },
  { busca: '', status: 'pendente' },
  { busca: '', status: 'paga' },
  { busca: 'joão', status: 'todos' },
  { busca: 'CONSERTO tel', status: 'todos' },
  { busca: 'conserto', status: 'paga' },
  { busca: 'ninguém', status: 'todos' },
];

describe("receivables' and orders' figures from the host equal a pass over the whole collections", () => {
  it.each(SEQUENCIAS.map((s, i) => [s[0], i] as const))('%s', async (_nome, ate) => {
    const w = await mundo();
    for (const [, passo] of SEQUENCIAS.slice(0, ate + 1)) await passo(w);
    const cobrancas = await import('./cobrancas');
    const resumo = await import('./resumo');
    const { contarEmAberto } = await import('./em-aberto');
    const todas = (await w.data.cobrancasRepo.listAsync()) as Cobranca[];
    const ordens = (await w.data.ordensRepo.listAsync()) as unknown as Array<{ status: string }>;

    const recentes = [...todas].sort((a, b) => Date.parse(b.dataCriacao) - Date.parse(a.dataCriacao));
    for (const f of FILTROS) {
      const lista = recentes.filter((c) => (f.status === 'todos' || c.status === f.status) && encontra(c, f.busca));
      const pagina = await cobrancas.paginaCobrancas({ ...f, offset: 1, limit: 2 });
      expect(pagina.completo).toBe(true);
      expect(pagina.total, JSON.stringify(f)).toBe(lista.length);
      expect(
        pagina.itens.map((c) => c.id),
        JSON.stringify(f),
      ).toEqual(lista.slice(1, 3).map((c) => c.id));
    }

    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(AGORA);
    const periodos = (['hoje', '7dias', 'mes'] as const).map((p) => resumo.getPeriodo(p));
    vi.useRealTimers();
    periodos.push({ inicio: new Date(2024, 3, 1), fim: new Date(2024, 3, 30, 23, 59, 59, 999) });
    for (const periodo of periodos) {
      const esperado = resumo.calcularMetricasFinanceiras({ origem: 'COBRANCA', from: periodo.inicio, to: periodo.fim });
      const lido = await resumo.metricasCobrancasDoHost(periodo);
      expect(lido.completo).toBe(true);
      expect(lido.metricas, periodo.inicio.toISOString()).toEqual(esperado);
    }

    const vencida = (c: Cobranca) => c.status === 'vencida' || (c.status === 'pendente' && antesDeHoje(c.vencimento, AGORA));
    expect(await contarEmAberto(AGORA)).toEqual({
      ordensAbertas: ordens.filter((o) => o.status !== 'concluida' && o.status !== 'cancelada').length,
      cobrancasVencidas: todas.filter(vencida).length,
      cobrancasPendentes: todas.filter((c) => c.status === 'pendente' && !vencida(c)).length,
    });
  });
});

describe('while the store is being indexed', () => {
  it('the attention counts are not taken and the receivables list says it is partial', async () => {
    const w = await freshSales();
    for (const c of COBRANCAS) await w.data.cobrancasRepo.upsert({ ...c });
    const { contarEmAberto } = await import('./em-aberto');
    const { paginaCobrancas } = await import('./cobrancas');
    expect(await contarEmAberto(AGORA)).toBeNull();
    expect((await paginaCobrancas({ busca: '', status: 'todos', offset: 0, limit: 8 })).completo).toBe(false);
  });
});
