// The per-store settings row: one record of the `settings` collection whose
// id is the store identifier, holding the defaults of service orders and
// used-device documents. Fields that callers add survive later updates.
// The operations answer service results and never throw.

import { getActiveStoreId, settingsRepo } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';

export const DEFAULT_WARRANTY_TERMS =
  'Garantia conforme prazo informado na OS, sobre servico realizado e pecas substituidas. Nao cobre queda, liquido, mau uso, violacao, dano externo ou novo defeito. Apresente este comprovante.';

export const SETTINGS_TEXTS = {
  noStore: 'Selecione uma loja (adicione ?store=UUID na URL).',
  loadError: 'Erro ao carregar settings',
  notSaved: 'Não foi possível salvar settings',
  saveError: 'Erro ao salvar settings',
  logSaveError: '[Settings] Erro ao salvar settings:',
} as const;

interface StoreSettings {
  id: string;
  warranty_terms: string;
  warranty_terms_pinned: boolean;
  warranty_terms_enabled: boolean;
  default_tecnico: string;
  tecnico_pinned: boolean;
  default_warranty_months: number;
  warranty_months_pinned: boolean;
  print_mode: string;
  [field: string]: unknown;
}

type SettingsResult = { success: true; data: StoreSettings } | { success: false; error: string };

function defaultStoreSettings(storeId: string): StoreSettings {
  return {
    id: storeId,
    warranty_terms: DEFAULT_WARRANTY_TERMS,
    warranty_terms_pinned: false,
    warranty_terms_enabled: true,
    default_tecnico: '',
    tecnico_pinned: false,
    default_warranty_months: 3,
    warranty_months_pinned: false,
    print_mode: 'normal',
  };
}

const repo = settingsRepo as unknown as {
  listAsync(): Promise<StoreSettings[]>;
  getById(id: string): StoreSettings | null;
  upsert(item: StoreSettings): Promise<StoreSettings | null>;
};

function settingsStore(): string {
  return (getActiveStoreId() ?? '').trim();
}

async function upsertQuietly(row: StoreSettings): Promise<void> {
  try {
    await repo.upsert(row);
  } catch {
    // The caller still receives the row; the next read tries again.
  }
}

export async function getStoreSettings(): Promise<SettingsResult> {
  const store = settingsStore();
  if (!store) return { success: false, error: SETTINGS_TEXTS.noStore };
  try {
    let row = (await repo.listAsync()).find((r) => r?.id === store) ?? null;
    if (!row) {
      await upsertQuietly(defaultStoreSettings(store));
      row = repo.getById(store);
    } else if (typeof row.tecnico_pinned !== 'boolean' || typeof row.default_tecnico !== 'string') {
      const completed: StoreSettings = {
        ...defaultStoreSettings(store),
        ...row,
        tecnico_pinned: typeof row.tecnico_pinned === 'boolean' ? row.tecnico_pinned : false,
        default_tecnico: typeof row.default_tecnico === 'string' ? row.default_tecnico : '',
      };
      await upsertQuietly(completed);
      row = completed;
    }
    return { success: true, data: row ?? defaultStoreSettings(store) };
  } catch (err) {
    return { success: false, error: errorText(err, SETTINGS_TEXTS.loadError) };
  }
}

export async function updateStoreSettings(patch: Partial<StoreSettings>): Promise<SettingsResult> {
  const store = settingsStore();
  if (!store) return { success: false, error: SETTINGS_TEXTS.noStore };
  try {
    await repo.listAsync();
    const current = repo.getById(store) ?? defaultStoreSettings(store);
    const saved = await repo.upsert({ ...current, ...patch, id: store });
    return saved ? { success: true, data: saved } : { success: false, error: SETTINGS_TEXTS.notSaved };
  } catch (err) {
    logger.error(SETTINGS_TEXTS.logSaveError, err);
    return { success: false, error: errorText(err, SETTINGS_TEXTS.saveError) };
  }
}
