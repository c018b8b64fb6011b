// Dates as the finance pages show them (money texts: web/format).

const pad = (n: number) => String(n).padStart(2, '0');

export function dataBr(d: Date): string {
  return `${pad(d.getDate())}/${pad(d.getMonth() + 1)}/${d.getFullYear()}`;
}

// "2025-05-05" → "05/05/2025" straight from the text, in every time zone.
export function chaveParaBr(chave: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(chave ?? '');
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(chave ?? '');
}

// A date input's "YYYY-MM-DD" as local midnight (never UTC).
export function lerDataLocal(texto: string, fimDoDia = false): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(texto ?? '');
  if (!m) return null;
  const d = fimDoDia ? new Date(+m[1], +m[2] - 1, +m[3], 23, 59, 59, 999) : new Date(+m[1], +m[2] - 1, +m[3]);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function dataHoraBr(data: unknown): string {
  const t = typeof data === 'string' ? Date.parse(data) : Number.NaN;
  if (Number.isNaN(t)) return String(data ?? '');
  const d = new Date(t);
  return `${dataBr(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
