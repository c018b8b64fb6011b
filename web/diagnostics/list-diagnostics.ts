// The list entries the diagnostics scan compares with the database counts:
// each list page writes what it has loaded and shows. Failures are ignored.
//
// Easy to get wrong: the entries must outlive a load of the document within
// the session (printing through the print route, a restore or "Tentar
// novamente" load the page again), or a list opened before it never confirms
// its count; so each entry is kept in the session's storage as well as on
// the window, and the newest of the two is read.
interface UiListDiagnostics {
  key: string;
  route: string;
  totalCount: number;
  visibleCount: number;
  hasActiveFilter: boolean;
  filterSummary: string;
  updatedAt: number;
}

const SESSION_KEY = 'kestrova:ui-diagnostics';
/** Announced after a list page records what it shows. */
export const UI_DIAGNOSTICS_UPDATED_EVENT = 'kestrova:ui-diagnostics-updated';
type Entries = Record<string, Partial<UiListDiagnostics>>;

function session(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

const isRecord = (value: unknown): value is Entries => Boolean(value) && typeof value === 'object' && !Array.isArray(value);

function storedEntries(): Entries {
  try {
    const text = session()?.getItem(SESSION_KEY);
    const value: unknown = text ? JSON.parse(text) : null;
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

function windowEntries(): Entries {
  try {
    const value = (window as unknown as Record<string, unknown>).__KESTROVA_UI_DIAGNOSTICS__;
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

export function searchSummary(query: string): string {
  const q = query.trim();
  return q ? `busca="${q.slice(0, 40)}"` : 'sem filtro';
}

export function publishListDiagnostics(entry: Omit<UiListDiagnostics, 'updatedAt'>): void {
  const fresh: UiListDiagnostics = { ...entry, updatedAt: Date.now() };
  try {
    const w = window as unknown as Record<string, unknown>;
    w.__KESTROVA_UI_DIAGNOSTICS__ = { ...windowEntries(), [entry.key]: fresh };
  } catch {
    // bookkeeping only
  }
  try {
    session()?.setItem(SESSION_KEY, JSON.stringify({ ...storedEntries(), [entry.key]: fresh }));
  } catch {
    // a full or refused storage keeps the window's copy
  }
  try {
    window.dispatchEvent(new CustomEvent(UI_DIAGNOSTICS_UPDATED_EVENT, { detail: { module: entry.key } }));
  } catch {
    // no listener
  }
}

/** What the list pages reported in this session, the newest entry of each list. */
export function readListDiagnostics(): Entries {
  const out = storedEntries();
  for (const [key, entry] of Object.entries(windowEntries())) {
    const kept = out[key];
    if (!entry || typeof entry !== 'object') continue;
    if (!kept || (Number(entry.updatedAt) || 0) >= (Number(kept.updatedAt) || 0)) out[key] = entry;
  }
  return out;
}
