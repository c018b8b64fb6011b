// The attention centre's engine: attention items computed from the live
// collections and the backup state, the system notices (stored notifications
// and the permanent quick-help message) with their read states, and the
// summary the top bar and the sidebar show. States live per store in local
// storage, mirrored into `kv` under the same store-scoped key name.
//
// Easy to get wrong:
// - items are never stored; each read of a collection that throws counts as
//   an empty list;
// - the open orders and receivables come from the host's last counts
//   (web/finance/em-aberto.ts): the first build after a start shows none
//   until they announce themselves;
// - the top bar's alerts badge counts unseen items only, while
//   `alertUnreadCount` keeps counting seen danger items: "Marcar vistos"
//   follows unseen items, or it would stay on screen and do nothing;
// - hydration fires events, so callers compute in effects, never in render.
import {
  generateId,
  getStoreFileIncident,
  kvGet,
  kvSet,
  readScopedJson,
  RECORD_INDEX_PROGRESS_EVENT,
  scopedStorageKey,
  STORE_FILE_EVENT,
  writeScopedJson,
} from '../data';
import { logger } from '../diagnostics';
import { STORE_FILE_TEXTS } from '../diagnostics/persistence';
import { emAbertoConhecido, EM_ABERTO_EVENT, saldoDoDiaConhecido, SALDO_DO_DIA_EVENT } from '../finance';
import { PENDENCIAS_EVENT, produtosSemEstoqueConhecidos, SEM_ESTOQUE_EVENT, vendasComPendenciaConhecidas } from '../sales/pendencias';
import { readBackupAttentionState } from './attention-backup';
import type { BackupAttentionState } from './attention-backup';
import * as shop from '../shop';

const NOTIFICACOES_KEY = 'notificacoes';
const NOTICE_STATE_KEY = 'system-notices-state-v1';
const READ_STATE_KEY = 'kestrova-attention-readstate-v1';
const NOTICES_CHANGED_EVENT = 'kestrova:system-notices-changed';
const READSTATE_CHANGED_EVENT = 'kestrova:attention-readstate-changed';
const NOTIFICACOES_UPDATED_EVENT = 'notificacoes-updated';
const BACKUP_RUNTIME_EVENT = 'kestrova:auto-backup-runtime-changed';
const BACKUP_ALERT_EVENT = 'kestrova:backup-alert-changed';
const DEFAULT_SNOOZE_MINUTES = 120;
const MIN_SNOOZE_MINUTES = 15;

export const ATTENTION_REFRESH_EVENTS = [
  'storage',
  NOTIFICACOES_UPDATED_EVENT,
  NOTICES_CHANGED_EVENT,
  READSTATE_CHANGED_EVENT,
  'kestrova-cliente-criado',
  'kestrova-cliente-atualizado',
  'kestrova-produto-criado',
  'kestrova-produto-atualizado',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova-ordem-criada',
  'kestrova-ordem-atualizada',
  'kestrova-ordem-deletada',
  'kestrova-cobranca-criada',
  'kestrova-cobranca-atualizada',
  'kestrova-cobranca-deletada',
  'kestrova-encomenda-criada',
  'kestrova-encomenda-atualizada',
  'kestrova-devolucao-criada',
  'kestrova-devolucao-deletada',
  STORE_FILE_EVENT,
  SALDO_DO_DIA_EVENT,
  PENDENCIAS_EVENT,
  SEM_ESTOQUE_EVENT,
  EM_ABERTO_EVENT,
  // the host's counts are not taken while a store is indexed: count again as it moves
  RECORD_INDEX_PROGRESS_EVENT,
] as const;

const ATTENTION_TEXTS = {
  welcomeTitle: 'Bem-vindo ao Kestrova',
  welcomeMessage: 'Sistema iniciado com sucesso!',
  saveFailed: 'Erro ao salvar notificações:',
  notFound: (id: string) => `Notificação com id ${id} não encontrada`,
  legacyResolve: 'Resolve quando a notificação for aberta, marcada como lida ou a tela relacionada for acessada.',
  quickHelpTitle: 'Ajuda rápida',
  quickHelpMessage: 'Atalhos, suporte e orientações de uso ficam disponíveis na tela de Ajuda.',
  quickHelpAction: 'Abrir ajuda',
  quickHelpResolve: 'Mensagem informativa permanente, sem pendência operacional.',
  open: 'Abrir',
  seeDashboard: 'Ver painel',
  backupFailedTitle: 'Backup falhou',
  backupAttentionTitle: 'Backup precisa de atenção',
  backupDefaultMessage: 'Faça um backup para proteger os dados locais.',
} as const;

// ---------------------------------------------------------------------------
// Types

type NotificacaoTipo = 'info' | 'success' | 'warning' | 'error';

interface Notificacao {
  id: string;
  titulo: string;
  mensagem: string;
  tipo: NotificacaoTipo;
  lida: boolean;
  data: string;
  link?: string;
  storeId?: string;
}

type NoticeStatus = 'unread' | 'read' | 'resolved';

export interface SystemNotice {
  id: string;
  type: 'notification' | 'message';
  severity: 'danger' | 'warning' | 'success' | 'info';
  title: string;
  message: string;
  route: string;
  status: NoticeStatus;
  actionLabel: string;
  resolveWhen: string;
}

type AttentionTone = 'danger' | 'warn';

interface AttentionItem {
  id: string;
  path: string;
  title: string;
  message: string;
  actionLabel: string;
  count: number;
  tone: AttentionTone;
  isSeen?: boolean;
  /** When the item goes away, where the route's own rule does not say it. */
  resolveWhen?: string;
}

export interface AttentionSummary {
  items: AttentionItem[];
  byPath: Record<string, { count: number; tone: string; title: string }>;
  alertUnreadCount: number;
  /** What the top bar's alerts badge shows: unseen danger and warn counts. */
  alertBadgeCount: number;
  alertBadgeTone: 'danger' | 'warn' | 'neutral';
  unreadNotificationCount: number;
  unreadMessageCount: number;
}

type NoticeStateMap = Record<string, { status: NoticeStatus; updatedAt: string }>;
type ReadStateMap = Record<string, { readAt?: string; snoozeUntil?: string }>;

// ---------------------------------------------------------------------------
// Small helpers

function emit(name: string, detail?: unknown): void {
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    // nobody listening
  }
}

function readMap<T extends object>(key: string): T {
  const read = readScopedJson<T>(key, null);
  const data = read.data;
  return data && typeof data === 'object' && !Array.isArray(data) ? data : ({} as T);
}

function saveMap(key: string, map: object): void {
  writeScopedJson(key, map);
  try {
    void kvSet(scopedStorageKey(key), JSON.stringify(map)).catch(() => undefined);
  } catch {
    // the local copy stays authoritative
  }
}

const hydrated = new Set<string>();

// Once per page load and key: the `kv` copy merged under the local one.
function hydrateOnce(key: string, event: string): void {
  if (hydrated.has(key)) return;
  hydrated.add(key);
  void (async () => {
    try {
      const text = await kvGet(scopedStorageKey(key));
      if (typeof text !== 'string' || !text) return;
      const fromKv = JSON.parse(text) as unknown;
      if (!fromKv || typeof fromKv !== 'object' || Array.isArray(fromKv)) return;
      const merged = { ...(fromKv as object), ...readMap<object>(key) };
      writeScopedJson(key, merged);
      emit(event, { action: 'hydrate' });
    } catch {
      // ignored
    }
  })();
}

/** Tests start a new page load. */
export function resetAttentionHydration(): void {
  hydrated.clear();
}

function safeList<T>(read: () => T[] | undefined): T[] {
  try {
    const list = read();
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function safeCount(read: () => number): number {
  try {
    return read();
  } catch {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Stored notifications

function isValidNotificacao(value: unknown): value is Notificacao {
  if (!value || typeof value !== 'object') return false;
  const n = value as Record<string, unknown>;
  return (
    typeof n.id === 'string' &&
    typeof n.titulo === 'string' &&
    n.titulo.trim() !== '' &&
    typeof n.mensagem === 'string' &&
    ['info', 'success', 'warning', 'error'].includes(String(n.tipo)) &&
    typeof n.lida === 'boolean' &&
    typeof n.data === 'string'
  );
}

function saveNotificacoes(list: Notificacao[]): boolean {
  const result = writeScopedJson(NOTIFICACOES_KEY, list);
  if (!result.success) {
    logger.error(ATTENTION_TEXTS.saveFailed, result.error);
    return false;
  }
  return true;
}

export function getNotificacoes(): Notificacao[] {
  const read = readScopedJson<unknown>(NOTIFICACOES_KEY, null);
  if (read.success && read.data === null) {
    const welcome: Notificacao = {
      id: generateId(),
      titulo: ATTENTION_TEXTS.welcomeTitle,
      mensagem: ATTENTION_TEXTS.welcomeMessage,
      tipo: 'success',
      lida: false,
      data: new Date().toISOString(),
    };
    saveNotificacoes([welcome]);
    return [welcome];
  }
  return Array.isArray(read.data) ? read.data.filter(isValidNotificacao) : [];
}

function markNotificacaoLida(id: string): boolean {
  const list = getNotificacoes();
  const found = list.find((n) => n.id === id);
  if (!found) {
    logger.warn(ATTENTION_TEXTS.notFound(id));
    return false;
  }
  found.lida = true;
  if (!saveNotificacoes(list)) return false;
  emit(NOTIFICACOES_UPDATED_EVENT, { action: 'read', id });
  return true;
}

// ---------------------------------------------------------------------------
// System notices

let lastNotices: SystemNotice[] | null = null;

export function listSystemNotices(): SystemNotice[] {
  hydrateOnce(NOTICE_STATE_KEY, NOTICES_CHANGED_EVENT);
  const severityOf = (tipo: NotificacaoTipo): SystemNotice['severity'] =>
    tipo === 'error' ? 'danger' : tipo === 'warning' ? 'warning' : tipo === 'success' ? 'success' : 'info';
  const notices: SystemNotice[] = getNotificacoes().map((n) => ({
    id: `legacy:${n.id}`,
    type: 'notification',
    severity: severityOf(n.tipo),
    title: n.titulo,
    message: n.mensagem,
    route: n.link || '/painel',
    status: n.lida ? 'read' : 'unread',
    actionLabel: n.link ? ATTENTION_TEXTS.open : ATTENTION_TEXTS.seeDashboard,
    resolveWhen: ATTENTION_TEXTS.legacyResolve,
  }));
  notices.push({
    id: 'message:ajuda-rapida',
    type: 'message',
    severity: 'info',
    title: ATTENTION_TEXTS.quickHelpTitle,
    message: ATTENTION_TEXTS.quickHelpMessage,
    route: '/ajuda',
    status: 'unread',
    actionLabel: ATTENTION_TEXTS.quickHelpAction,
    resolveWhen: ATTENTION_TEXTS.quickHelpResolve,
  });
  const state = readMap<NoticeStateMap>(NOTICE_STATE_KEY);
  for (const notice of notices) {
    const stored = state[notice.id]?.status;
    if (stored === 'resolved') notice.status = 'resolved';
    else if (stored === 'read' && notice.status === 'unread') notice.status = 'read';
  }
  lastNotices = notices.filter((n) => n.status !== 'resolved');
  return lastNotices;
}

function setNoticesStatus(predicate: (notice: SystemNotice) => boolean, status: NoticeStatus, action: string): number {
  const notices = listSystemNotices();
  const state = readMap<NoticeStateMap>(NOTICE_STATE_KEY);
  const now = new Date().toISOString();
  let count = 0;
  for (const notice of notices) {
    if (!predicate(notice) || notice.status === status) continue;
    state[notice.id] = { status, updatedAt: now };
    count += 1;
    if (notice.id.startsWith('legacy:') && status === 'read') markNotificacaoLida(notice.id.slice('legacy:'.length));
  }
  if (count > 0) {
    saveMap(NOTICE_STATE_KEY, state);
    emit(NOTICES_CHANGED_EVENT, { action, count });
  }
  return count;
}

export const markNoticeRead = (id: string) => setNoticesStatus((n) => n.id === id, 'read', 'mark-read') > 0;
export function markRouteNoticesRead(path: string): number {
  if (!path) return 0;
  return setNoticesStatus((n) => path === n.route || path.startsWith(`${n.route}/`), 'read', 'mark-route-read');
}
export const markCommonNoticesRead = () => setNoticesStatus(() => true, 'read', 'mark-common-read');
export const dismissNotice = (id: string) => setNoticesStatus((n) => n.id === id, 'resolved', 'dismiss') > 0;

export function onNoticesChange(callback: () => void): () => void {
  const names = [NOTICES_CHANGED_EVENT, NOTIFICACOES_UPDATED_EVENT, BACKUP_RUNTIME_EVENT, BACKUP_ALERT_EVENT];
  const handler = () => {
    try {
      callback();
    } catch {
      // a failing listener changes nothing here
    }
  };
  for (const name of names) window.addEventListener(name, handler);
  if (!lastNotices) listSystemNotices();
  return () => {
    for (const name of names) window.removeEventListener(name, handler);
  };
}

// ---------------------------------------------------------------------------
// Attention items

type Item = Omit<AttentionItem, 'isSeen'>;

function computeRawAttentionItems(now: Date = new Date(), backup: BackupAttentionState = readBackupAttentionState()): Item[] {
  const items: Item[] = [];
  const add = (item: Item) => {
    if (item.count > 0) items.push(item);
  };
  // First: while the store's own file was lost, every other figure here
  // is a new, empty store's.
  try {
    const incident = getStoreFileIncident();
    if (incident) {
      add({
        id: 'banco-da-loja',
        path: STORE_FILE_TEXTS.route,
        title: STORE_FILE_TEXTS.title(incident),
        message: STORE_FILE_TEXTS.message(incident),
        actionLabel: STORE_FILE_TEXTS.action(incident),
        count: 1,
        tone: 'danger',
        resolveWhen: STORE_FILE_TEXTS.resolveWhen,
      });
    }
  } catch {
    // left out
  }
  // The sales and products counts come from the views kept for the run
  // (patched per save), the day's balance from the host's window of the day
  // (the last figure read; a fresh one announces itself), never from a pass
  // over the whole history: this runs after every save. While a collection
  // loads its view counts nothing, as its list read nothing.
  try {
    const saldo = saldoDoDiaConhecido(now);
    if (saldo !== null && saldo < 0) {
      add({
        id: 'saldo-negativo',
        path: '/fluxo-caixa',
        title: 'Saldo diário negativo',
        message: 'Abra o Fluxo de Caixa e confira saídas, gastos ou lançamentos faltando.',
        actionLabel: 'Ir ao caixa',
        count: 1,
        tone: 'danger',
      });
    }
  } catch {
    // left out
  }
  add({
    id: 'vendas-pendentes',
    path: '/vendas',
    title: 'Vendas com pendência',
    message: 'Revise somente vendas sem pagamento, com numeração PEND ou erro real de sincronização.',
    actionLabel: 'Abrir vendas',
    tone: 'warn',
    count: safeCount(vendasComPendenciaConhecidas),
  });
  // Open orders and receivables still to receive: the host's last counts.
  let emAberto = { ordensAbertas: 0, cobrancasVencidas: 0, cobrancasPendentes: 0 };
  try {
    emAberto = emAbertoConhecido(now);
  } catch {
    // counted as none, as a list that throws
  }
  add({
    id: 'ordens-abertas',
    path: '/ordens',
    title: 'O.S. não finalizadas',
    message: 'Existem ordens abertas, em andamento ou aguardando peça.',
    actionLabel: 'Abrir O.S.',
    tone: 'warn',
    count: emAberto.ordensAbertas,
  });
  add({
    id: 'cobrancas-vencidas',
    path: '/cobrancas',
    title: 'Cobranças vencidas',
    message: 'Entre em Cobranças para receber, remarcar ou cancelar os vencimentos.',
    actionLabel: 'Abrir cobranças',
    tone: 'danger',
    count: emAberto.cobrancasVencidas,
  });
  add({
    id: 'cobrancas-pendentes',
    path: '/cobrancas',
    title: 'Cobranças pendentes',
    message: 'Há cobranças em aberto aguardando pagamento.',
    actionLabel: 'Abrir cobranças',
    tone: 'warn',
    count: emAberto.cobrancasPendentes,
  });
  add({
    id: 'produtos-sem-estoque',
    path: '/estoque',
    title: 'Produtos sem estoque',
    message: 'Revise o cadastro ou faça entrada de estoque para evitar venda sem saldo.',
    actionLabel: 'Abrir estoque',
    tone: 'warn',
    count: safeCount(produtosSemEstoqueConhecidos),
  });
  // Customer orders arrive with the used-devices and orders folder; until
  // then there is no list to read.
  const listarEncomendas = (shop as unknown as Record<string, unknown>).listarEncomendas;
  const encomendas = safeList(() => (typeof listarEncomendas === 'function' ? (listarEncomendas() as Array<Record<string, unknown>>) : []));
  add({
    id: 'encomendas-abertas',
    path: '/encomendas',
    title: 'Encomendas em aberto',
    message: 'Acompanhe pedido, pagamento, chegada ou entrega ao cliente.',
    actionLabel: 'Abrir encomendas',
    tone: 'warn',
    count: encomendas.filter((e) => !['recebida', 'entregue', 'cancelada'].includes(String(e.status))).length,
  });
  const failed = backup.runtime.lastRunOk === false;
  if (failed || backup.alert.showAlert) {
    add({
      id: 'backup-pendente',
      path: '/backup',
      title: failed ? ATTENTION_TEXTS.backupFailedTitle : ATTENTION_TEXTS.backupAttentionTitle,
      message: (failed && backup.runtime.lastRunError) || backup.alert.message || ATTENTION_TEXTS.backupDefaultMessage,
      actionLabel: 'Abrir backup',
      tone: failed ? 'danger' : 'warn',
      count: 1,
    });
  }
  return items;
}

export function computeAttentionItems(now: Date = new Date(), backup?: BackupAttentionState): AttentionItem[] {
  hydrateOnce(READ_STATE_KEY, READSTATE_CHANGED_EVENT);
  const state = readMap<ReadStateMap>(READ_STATE_KEY);
  const at = now.getTime();
  return computeRawAttentionItems(now, backup)
    .filter((item) => {
      const until = Date.parse(state[item.id]?.snoozeUntil ?? '');
      return !(Number.isFinite(until) && until > at);
    })
    .map((item) => ({ ...item, isSeen: Boolean(state[item.id]?.readAt) }));
}

const TONE_RANK: Record<string, number> = { info: 0, warn: 1, danger: 2 };

export function computeAttentionSummary(now: Date = new Date(), backup?: BackupAttentionState): AttentionSummary {
  const items = computeAttentionItems(now, backup);
  const byPath: AttentionSummary['byPath'] = {};
  for (const item of items) {
    const group = byPath[item.path];
    if (!group) byPath[item.path] = { count: item.count, tone: item.tone, title: item.title };
    else {
      group.count += item.count;
      if (TONE_RANK[item.tone]! > TONE_RANK[group.tone]!) {
        group.tone = item.tone;
        group.title = item.title;
      }
    }
  }
  let notices: SystemNotice[] = [];
  try {
    notices = listSystemNotices();
  } catch {
    notices = [];
  }
  for (const notice of notices) {
    if (notice.status !== 'unread' || !notice.route) continue;
    const group = byPath[notice.route];
    if (group) group.count += 1;
    else byPath[notice.route] = { count: 1, tone: 'info', title: notice.title };
  }
  const unseenDanger = items.filter((i) => i.tone === 'danger' && !i.isSeen).reduce((n, i) => n + i.count, 0);
  const unseenWarn = items.filter((i) => i.tone === 'warn' && !i.isSeen).reduce((n, i) => n + i.count, 0);
  return {
    items,
    byPath,
    alertUnreadCount: items.filter((i) => i.tone === 'danger' || !i.isSeen).reduce((n, i) => n + i.count, 0),
    alertBadgeCount: unseenDanger + unseenWarn,
    alertBadgeTone: unseenDanger > 0 ? 'danger' : unseenWarn > 0 ? 'warn' : 'neutral',
    unreadNotificationCount: notices.filter((n) => n.type === 'notification' && n.status === 'unread').length,
    unreadMessageCount: notices.filter((n) => n.type === 'message' && n.status === 'unread').length,
  };
}

// ---------------------------------------------------------------------------
// Read state

export function markManyAttentionSeen(ids: string[]): number {
  const state = readMap<ReadStateMap>(READ_STATE_KEY);
  const now = new Date().toISOString();
  let count = 0;
  for (const id of new Set(ids)) {
    if (state[id]?.readAt) continue;
    state[id] = { ...state[id], readAt: now };
    count += 1;
  }
  if (count > 0) {
    saveMap(READ_STATE_KEY, state);
    emit(READSTATE_CHANGED_EVENT, { action: 'mark-many-seen', count });
  }
  return count;
}

export function markAttentionSeen(id: string): boolean {
  const state = readMap<ReadStateMap>(READ_STATE_KEY);
  if (state[id]?.readAt) return false;
  state[id] = { ...state[id], readAt: new Date().toISOString() };
  saveMap(READ_STATE_KEY, state);
  emit(READSTATE_CHANGED_EVENT, { action: 'mark-seen', id });
  return true;
}

export function markAllAttentionSeen(): number {
  return markManyAttentionSeen(computeAttentionItems().map((i) => i.id));
}

export function snoozeAttention(id: string, minutes: number = DEFAULT_SNOOZE_MINUTES): boolean {
  const state = readMap<ReadStateMap>(READ_STATE_KEY);
  const now = Date.now();
  const snoozeUntil = new Date(now + Math.max(MIN_SNOOZE_MINUTES, Number(minutes) || 0) * 60_000).toISOString();
  state[id] = { readAt: state[id]?.readAt ?? new Date(now).toISOString(), snoozeUntil };
  saveMap(READ_STATE_KEY, state);
  emit(READSTATE_CHANGED_EVENT, { action: 'snooze', id, snoozeUntil });
  return true;
}
