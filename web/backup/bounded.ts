// The caps the host reads a picked backup file under, and the page's words
// for its refusals. The host inflates every compressed stream (the `.json.gz`
// file, each ZIP member) in small steps with its output counted as it grows,
// and stops the moment a cap is passed (src/backup/archive.h).
//
// The caps follow what the writer can produce, never a shop's history:
// - a backup document: at most 4 GiB − 1 byte, what a ZIP member's and a
//   gzip trailer's 32-bit size fields state; the host refuses to make a
//   larger one (so a store too large says so at the backup, not here);
// - a compressed document (`.json.gz`, `backup.json` in a ZIP) may inflate
//   to at most 256 times its file's size (or 64 MiB, for a small store):
//   the writer's JSON, ids and dates in every record, stays below 60:1
//   even for a store of identical records, while a bomb is built near
//   deflate's 1032:1; so a bomb is refused having held at most 256 times
//   its own size;
// - the attachment manifest: 8 MiB (5000 entries of ≈300 bytes are 1.5 MB);
// - an attachment: its declared size and never more than the attachment
//   limit of the ZIP (25 MiB), which the purchase page's 10 MB files keep
//   well under.
//
const MIB = 1024 * 1024;

export const BACKUP_FILE_LIMITS = {
  /** A backup document: the `.json` or `.json.gz` file, or `backup.json` in a ZIP. */
  maxDocumentBytes: 0xffffffff,
  /** How many times its file's size a compressed document may inflate to. */
  maxInflateRatio: 256,
  /** What any compressed document may inflate to, whatever its file's size. */
  inflateFloorBytes: 64 * MIB,
  /** `usados_files_manifest.json` in a ZIP. */
  maxManifestBytes: 8 * MIB,
} as const;

/**
 * The cap of a document read from a picked file of `fileBytes`: a plain
 * file is its own size, a compressed one inflates by a bounded ratio; never
 * above `maxDocument`.
 */
export function documentCap(fileBytes: number, compressed: boolean, maxDocument: number = BACKUP_FILE_LIMITS.maxDocumentBytes): number {
  if (!compressed) return maxDocument;
  const byRatio = Math.max(BACKUP_FILE_LIMITS.inflateFloorBytes, fileBytes * BACKUP_FILE_LIMITS.maxInflateRatio);
  return Math.min(maxDocument, byRatio);
}

export const BOUNDED_TEXTS = {
  tooLarge: (what: string, capBytes: number) =>
    `${what} passa de ${Math.round(capBytes / MIB)} MB ao descompactar, muito mais do que um backup real ocupa (arquivo adulterado?).`,
  truncated: (what: string) => `${what} está incompleto: o arquivo termina antes do fim (cópia interrompida?).`,
  crcMismatch: (what: string) => `${what} está corrompido: a verificação CRC do conteúdo não confere.`,
  sizeMismatch: (what: string) => `${what} está corrompido: o tamanho descompactado não confere com o declarado.`,
  damaged: (what: string) => `${what} está corrompido: os dados compactados são inválidos.`,
  notGzip: 'O arquivo .gz não está compactado em gzip.',
  notBackup: 'O arquivo não é um backup do Kestrova: não contém um documento JSON válido.',
  unreadable: 'Não foi possível ler o arquivo escolhido.',
  gzipDocument: 'O backup compactado',
  plainDocument: 'O backup',
} as const;

/** A file refused while reading it, with the reason a person can act on. */
export class BackupFileRefusal extends Error {
  constructor(
    readonly reason: string,
    readonly kind: 'too-large' | 'truncated' | 'crc' | 'size' | 'damaged' | 'not-backup' | 'zip' | 'unreadable',
  ) {
    super(reason);
    this.name = 'BackupFileRefusal';
  }
}
