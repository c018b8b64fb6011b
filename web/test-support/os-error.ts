// The host words a system failure as strerror(3) followed by " (os error N)".
// Node gives libuv codes ("ENOENT") with its own wording, so map them to the
// Linux texts and numbers the host would report.

const LINUX_ERRORS: Record<string, [number, string]> = {
  EPERM: [1, 'Operation not permitted'],
  ENOENT: [2, 'No such file or directory'],
  EIO: [5, 'Input/output error'],
  EBADF: [9, 'Bad file descriptor'],
  EAGAIN: [11, 'Resource temporarily unavailable'],
  ENOMEM: [12, 'Cannot allocate memory'],
  EACCES: [13, 'Permission denied'],
  EBUSY: [16, 'Device or resource busy'],
  EEXIST: [17, 'File exists'],
  EXDEV: [18, 'Invalid cross-device link'],
  ENOTDIR: [20, 'Not a directory'],
  EISDIR: [21, 'Is a directory'],
  EINVAL: [22, 'Invalid argument'],
  ENFILE: [23, 'Too many open files in system'],
  EMFILE: [24, 'Too many open files'],
  ETXTBSY: [26, 'Text file busy'],
  EFBIG: [27, 'File too large'],
  ENOSPC: [28, 'No space left on device'],
  EROFS: [30, 'Read-only file system'],
  EMLINK: [31, 'Too many links'],
  ENAMETOOLONG: [36, 'File name too long'],
  ENOTEMPTY: [39, 'Directory not empty'],
  ELOOP: [40, 'Too many levels of symbolic links'],
  EDQUOT: [122, 'Disk quota exceeded'],
};

export function osErrorText(code: string): string {
  const known = LINUX_ERRORS[code];
  if (known) return `${known[1]} (os error ${known[0]})`;
  return `Unknown error ${code}`;
}

// Turns whatever a Node file call threw into the host's text.
export function systemErrorText(err: unknown): string {
  const code = (err as { code?: unknown } | null)?.code;
  if (typeof code === 'string' && /^E[A-Z]+$/.test(code)) {
    const known = LINUX_ERRORS[code];
    if (known) return osErrorText(code);
    const errno = (err as { errno?: unknown }).errno;
    if (typeof errno === 'number') return `Unknown error ${Math.abs(errno)} (os error ${Math.abs(errno)})`;
  }
  return err instanceof Error ? err.message : String(err);
}

// A failure the host reports with a fixed system text rather than an errno
// coming from a Node call.
export class OsError extends Error {
  constructor(readonly code: string) {
    super(osErrorText(code));
  }
}
