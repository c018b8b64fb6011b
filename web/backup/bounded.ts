// Reading a backup file without trusting it: every compressed stream (the
// `.json.gz` file, each ZIP member) is inflated in small input steps with its
// output counted as it grows, and the work stops the moment a cap is passed,
// before the next step. Nothing is collected first and measured afterwards.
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
// Each step feeds 16 KiB of compressed input, which inflates to at most
// ≈16.5 MB (deflate's ratio is bounded by 1032:1): that is all that can
// exist past a cap before the refusal.
import { Gunzip, Inflate } from 'fflate';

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

const INPUT_STEP = 16 * 1024;

/** Receives each inflated piece once it is known to stay under the cap. */
type ChunkSink = (chunk: Uint8Array) => void;

function flateCode(error: unknown): number | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'number' ? code : undefined;
}

// fflate's UnexpectedEOF: the compressed data ended before its last block.
const UNEXPECTED_EOF = 0;
const INVALID_HEADER = 6;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crcUpdate(crc: number, chunk: Uint8Array): number {
  let c = crc;
  for (let i = 0; i < chunk.length; i += 1) c = CRC_TABLE[(c ^ chunk[i]) & 0xff] ^ (c >>> 8);
  return c;
}

export function crc32(bytes: Uint8Array): number {
  return (crcUpdate(0xffffffff, bytes) ^ 0xffffffff) >>> 0;
}

/**
 * Inflates `input` (raw deflate or gzip) step by step into `sink`. Past
 * `cap` bytes of output it stops with a 'too-large' refusal without handing
 * the piece that crossed it to the sink. Answers the output's length and
 * CRC-32. `what` names the stream in the reasons.
 */
export function inflateBounded(
  input: Uint8Array,
  format: 'deflate' | 'gzip',
  cap: number,
  sink: ChunkSink,
  what: string,
): { length: number; crc: number } {
  let total = 0;
  let crc = 0xffffffff;
  let refusal: BackupFileRefusal | null = null;
  const take = (chunk: Uint8Array) => {
    if (refusal) return;
    if (total + chunk.length > cap) {
      refusal = new BackupFileRefusal(BOUNDED_TEXTS.tooLarge(what, cap), 'too-large');
      return;
    }
    total += chunk.length;
    crc = crcUpdate(crc, chunk);
    sink(chunk);
  };
  const stream = format === 'gzip' ? new Gunzip((chunk) => take(chunk)) : new Inflate((chunk) => take(chunk));
  try {
    if (input.length === 0) stream.push(new Uint8Array(0), true);
    for (let at = 0; at < input.length && !refusal; at += INPUT_STEP) {
      const end = Math.min(input.length, at + INPUT_STEP);
      stream.push(input.subarray(at, end), end === input.length);
    }
  } catch (error) {
    if (refusal) throw refusal;
    const code = flateCode(error);
    if (code === UNEXPECTED_EOF) throw new BackupFileRefusal(BOUNDED_TEXTS.truncated(what), 'truncated');
    if (format === 'gzip' && code === INVALID_HEADER) throw new BackupFileRefusal(BOUNDED_TEXTS.notGzip, 'not-backup');
    throw new BackupFileRefusal(BOUNDED_TEXTS.damaged(what), 'damaged');
  }
  if (refusal) throw refusal;
  return { length: total, crc: (crc ^ 0xffffffff) >>> 0 };
}

/**
 * A gzip file's content into `sink`, bounded by `cap`, its trailer checked:
 * the CRC-32 and length (mod 2³²) of what was inflated must be the last
 * eight bytes' (one member: what this program and every tool writes).
 */
export function gunzipBounded(input: Uint8Array, cap: number, sink: ChunkSink, what: string = BOUNDED_TEXTS.gzipDocument): void {
  checkGzipFrame(input, what);
  const { length, crc } = inflateBounded(input, 'gzip', cap, sink, what);
  const trailer = new DataView(input.buffer, input.byteOffset + input.length - 8, 8);
  if (trailer.getUint32(0, true) !== crc) throw new BackupFileRefusal(BOUNDED_TEXTS.crcMismatch(what), 'crc');
  if (trailer.getUint32(4, true) !== length >>> 0) throw new BackupFileRefusal(BOUNDED_TEXTS.sizeMismatch(what), 'size');
}

function checkGzipFrame(input: Uint8Array, what: string): void {
  if (input.length >= 2 && (input[0] !== 0x1f || input[1] !== 0x8b)) throw new BackupFileRefusal(BOUNDED_TEXTS.notGzip, 'not-backup');
  // Header (10) + empty deflate (2) + trailer (8).
  if (input.length < 18) throw new BackupFileRefusal(BOUNDED_TEXTS.truncated(what), 'truncated');
}

/**
 * `gunzipBounded` at the runtime's own speed: its gzip stream (zlib, which
 * checks the trailer) is fed 16 KiB at a time and its output counted the
 * same way; a stream past the cap is cancelled at once. When the runtime
 * refuses the data, the pure reading above runs again (bounded as well) for
 * the precise reason.
 */
export async function gunzipBoundedFast(input: Uint8Array, cap: number, sink: ChunkSink, what: string = BOUNDED_TEXTS.gzipDocument): Promise<void> {
  if (typeof globalThis.DecompressionStream !== 'function') {
    gunzipBounded(input, cap, sink, what);
    return;
  }
  checkGzipFrame(input, what);
  let offset = 0;
  const source = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        if (offset >= input.length) {
          controller.close();
          return;
        }
        const end = Math.min(input.length, offset + INPUT_STEP);
        controller.enqueue(input.slice(offset, end));
        offset = end;
      },
    },
    { highWaterMark: 0 },
  );
  const stream = new DecompressionStream('gzip') as unknown as TransformStream<Uint8Array, Uint8Array>;
  const reader = source.pipeThrough(stream).getReader();
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (total + value.length > cap) {
        void reader.cancel().catch(() => undefined);
        throw new BackupFileRefusal(BOUNDED_TEXTS.tooLarge(what, cap), 'too-large');
      }
      total += value.length;
      sink(value);
    }
  } catch (error) {
    if (error instanceof BackupFileRefusal) throw error;
    gunzipBounded(input, cap, () => undefined, what);
    throw new BackupFileRefusal(BOUNDED_TEXTS.damaged(what), 'damaged');
  }
  // A runtime may end a cut stream quietly: the trailer's length must match.
  const trailer = new DataView(input.buffer, input.byteOffset + input.length - 8, 8);
  if (trailer.getUint32(4, true) !== total >>> 0) {
    gunzipBounded(input, cap, () => undefined, what);
    throw new BackupFileRefusal(BOUNDED_TEXTS.sizeMismatch(what), 'size');
  }
}

/**
 * A sink for a document's UTF-8 text. It keeps the bytes and decodes once at
 * the end: the web view holds decoded text at two bytes a character, so a
 * bomb refused at the cap has then held the cap's bytes, not twice that.
 */
export function textSink(fatal: boolean): { sink: ChunkSink; text(): string } {
  const out = bytesSink();
  return {
    sink: out.sink,
    text: () => new TextDecoder('utf-8', { fatal }).decode(out.bytes()),
  };
}

/** A sink that keeps the bytes, joined once at the end. */
export function bytesSink(): { sink: ChunkSink; bytes(): Uint8Array } {
  const chunks: Uint8Array[] = [];
  let total = 0;
  return {
    sink: (chunk) => {
      chunks.push(chunk);
      total += chunk.length;
    },
    bytes: () => {
      if (chunks.length === 1) return chunks[0];
      const out = new Uint8Array(total);
      let offset = 0;
      for (const chunk of chunks) {
        out.set(chunk, offset);
        offset += chunk.length;
      }
      return out;
    },
  };
}
