// Attachment files of used devices: photos and documents kept as files under
// the data folder's files/usados/<client id>/<file id>, each with its
// `UsadoArquivo` record; opening a temporary copy with the system's program
// and saving a copy where the user picks. Backup and restore call
// `readUsadoFile`, `writeUsadoFile` and `clearUsadoFiles`.
//
// Easy to get wrong:
// - file ids and the client id come from outside too (a restored backup):
//   an id that cleans to "", "." or ".." is refused, and the client folder
//   takes the client id's own rule, so "../../db" stays a folder name;
// - seller photos and ID copies are personal data: files and preview copies
//   are private to the user (the host's process mask makes them 0600 in 0700
//   folders), preview copies live at most a day, only known document types
//   open, and log lines carry ids, never names or bytes;
// - without a data folder nothing opens: a page address for a blob would
//   put the file into our own window.
import {
  getActiveStoreId,
  getAppDirs,
  getClientId,
  generateId,
  joinPath,
  makeDirs,
  readDirEntries,
  readFileBytes,
  removePath,
  statOrNull,
  usadosArquivosRepo,
  writeFileBytes,
} from '../data';
import { logger } from '../diagnostics';
import { fs, saveBlobWithDialog, shell } from '../platform';
import { blobBytes } from '../platform/save';

const LOCAL_BUCKET = '__local__';
const PREVIEW_FOLDER = ['temp', 'usados-preview'] as const;
const PREVIEW_MAX_AGE_MS = 24 * 60 * 60 * 1000;
const PREVIEW_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'heic', 'heif', 'gif', 'pdf', 'txt'] as const;

type KindArquivo = 'photo' | 'document';

export interface UsadoArquivo {
  id: string;
  usadoId: string;
  kind: KindArquivo;
  bucket: string;
  path: string;
  mimeType?: string;
  originalName?: string;
  sizeBytes?: number;
  created_at: string;
  storeId?: string;
  [field: string]: unknown;
}

const USADOS_FILES_TEXTS = {
  ensureDir: '[UsadosFilesCapability] ensureDir falhou:',
  clear: '[UsadosFilesCapability] clear falhou:',
  idInvalido: 'Identificador de arquivo inválido',
  metadados: 'Falha ao salvar metadados do arquivo (offline)',
  naoEncontrado: 'Arquivo não encontrado no armazenamento offline (IndexedDB).',
  bucketDesconhecido: (bucket: string) => `Armazenamento de arquivo não suportado: ${bucket}`,
  semPasta: 'Pasta de dados indisponível: não foi possível abrir o arquivo.',
  tipoRecusado: (ext: string) => `Tipo de arquivo não permitido para abrir: ${ext ? `.${ext}` : 'sem extensão'}`,
  limpezaFalhou: '[UsadosFiles] Limpeza das cópias de visualização falhou:',
  rotuloLocal: 'Somente local/offline',
} as const;

function isLocalBucket(bucket: unknown): boolean {
  return bucket === LOCAL_BUCKET;
}

export function bucketLabel(bucket: unknown): string {
  return isLocalBucket(bucket) ? USADOS_FILES_TEXTS.rotuloLocal : String(bucket ?? '');
}

export function sanitizeUsadoFileId(id: string): string {
  return String(id ?? '')
    .replace(/[^A-Za-z0-9._-]/g, '_')
    .slice(0, 180);
}

function cleanFileId(id: unknown): string | null {
  const clean = sanitizeUsadoFileId(typeof id === 'string' ? id : '');
  return clean === '' || clean === '.' || clean === '..' ? null : clean;
}

// The client id as `setClientId` stores it; "default" when empty.
function clientFolderName(clientId: unknown): string {
  const trimmed = typeof clientId === 'string' ? clientId.trim().toLowerCase() : '';
  return trimmed ? trimmed.replace(/[^a-z0-9_-]/g, '_') : 'default';
}

// files/usados under the data folder, or "" without a data folder.
async function usadosRootPath(): Promise<string> {
  const { appDataDir } = await getAppDirs();
  if (!appDataDir) return '';
  return joinPath(appDataDir, 'files', 'usados');
}

// The client's attachment folder, or "" without a data folder.
export async function usadosFolderPath(clientId: string): Promise<string> {
  const root = await usadosRootPath();
  return root ? joinPath(root, clientFolderName(clientId)) : '';
}

async function filePath(clientId: string, fileId: string): Promise<string> {
  const folder = await usadosFolderPath(clientId);
  return folder ? joinPath(folder, fileId) : fileId;
}

export { blobBytes } from '../platform/save';

interface UsadoFileEntry {
  id: string;
  clientId?: string;
  blob: Blob | Uint8Array;
  [field: string]: unknown;
}

export async function writeUsadoFile(entry: UsadoFileEntry): Promise<void> {
  const fileId = cleanFileId(entry?.id);
  if (!fileId) throw new Error(USADOS_FILES_TEXTS.idInvalido);
  const clientId = (typeof entry.clientId === 'string' && entry.clientId) || getClientId() || 'default';
  const folder = await usadosFolderPath(clientId);
  if (folder) {
    try {
      await makeDirs(folder);
    } catch (err) {
      logger.warn(USADOS_FILES_TEXTS.ensureDir, err);
    }
  }
  await writeFileBytes(folder ? await joinPath(folder, fileId) : fileId, await blobBytes(entry.blob));
}

/**
 * The file's bytes, or null. Backups read through here: a Blob in between
 * makes the engine copy every file to its blob store and back.
 */
export async function readUsadoFileBytes(fileId: string): Promise<Uint8Array | null> {
  const clean = cleanFileId(fileId);
  if (!clean) return null;
  const clientId = getClientId() || 'default';
  const read = async () => readFileBytes(await filePath(clientId, clean));
  try {
    return await read();
  } catch {
    // A folder swap cut short leaves the client folder missing until tidied.
    try {
      const folder = await usadosFolderPath(clientId);
      if (!folder || (await statOrNull(folder)) !== null) return null;
      await recoverUsadoFiles(clientId);
      return await read();
    } catch {
      return null;
    }
  }
}

/** The folder `readUsadoFileBytes` reads, a swap cut short finished first; "" without a data folder. */
export async function usadoFilesReadFolder(): Promise<string> {
  const clientId = getClientId() || 'default';
  const folder = await usadosFolderPath(clientId);
  if (folder && (await statOrNull(folder)) === null) await recoverUsadoFiles(clientId);
  return folder;
}

export async function readUsadoFile(fileId: string, mimeType?: string): Promise<Blob | null> {
  const bytes = await readUsadoFileBytes(fileId);
  return bytes ? new Blob([bytes as BlobPart], { type: mimeType || 'application/octet-stream' }) : null;
}

export async function clearUsadoFiles(clientId: string): Promise<void> {
  try {
    const folder = await usadosFolderPath(clientId || 'default');
    if (!folder || (await statOrNull(folder)) === null) return;
    await removePath(folder);
  } catch (err) {
    logger.warn(USADOS_FILES_TEXTS.clear, err);
  }
}

// ------------------------------------------------------------ replacing a client's files whole

const USADOS_REPLACE_TEXTS = {
  semPasta: 'Pasta de dados indisponível: anexos não restaurados.',
  copiaFalhou: '[UsadosFiles] Falha ao copiar anexo existente para a pasta nova:',
  sobras: '[UsadosFiles] Falha ao remover pasta de anexos antiga ou incompleta:',
  devolvida: '[UsadosFiles] Pasta de anexos recolocada após troca interrompida:',
} as const;

/** Files written into a new folder, swapped in whole by `commit` or dropped by `abort`. */
interface UsadoFilesReplacement {
  write(fileId: string, bytes: Uint8Array): Promise<void>;
  /** Where `write` puts a file id in the new folder (for a writer other than `write`). */
  pathOf(fileId: string): Promise<string>;
  commit(): Promise<void>;
  abort(): Promise<void>;
}

// Sibling names of a client folder that no client folder can take (client
// folders never hold "."), so a leftover is never read as a client's files.
const stagingName = (client: string, stamp: string) => `.${client}.novo-${stamp}`;
const retiredName = (client: string, stamp: string) => `.${client}.antigo-${stamp}`;

async function removeQuietly(target: string): Promise<void> {
  try {
    if ((await statOrNull(target)) !== null) await removePath(target);
  } catch (err) {
    logger.warn(USADOS_REPLACE_TEXTS.sobras, err);
  }
}

// What an earlier swap left when it was cut short. Files are all written
// before the first rename, so a client folder missing between the two
// renames is completed from its new folder (same stamp), else put back from
// the retired one; every other leftover of that client is removed.
async function tidyLeftovers(parent: string, client: string, folder: string): Promise<void> {
  let names: string[];
  try {
    names = (await readDirEntries(parent)).filter((e) => e.isDirectory).map((e) => e.name);
  } catch {
    return;
  }
  const newPrefix = `.${client}.novo-`;
  const oldPrefix = `.${client}.antigo-`;
  if ((await statOrNull(folder)) === null) {
    const retired = names
      .filter((n) => n.startsWith(oldPrefix))
      .sort()
      .pop();
    if (retired) {
      const pair = newPrefix + retired.slice(oldPrefix.length);
      const source = names.includes(pair) ? pair : retired;
      await fs.rename(await joinPath(parent, source), folder);
      names = names.filter((n) => n !== source);
      logger.warn(USADOS_REPLACE_TEXTS.devolvida, client);
    }
  }
  for (const name of names) {
    if (name.startsWith(newPrefix) || name.startsWith(oldPrefix)) await removeQuietly(await joinPath(parent, name));
  }
}

/** Finishes or undoes a swap of the client's attachment folder that a stop cut short. */
export async function recoverUsadoFiles(clientId: string): Promise<void> {
  try {
    const root = await usadosRootPath();
    if (!root) return;
    const client = clientFolderName(clientId || 'default');
    await tidyLeftovers(root, client, await joinPath(root, client));
  } catch (err) {
    logger.warn(USADOS_REPLACE_TEXTS.sobras, err);
  }
}

const COPIES_AT_ONCE = 8;

/**
 * Starts replacing a client's attachment folder: files are written into a
 * new sibling folder (with the current files copied in first when
 * `keepExisting`), and `commit` swaps it in by rename, the old folder removed
 * after. Until `commit` the client's files are untouched; `abort` drops the
 * new folder.
 */
export async function beginUsadoFilesReplacement(
  clientId: string,
  { keepExisting = false }: { keepExisting?: boolean } = {},
): Promise<UsadoFilesReplacement> {
  const folder = await usadosFolderPath(clientId || 'default');
  if (!folder) throw new Error(USADOS_REPLACE_TEXTS.semPasta);
  const client = clientFolderName(clientId || 'default');
  const parent = await usadosRootPath();
  await makeDirs(parent);
  await tidyLeftovers(parent, client, folder);
  const stamp = `${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
  const staging = await joinPath(parent, stagingName(client, stamp));
  await makeDirs(staging);
  if (keepExisting && (await statOrNull(folder)) !== null) {
    // Each copy is a few round trips to the host, slow while a restore keeps
    // the page busy: a few run at once, and the first failure stops the rest.
    const names = (await readDirEntries(folder)).filter((entry) => entry.isFile).map((entry) => entry.name);
    const failures: Array<{ name: string; err: unknown }> = [];
    let next = 0;
    const copyNext = async () => {
      while (failures.length === 0 && next < names.length) {
        const name = names[next++];
        try {
          await fs.copyFile(await joinPath(folder, name), await joinPath(staging, name));
        } catch (err) {
          failures.push({ name, err });
        }
      }
    };
    await Promise.all(Array.from({ length: Math.min(COPIES_AT_ONCE, names.length) }, copyNext));
    if (failures.length > 0) {
      await removeQuietly(staging);
      logger.warn(USADOS_REPLACE_TEXTS.copiaFalhou, failures[0].name, failures[0].err);
      throw failures[0].err;
    }
  }
  let open = true;
  const pathOf = async (fileId: string): Promise<string> => {
    if (!open) throw new Error(USADOS_REPLACE_TEXTS.semPasta);
    const clean = cleanFileId(fileId);
    if (!clean) throw new Error(USADOS_FILES_TEXTS.idInvalido);
    return joinPath(staging, clean);
  };
  return {
    async write(fileId, bytes) {
      await writeFileBytes(await pathOf(fileId), bytes);
    },
    pathOf,
    async commit() {
      if (!open) return;
      open = false;
      const retired = await joinPath(parent, retiredName(client, stamp));
      const hadFolder = (await statOrNull(folder)) !== null;
      try {
        if (hadFolder) await fs.rename(folder, retired);
        await fs.rename(staging, folder);
      } catch (err) {
        // Put the client's own folder back before reporting.
        if (hadFolder && (await statOrNull(folder)) === null && (await statOrNull(retired)) !== null) {
          await fs.rename(retired, folder).catch(() => undefined);
        }
        await removeQuietly(staging);
        throw err;
      }
      if (hadFolder) await removeQuietly(retired);
    },
    async abort() {
      if (!open) return;
      open = false;
      await removeQuietly(staging);
    },
  };
}

// ------------------------------------------------------------ attachments

async function salvarArquivoUsado(args: { usadoId: string; file: Blob & { name?: string }; kind: KindArquivo }): Promise<UsadoArquivo> {
  const { usadoId, file, kind } = args;
  const fileId = generateId();
  const created_at = new Date().toISOString();
  const storeId = getActiveStoreId();
  await writeUsadoFile({ id: fileId, clientId: getClientId(), blob: file });
  const record: UsadoArquivo = { id: generateId(), usadoId, kind, bucket: LOCAL_BUCKET, path: fileId, created_at };
  if (file.type) record.mimeType = file.type;
  if (file.name) record.originalName = file.name;
  if (typeof file.size === 'number' && file.size > 0) record.sizeBytes = file.size;
  if (storeId) record.storeId = storeId;
  const saved = (await usadosArquivosRepo.upsert(record)) as UsadoArquivo | null;
  if (!saved) throw new Error(USADOS_FILES_TEXTS.metadados);
  return saved;
}

export function anexarFotoUsado(usadoId: string, file: Blob & { name?: string }): Promise<UsadoArquivo> {
  return salvarArquivoUsado({ usadoId, file, kind: 'photo' });
}

export function anexarDocumentoUsado(usadoId: string, file: Blob & { name?: string }): Promise<UsadoArquivo> {
  return salvarArquivoUsado({ usadoId, file, kind: 'document' });
}

// Every attachment row, as far as loaded (no record check for this collection).
export function listarArquivosUsados(): UsadoArquivo[] {
  return usadosArquivosRepo.list() as UsadoArquivo[];
}

export async function listarArquivosUsadosAsync(): Promise<UsadoArquivo[]> {
  return (await usadosArquivosRepo.listAsync()) as UsadoArquivo[];
}

// A device's photos or documents, oldest first (missing dates first).
export function arquivosDoUsado(rows: readonly UsadoArquivo[], usadoId: string, kind: KindArquivo): UsadoArquivo[] {
  return rows
    .filter((r) => r && r.usadoId === usadoId && r.kind === kind)
    .sort((a, b) => String(a.created_at ?? '').localeCompare(String(b.created_at ?? '')));
}

export async function lerArquivoUsado(bucket: string, path: string, mimeType?: string): Promise<Blob> {
  if (!isLocalBucket(bucket)) throw new Error(USADOS_FILES_TEXTS.bucketDesconhecido(String(bucket)));
  const blob = await readUsadoFile(path, mimeType);
  if (!blob) throw new Error(USADOS_FILES_TEXTS.naoEncontrado);
  return blob;
}

// ------------------------------------------------------------ names of copies

export function guessFileExtension(name: string | undefined, mimeType: string | undefined): string {
  const n = String(name ?? '');
  const dot = n.lastIndexOf('.');
  if (dot >= 0) return n.slice(dot + 1).toLowerCase();
  const t = String(mimeType ?? '').toLowerCase();
  if (t.includes('png')) return 'png';
  if (t.includes('jpeg') || t.includes('jpg')) return 'jpg';
  if (t.includes('webp')) return 'webp';
  if (t.includes('pdf')) return 'pdf';
  if (t.includes('gif')) return 'gif';
  if (t.includes('plain')) return 'txt';
  return '';
}

export function ensureFileExtension(name: string | undefined, mimeType: string | undefined): string {
  const base = String(name ?? '').trim() || 'arquivo';
  if (base.includes('.')) return base;
  const ext = guessFileExtension(base, mimeType);
  return ext ? `${base}.${ext}` : base;
}

export function sanitizePreviewFileName(name: string | undefined): string {
  const n = String(name ?? '');
  if (!n) return 'arquivo';
  const clean = n
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[/\\?%*:|"<>]/g, '-')
    .replace(/\s+/g, '_')
    .replace(/[^A-Za-z0-9_.-]/g, '')
    .replace(/_+/g, '_')
    .replace(/^[._-]+|[._-]+$/g, '')
    .slice(0, 120)
    .toLowerCase();
  return clean || 'arquivo';
}

function lastPart(path: string): string {
  const p = String(path ?? '');
  return p.slice(p.lastIndexOf('/') + 1);
}

// Preview copies older than a day go whenever a new one is written; a copy
// that cannot be looked at or removed stays for the next time.
async function sweepPreviews(dir: string, now: number): Promise<void> {
  try {
    for (const entry of await readDirEntries(dir)) {
      if (!entry.isFile) continue;
      const target = await joinPath(dir, entry.name);
      const st = await statOrNull(target);
      if (st?.mtime && now - st.mtime.getTime() > PREVIEW_MAX_AGE_MS) await removePath(target).catch(() => undefined);
    }
  } catch (err) {
    logger.warn(USADOS_FILES_TEXTS.limpezaFalhou, err);
  }
}

export async function abrirArquivoUsado(bucket: string, path: string, fileName?: string, mimeType?: string): Promise<void> {
  const blob = await lerArquivoUsado(bucket, path, mimeType);
  const name = ensureFileExtension(fileName || lastPart(path) || 'arquivo', blob.type);
  const ext = guessFileExtension(name, blob.type);
  if (!(PREVIEW_EXTENSIONS as readonly string[]).includes(ext)) throw new Error(USADOS_FILES_TEXTS.tipoRecusado(ext));
  const { appLocalDataDir, appDataDir } = await getAppDirs();
  const base = appLocalDataDir || appDataDir;
  if (!base) throw new Error(USADOS_FILES_TEXTS.semPasta);
  const dir = await joinPath(base, ...PREVIEW_FOLDER);
  await makeDirs(dir);
  const now = Date.now();
  await sweepPreviews(dir, now);
  const target = await joinPath(dir, `${now}-${sanitizePreviewFileName(name)}`);
  await writeFileBytes(target, await blobBytes(blob));
  await shell.openWithDefault(target);
}

export async function salvarArquivoUsadoComo(bucket: string, path: string, fileName?: string, mimeType?: string): Promise<boolean> {
  const blob = await lerArquivoUsado(bucket, path, mimeType);
  const name = ensureFileExtension(fileName || lastPart(path) || 'arquivo', blob.type);
  const ext = guessFileExtension(name, blob.type);
  const result = await saveBlobWithDialog(await blobBytes(blob), {
    filename: name,
    filters: ext ? [{ name: 'Arquivo', extensions: [ext] }] : [],
    allowedExtensions: ext ? [ext] : [],
  });
  return result.ok;
}
