// Handing a file to the user: a path picked in the native save dialog
// (checked, then written through the file bridge) or a browser download,
// which the host turns into a file in the Downloads folder.
//
// Easy to get wrong:
// - the save dialog asks its own overwrite question; the path it answers is
//   still checked here (no NUL, no file://, no "..", an allowed ending);
// - a download's object URL is revoked only after a pause: WebKit starts
//   the download after `click()` returns, and a URL revoked at once can
//   leave an empty file.
import * as dialog from './dialog';
import * as fs from './fs';

type PickedPathCheck = { ok: true; path: string } | { ok: false; error: string };

export interface BlobSaveOptions {
  filename: string;
  filters?: { name: string; extensions: string[] }[];
  allowedExtensions?: string[];
}

export const FILE_SAVE_TEXTS = {
  emptyPath: 'Caminho vazio.',
  nulByte: 'Caminho inválido (NUL byte).',
  fileUrl: 'Caminho inválido (file://).',
  dotDot: 'Caminho inválido (..).',
  extension: (ext: string, allowed: string[]) => `Extensão não permitida: .${ext || '?'} (permitido: ${allowed.join(', ')})`,
} as const;

export function validatePickedPath(rawPath: string, allowedExtensions: string[] = []): PickedPathCheck {
  const trimmed = String(rawPath ?? '').trim();
  if (!trimmed) return { ok: false, error: FILE_SAVE_TEXTS.emptyPath };
  if (trimmed.includes('\0')) return { ok: false, error: FILE_SAVE_TEXTS.nulByte };
  if (/^\s*file:\/\//i.test(trimmed)) return { ok: false, error: FILE_SAVE_TEXTS.fileUrl };
  if (trimmed.replace(/\\/g, '/').split('/').includes('..')) return { ok: false, error: FILE_SAVE_TEXTS.dotDot };
  const dot = trimmed.lastIndexOf('.');
  const ext = (dot >= 0 ? trimmed.slice(dot + 1) : trimmed).toLowerCase();
  const allowed = allowedExtensions.map((e) => e.toLowerCase().replace(/^\./, ''));
  if (allowed.length > 0 && !allowed.includes(ext)) {
    return { ok: false, error: FILE_SAVE_TEXTS.extension(ext, allowed) };
  }
  return { ok: true, path: trimmed };
}

// Callers that already hold the bytes pass them, saving a copy through a Blob.
type SaveBody = Blob | Uint8Array;

// A blob's bytes; FileReader where a runtime's Blob has no arrayBuffer().
export async function blobBytes(body: SaveBody): Promise<Uint8Array> {
  if (body instanceof Uint8Array) return body;
  if (typeof body.arrayBuffer === 'function') return new Uint8Array(await body.arrayBuffer());
  return new Promise<Uint8Array>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(body);
  });
}

export async function saveBlobWithDialog(blob: SaveBody, options: BlobSaveOptions): Promise<{ ok: true; path: string } | { ok: false }> {
  try {
    const picked = await dialog.save({ defaultPath: options.filename, filters: options.filters ?? [] });
    if (!picked) return { ok: false };
    const check = validatePickedPath(picked, options.allowedExtensions ?? []);
    if (!check.ok) return { ok: false };
    await fs.writeFile(check.path, await blobBytes(blob));
    return { ok: true, path: check.path };
  } catch {
    return { ok: false };
  }
}

export async function trySaveBlobWithDialog(blob: SaveBody, options: BlobSaveOptions): Promise<boolean> {
  return (await saveBlobWithDialog(blob, options)).ok;
}

const REVOKE_AFTER_MS = 30_000;

export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = fileName;
  anchor.style.display = 'none';
  document.body.appendChild(anchor);
  try {
    anchor.click();
  } finally {
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
  }
}
