// The offline update package: a ZIP with a signed `update.token` and the new
// program under `payload/`, verified whole inside the page (token signature,
// digest, version rules) and then saved where the user chooses; neither the
// page nor the host runs it. Loaded only when the update page needs it.
//
// Easy to get wrong:
// - the RSA-PSS signature covers the first segment's base64url characters,
//   not the JSON they decode to;
// - `v` must be the number 1; the digest compares case-sensitively;
// - both version rules compare with the full `APP_VERSION` (build time
//   included), not the base version the online check uses;
// - bytes cross the bridge as base64, so a 350 MiB package takes about
//   1.3× that in transit; the size limit is what bounds it.
import { unzipSync } from 'fflate';
import { validatePickedPath, saveBlobWithDialog } from '../platform';
import { logger } from '../diagnostics';
import { dialog, errorText, fs } from '../platform';
import { UPDATE_PACKAGE_PUBLIC_KEY } from './build-values';
import { compareVersions } from './config';
import { APP_VERSION } from './version';

export const MAX_UPDATE_PACKAGE_BYTES = 367_001_600;
const UPDATE_TOKEN_MEMBER = 'update.token';
const PAYLOAD_PREFIX = 'payload/';

export const PACKAGE_TEXTS = {
  filterName: 'Pacote de Atualização',
  saveFilterName: 'Atualização Kestrova',
  defaultFileName: 'kestrova-update.bin',
  unreadable: 'Não foi possível ler o arquivo do pacote.',
  noToken: 'Pacote inválido: update.token não encontrado.',
  emptyToken: 'Pacote inválido: token vazio.',
  badToken: 'Pacote inválido: token não reconhecido.',
  badSignature: 'Assinatura do pacote inválida (não confie neste arquivo).',
  noPayload: 'Pacote inválido: payload não encontrado.',
  badDigest: 'Pacote corrompido: SHA256 do instalador não confere.',
  minVersion: (min: string, current: string) => `Este pacote exige versão mínima ${min}. Sua versão atual é ${current}.`,
  notNewer: (version: string, current: string) =>
    `Este pacote é da versão ${version}, mas seu app já está na versão ${current}. (Downgrade/mesma versão não permitido)`,
  validateFallback: 'Falha ao validar pacote.',
  saveFallback: 'Falha ao salvar o instalador.',
  logDialog: '[UpdatePackage] Falha ao abrir dialog ou operação cancelada.',
  logTooBig: '[UpdatePackage] Pacote grande demais:',
  logValidate: '[UpdatePackage] Falha ao validar zip:',
  logSave: '[UpdatePackage] Falha ao salvar payload:',
} as const;

interface UpdatePackageToken {
  v: 1;
  app: 'kestrova-pdv';
  kind: 'update';
  version: string;
  fileName: string;
  sha256: string;
  minVersion?: string;
  fileSize?: number;
  createdAt?: string;
  note?: string;
}

export interface VerifiedUpdatePackage {
  token: string;
  payload: UpdatePackageToken;
  fileBytes: Uint8Array;
}

export type PickResult = { canceled: true } | { error: string } | { pkg: VerifiedUpdatePackage };
export type SaveResult = { savedPath: string } | { canceled: true } | { error: string };

/** An archive opened from bytes: member names in archive order, bytes read on demand. */
interface OpenedArchive {
  names: string[];
  read: (name: string) => Uint8Array | null;
}

function openArchive(bytes: Uint8Array): OpenedArchive {
  const names: string[] = [];
  // Only the central directory is read here; members are inflated one at a time.
  unzipSync(bytes, {
    filter: (file) => {
      names.push(file.name);
      return false;
    },
  });
  return {
    names,
    read: (name) => {
      if (!names.includes(name)) return null;
      const out = unzipSync(bytes, { filter: (file) => file.name === name });
      return out[name] ?? null;
    },
  };
}

function base64UrlToBytes(text: string): Uint8Array {
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
  const padded = b64 + '='.repeat((4 - (b64.length % 4)) % 4);
  const binary = atob(padded);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function bytesToBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

const optionalText = (v: unknown) => v === undefined || typeof v === 'string';
const requiredText = (v: unknown) => typeof v === 'string' && v.trim().length > 0;

function parseUpdateToken(token: string): UpdatePackageToken | null {
  try {
    const first = token.split('.')[0];
    const json = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(base64UrlToBytes(first))) as Record<string, unknown>;
    if (!json || typeof json !== 'object' || Array.isArray(json)) return null;
    if (json.v !== 1 || json.app !== 'kestrova-pdv' || json.kind !== 'update') return null;
    if (!requiredText(json.version) || !requiredText(json.fileName) || !requiredText(json.sha256)) return null;
    if (!optionalText(json.minVersion) || !optionalText(json.createdAt) || !optionalText(json.note)) return null;
    if (json.fileSize !== undefined && typeof json.fileSize !== 'number') return null;
    return json as unknown as UpdatePackageToken;
  } catch {
    return null;
  }
}

async function verifyUpdateTokenSignature(token: string): Promise<boolean> {
  try {
    const segments = token.split('.');
    if (segments.length !== 2 || !UPDATE_PACKAGE_PUBLIC_KEY) return false;
    const signature = base64UrlToBytes(segments[1]);
    const key = await crypto.subtle.importKey('jwk', UPDATE_PACKAGE_PUBLIC_KEY, { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['verify']);
    return await crypto.subtle.verify(
      { name: 'RSA-PSS', saltLength: 32 },
      key,
      signature as BufferSource,
      new TextEncoder().encode(segments[0]) as BufferSource,
    );
  } catch {
    return false;
  }
}

function findUpdatePayload(archive: OpenedArchive, fileName: string): string | null {
  const named = `${PAYLOAD_PREFIX}${fileName}`;
  if (archive.names.includes(named)) return named;
  return archive.names.find((n) => n.startsWith(PAYLOAD_PREFIX) && !n.endsWith('/')) ?? null;
}

async function sha256Base64Url(bytes: Uint8Array): Promise<string> {
  return bytesToBase64Url(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource)));
}

async function pickPath(): Promise<string | null> {
  try {
    const answer = await dialog.open({ multiple: false, filters: [{ name: PACKAGE_TEXTS.filterName, extensions: ['zip'] }] });
    const paths = Array.isArray(answer) ? answer : answer ? [answer] : [];
    for (const p of paths) {
      const check = validatePickedPath(p, ['zip']);
      if (check.ok) return check.path;
    }
    return null;
  } catch {
    return null;
  }
}

async function readPackage(path: string): Promise<Uint8Array | null> {
  try {
    const info = await fs.stat(path);
    if (typeof info?.size === 'number' && info.size > MAX_UPDATE_PACKAGE_BYTES) {
      logger.warn(PACKAGE_TEXTS.logTooBig, info.size);
      return null;
    }
  } catch {
    // an unknown size is checked on the bytes below
  }
  try {
    const bytes = await fs.readFile(path);
    if (bytes.length > MAX_UPDATE_PACKAGE_BYTES) {
      logger.warn(PACKAGE_TEXTS.logTooBig, bytes.length);
      return null;
    }
    return bytes;
  } catch {
    return null;
  }
}

/** Checks a package already read into memory; the first failing step decides. */
export async function verifyUpdatePackageBytes(bytes: Uint8Array): Promise<PickResult> {
  try {
    const archive = openArchive(bytes);
    const tokenBytes = archive.read(UPDATE_TOKEN_MEMBER);
    if (!tokenBytes) return { error: PACKAGE_TEXTS.noToken };
    const token = new TextDecoder().decode(tokenBytes).trim();
    if (!token || !token.includes('.')) return { error: PACKAGE_TEXTS.emptyToken };
    const payload = parseUpdateToken(token);
    if (!payload) return { error: PACKAGE_TEXTS.badToken };
    if (!(await verifyUpdateTokenSignature(token))) return { error: PACKAGE_TEXTS.badSignature };
    const member = findUpdatePayload(archive, payload.fileName);
    const fileBytes = member ? archive.read(member) : null;
    if (!fileBytes) return { error: PACKAGE_TEXTS.noPayload };
    if ((await sha256Base64Url(fileBytes)) !== payload.sha256) return { error: PACKAGE_TEXTS.badDigest };
    if (payload.minVersion !== undefined && compareVersions(APP_VERSION, payload.minVersion) === -1) {
      return { error: PACKAGE_TEXTS.minVersion(payload.minVersion, APP_VERSION) };
    }
    if (compareVersions(payload.version, APP_VERSION) !== 1) {
      return { error: PACKAGE_TEXTS.notNewer(payload.version, APP_VERSION) };
    }
    return { pkg: { token, payload, fileBytes } };
  } catch (err) {
    logger.warn(PACKAGE_TEXTS.logValidate, err);
    return { error: errorText(err, PACKAGE_TEXTS.validateFallback) };
  }
}

export async function pickAndVerifyUpdatePackage(): Promise<PickResult> {
  const path = await pickPath();
  if (!path) {
    logger.warn(PACKAGE_TEXTS.logDialog);
    return { canceled: true };
  }
  const bytes = await readPackage(path);
  if (!bytes) return { error: PACKAGE_TEXTS.unreadable };
  return verifyUpdatePackageBytes(bytes);
}

function payloadSaveName(payload: UpdatePackageToken): { name: string; extension: string } {
  const name = payload.fileName || PACKAGE_TEXTS.defaultFileName;
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 || dot === name.length - 1 ? 'bin' : name.slice(dot + 1);
  return { name, extension };
}

export async function saveUpdatePayloadFile(pkg: VerifiedUpdatePackage): Promise<SaveResult> {
  try {
    const { name, extension } = payloadSaveName(pkg.payload);
    const saved = await saveBlobWithDialog(pkg.fileBytes, {
      filename: name,
      filters: [{ name: PACKAGE_TEXTS.saveFilterName, extensions: [extension] }],
      allowedExtensions: [extension],
    });
    if (!saved.ok) return { canceled: true };
    return { savedPath: saved.path || name };
  } catch (err) {
    logger.warn(PACKAGE_TEXTS.logSave, err);
    return { error: errorText(err, PACKAGE_TEXTS.saveFallback) };
  }
}
