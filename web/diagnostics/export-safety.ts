// The last pass over everything that leaves the program for support (the
// support pack, the report files, copied texts): values under sensitive key
// names become "[redigido]" at any depth, and texts lose bearer tokens, PEM
// blocks and password hashes. Nothing is cut.
//
// Easy to get wrong: `cryptoKey` of the persistence information names the
// key file's path, size and time only, never its contents, so it is kept
// (its members still pass through); a copy is made, the caller's object is
// left as it was.
import { REDACTED, SENSITIVE_KEY_PATTERN } from './logger';
import { maskCapturedText } from './error-capture';

const KEPT_KEYS = new Set(['cryptoKey']);
const DEPTH_LIMIT = 40;

export function redactExportText(text: string): string {
  return maskCapturedText(text);
}

export function redactExportValue(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') return maskCapturedText(value);
  if (value === null || typeof value !== 'object') return value;
  if (depth >= DEPTH_LIMIT) return REDACTED;
  if (Array.isArray(value)) return value.map((item) => redactExportValue(item, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value as Record<string, unknown>)) {
    out[key] = SENSITIVE_KEY_PATTERN.test(key) && !KEPT_KEYS.has(key) ? REDACTED : redactExportValue(inner, depth + 1);
  }
  return out;
}

/** JSON indented by two spaces, after the pass. */
export function exportJson(value: unknown): string {
  return JSON.stringify(redactExportValue(value), null, 2) ?? 'null';
}

/**
 * Copies a text: the clipboard first, then the copy command on an off-screen
 * text area. Answers whether either worked.
 */
export async function copyTextWithFallback(text: string): Promise<boolean> {
  try {
    const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (clipboard && typeof clipboard.writeText === 'function') {
      await clipboard.writeText(text);
      return true;
    }
  } catch {
    // refused: the copy command below
  }
  try {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.left = '-9999px';
    area.style.top = '0';
    document.body.appendChild(area);
    area.focus();
    area.select();
    let copied = false;
    try {
      copied = document.execCommand('copy');
    } finally {
      area.remove();
    }
    return copied;
  } catch {
    return false;
  }
}
