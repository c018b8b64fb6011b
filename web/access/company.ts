// The store's company profile: the encrypted `kv` row "company_row:<storeId>"
// is authoritative; four store-scoped local-storage mirrors follow it (two of
// them carry the store id in their key as well, so they are scoped twice:
// "kestrova:<id>:kestrova-company:<id>"), and "kestrova-company-cache" is the
// short block that receipts print.
//
// `saveCompany` replaces the whole profile: a field left out is cleared, so
// callers pass `logo_url` and the rest back. A failed `kv` write puts the
// mirrors back in line with what was stored before.

import { getStoreIdOrDefault, kvGet, kvRemove, kvSet, readScopedJson, removeScopedKey, writeScopedJson } from '../data';
import { logger } from '../diagnostics';
import { isAdmin } from './session';

const COMPANY_ROW_PREFIX = 'company_row:';
const COMPANY_KEY = 'kestrova-company';
const COMPANY_CACHE_KEY = 'kestrova-company-cache';
const COMPANY_PRESET_KEY = 'kestrova-company-preset';

export const COMPANY_TEXTS = {
  nameRequired: 'Nome fantasia é obrigatório.',
  saveFailed: 'Falha ao persistir dados da empresa no banco local do desktop.',
  removeFailed: 'Falha ao remover dados da empresa do banco local do desktop.',
  adminOnly: 'Apenas administradores podem editar os dados da empresa',
  noCompanyName: 'Empresa não cadastrada',
  logSaveFailed: '[CompanyService] Falha ao persistir empresa no KV desktop:',
  logRemoveFailed: '[CompanyService] Falha ao remover empresa do KV desktop:',
} as const;

export const COMPANY_OPTIONAL_FIELDS = [
  'razao_social',
  'cnpj',
  'telefone',
  'endereco',
  'cidade',
  'estado',
  'cep',
  'logo_url',
  'mensagem_rodape',
] as const;

type OptionalField = (typeof COMPANY_OPTIONAL_FIELDS)[number];

export type Company = {
  id: string;
  store_id: string;
  nome_fantasia: string;
  created_at: string;
  updated_at: string;
} & Partial<Record<OptionalField, string>>;

export type CompanyFields = Partial<Record<'nome_fantasia' | OptionalField, string | null>>;

export interface CompanyCache {
  nome: string;
  cnpj?: string;
  telefone?: string;
  endereco?: string;
  cidade?: string;
  estado?: string;
  logo_url?: string;
  slogan?: string;
}

interface CompanyPreset {
  enabled: boolean;
  data: CompanyFields;
}

type CompanyResult = { success: true; company: Company } | { success: false; error: string };

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function isCompanyObject(value: unknown): value is Company {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

function activeStore(): string {
  return getStoreIdOrDefault('default');
}

function companyRowKey(storeId: string = activeStore()): string {
  return `${COMPANY_ROW_PREFIX}${storeId}`;
}

function newCompanyId(): string {
  try {
    if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  } catch {
    // fall through
  }
  const hex = Array.from({ length: 16 }, () => Math.floor(Math.random() * 16).toString(16)).join('');
  return `local-${hex}-${Date.now().toString(16)}`;
}

interface CompanyNames {
  nome_fantasia?: string | null;
  razao_social?: string | null;
}

/** The store's own name: its trade name, else its legal name, trimmed; '' when it has neither. */
export function companyDisplayName(company: CompanyNames | null | undefined): string {
  return (company?.nome_fantasia ?? '').trim() || (company?.razao_social ?? '').trim();
}

/**
 * The store's name as the sidebar and the status bar show it: one text for
 * both, so a store without a name never reads as registered in one place and
 * unregistered in the other.
 */
export function shownCompanyName(company: CompanyNames | null | undefined): string {
  return companyDisplayName(company) || COMPANY_TEXTS.noCompanyName;
}

export function toCompanyCache(company: Partial<Company>): CompanyCache {
  const cache: CompanyCache = {
    nome: text(company.nome_fantasia) ? company.nome_fantasia! : text(company.razao_social) ? company.razao_social! : COMPANY_TEXTS.noCompanyName,
  };
  for (const field of ['cnpj', 'telefone', 'endereco', 'cidade', 'estado', 'logo_url'] as const) {
    if (text(company[field])) cache[field] = company[field];
  }
  if (text(company.mensagem_rodape)) cache.slogan = company.mensagem_rodape;
  return cache;
}

function mirrorStore(company: Partial<Company>): string {
  return text(company.store_id) || activeStore();
}

function writeCompanyMirrors(company: Company): void {
  const store = mirrorStore(company);
  const cache = toCompanyCache({ ...company, store_id: store });
  writeScopedJson(`${COMPANY_KEY}:${store}`, company);
  writeScopedJson(`${COMPANY_CACHE_KEY}:${store}`, cache);
  writeScopedJson(COMPANY_KEY, company);
  writeScopedJson(COMPANY_CACHE_KEY, cache);
}

function removeCompanyMirrors(store: string): void {
  removeScopedKey(`${COMPANY_KEY}:${store}`);
  removeScopedKey(`${COMPANY_CACHE_KEY}:${store}`);
  removeScopedKey(COMPANY_KEY);
  removeScopedKey(COMPANY_CACHE_KEY);
}

function readMirror(key: string): Company | null {
  const r = readScopedJson<unknown>(key, null);
  return r.success && isCompanyObject(r.data) ? r.data : null;
}

export async function getCompany(): Promise<{ success: true; company: Company | null }> {
  const store = activeStore();
  const rowKey = companyRowKey(store);
  try {
    const row = await kvGet(rowKey);
    if (typeof row === 'string' && row.trim() !== '') {
      const parsed: unknown = JSON.parse(row);
      if (isCompanyObject(parsed) && text(parsed.store_id) === store) {
        writeCompanyMirrors(parsed);
        return { success: true, company: parsed };
      }
    }
  } catch {
    // An unreadable row counts as missing: the mirrors serve and are written back.
  }
  let found = readMirror(`${COMPANY_KEY}:${store}`);
  if (!found) {
    const global = readMirror(COMPANY_KEY);
    if (global && text(global.store_id) === store) found = global;
  }
  if (found) {
    try {
      await kvSet(rowKey, JSON.stringify(found));
    } catch {
      // The mirror still answers; the row is written back at a later read.
    }
    writeScopedJson(COMPANY_CACHE_KEY, toCompanyCache(found));
    return { success: true, company: found };
  }
  removeScopedKey(COMPANY_CACHE_KEY);
  return { success: true, company: null };
}

async function existingCompany(store: string): Promise<Company | null> {
  const { company } = await getCompany();
  return company && text(company.store_id) === store ? company : null;
}

// Saves and removals read the existing profile, then write: run them one at
// a time so two quick saves cannot mint two ids.
let companyChain: Promise<unknown> = Promise.resolve();
function serial<T>(op: () => Promise<T>): Promise<T> {
  const run = companyChain.then(op, op);
  companyChain = run.catch(() => undefined);
  return run;
}

async function saveCompanyRecord(fields: CompanyFields): Promise<CompanyResult> {
  const nome = text(fields?.nome_fantasia);
  if (!nome) return { success: false, error: COMPANY_TEXTS.nameRequired };
  const store = activeStore();
  const existing = await existingCompany(store);
  const now = new Date().toISOString();
  const company = {
    id: existing?.id || newCompanyId(),
    store_id: store,
    nome_fantasia: nome,
  } as Company;
  for (const field of COMPANY_OPTIONAL_FIELDS) {
    const value = text(fields[field]);
    if (value) company[field] = value;
  }
  company.created_at = existing?.created_at || now;
  company.updated_at = now;

  writeCompanyMirrors(company);
  try {
    await kvSet(companyRowKey(store), JSON.stringify(company));
  } catch (err) {
    logger.error(COMPANY_TEXTS.logSaveFailed, err);
    if (existing) writeCompanyMirrors(existing);
    else removeCompanyMirrors(store);
    return { success: false, error: COMPANY_TEXTS.saveFailed };
  }
  return { success: true, company };
}

/** Only administrators edit the profile; the page's disabled form is not the only gate. */
export function saveCompany(fields: CompanyFields): Promise<CompanyResult> {
  if (!isAdmin()) return Promise.resolve({ success: false, error: COMPANY_TEXTS.adminOnly });
  return serial(() => saveCompanyRecord(fields));
}

export function removeCompany(): Promise<{ success: boolean; error?: string }> {
  if (!isAdmin()) return Promise.resolve({ success: false, error: COMPANY_TEXTS.adminOnly });
  return serial(async () => {
    const store = activeStore();
    const existing = await existingCompany(store);
    removeCompanyMirrors(existing ? mirrorStore(existing) : store);
    try {
      await kvRemove(companyRowKey(store));
    } catch (err) {
      logger.error(COMPANY_TEXTS.logRemoveFailed, err);
      if (existing) writeCompanyMirrors(existing);
      return { success: false, error: COMPANY_TEXTS.removeFailed };
    }
    return { success: true };
  });
}

function readCompanyPreset(): CompanyPreset | null {
  const r = readScopedJson<unknown>(COMPANY_PRESET_KEY, null);
  const preset = r.success ? (r.data as Partial<CompanyPreset> | null) : null;
  if (!preset || typeof preset !== 'object' || preset.enabled !== true) return null;
  if (!preset.data || typeof preset.data !== 'object' || !text(preset.data.nome_fantasia)) return null;
  return preset as CompanyPreset;
}

/**
 * A preset arrives only with restored local storage; it becomes the profile
 * when the store has none. No user form is involved, so no right is asked.
 */
export async function applyCompanyPreset(): Promise<void> {
  const preset = readCompanyPreset();
  if (!preset) return;
  await serial(async () => {
    const { company } = await getCompany();
    if (company && text(company.nome_fantasia)) return;
    await saveCompanyRecord(preset.data);
  });
}
