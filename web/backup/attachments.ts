// Where backups read and write the attachment files of used devices. The
// used-device file store owns those files; until it is connected here no
// file can be read (an export carries none) and none can be written (a
// restore reports each as failed).
interface AttachmentStorePort {
  /** The file's bytes, or null when it does not exist. */
  readUsadoFile(path: string, mimeType?: string): Promise<Uint8Array | null>;
  writeUsadoFile(clientId: string, fileId: string, bytes: Uint8Array, mimeType: string): Promise<void>;
  clearUsadoFiles?(clientId: string): Promise<void>;
  /**
   * Starts writing a client's files into a new folder that `commit` swaps in
   * whole (old folder removed after); until then the current files stay.
   */
  beginUsadoFilesReplacement?(clientId: string, options: { keepExisting?: boolean }): Promise<AttachmentReplacement>;
  /**
   * The folder `readUsadoFile` reads from ("" without a data folder), so the
   * host can read the files itself for a backup.
   */
  usadoFilesFolder?(): Promise<string>;
}

export interface AttachmentReplacement {
  write(fileId: string, bytes: Uint8Array, mimeType: string): Promise<void>;
  /** Where `write` would put the file in the new folder, so the host can write it there; rejects a refused id. */
  pathOf?(fileId: string): Promise<string>;
  commit(): Promise<void>;
  abort(): Promise<void>;
}

const ATTACHMENT_TEXTS = {
  notConnected: 'Armazenamento de anexos de usados indisponível neste aparelho.',
} as const;

let port: AttachmentStorePort | null = null;

export function connectAttachmentStore(next: AttachmentStorePort | null): void {
  port = next;
}

/**
 * The folder the attachment files are read from: null without a data
 * folder, undefined when the store cannot say (the page then reads them).
 */
export async function attachmentFolder(): Promise<string | null | undefined> {
  if (!port?.usadoFilesFolder) return undefined;
  return (await port.usadoFilesFolder()) || null;
}

export async function readAttachment(path: string, mimeType?: string): Promise<Uint8Array | null> {
  return port ? port.readUsadoFile(path, mimeType) : null;
}

/** The backup's local attachment rows: `usadosArquivos` kept on this device, the path being the file id. */
export function localAttachmentRows(rows: unknown): Array<Record<string, unknown> & { path: string }> {
  if (!Array.isArray(rows)) return [];
  return rows.filter(
    (row): row is Record<string, unknown> & { path: string } =>
      typeof row === 'object' &&
      row !== null &&
      (row as Record<string, unknown>).bucket === '__local__' &&
      typeof (row as Record<string, unknown>).path === 'string',
  );
}

export function isAttachmentStoreConnected(): boolean {
  return port !== null;
}

/**
 * A restore's way to write attachments whole or not at all. A store without
 * the folder swap falls back to clearing (unless `keepExisting`) and writing
 * file by file at `commit`'s caller's pace, as before.
 */
export async function beginAttachmentReplacement(
  clientId: string,
  { keepExisting = false }: { keepExisting?: boolean } = {},
): Promise<AttachmentReplacement> {
  if (!port) throw new Error(ATTACHMENT_TEXTS.notConnected);
  if (port.beginUsadoFilesReplacement) return port.beginUsadoFilesReplacement(clientId, { keepExisting });
  const direct = port;
  if (!keepExisting && direct.clearUsadoFiles) await direct.clearUsadoFiles(clientId);
  return {
    write: (fileId, bytes, mimeType) => direct.writeUsadoFile(clientId, fileId, bytes, mimeType),
    commit: async () => undefined,
    abort: async () => undefined,
  };
}
