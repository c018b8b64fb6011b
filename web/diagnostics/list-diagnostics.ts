// The list entries the diagnostics scan compares with the database counts:
// each list page writes what it has loaded and shows. Failures are ignored.
export interface UiListDiagnostics {
  key: string;
  route: string;
  totalCount: number;
  visibleCount: number;
  hasActiveFilter: boolean;
  filterSummary: string;
  updatedAt: number;
}

export function searchSummary(query: string): string {
  const q = query.trim();
  return q ? `busca="${q.slice(0, 40)}"` : 'sem filtro';
}

export function publishListDiagnostics(entry: Omit<UiListDiagnostics, 'updatedAt'>): void {
  try {
    const w = window as unknown as Record<string, unknown>;
    const all = (w.__KESTROVA_UI_DIAGNOSTICS__ as Record<string, UiListDiagnostics> | undefined) ?? {};
    all[entry.key] = { ...entry, updatedAt: Date.now() };
    w.__KESTROVA_UI_DIAGNOSTICS__ = all;
    window.dispatchEvent(new CustomEvent('kestrova:ui-diagnostics-updated', { detail: { module: entry.key } }));
  } catch {
    // bookkeeping only
  }
}
