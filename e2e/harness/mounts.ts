// Small file systems of the test's own, for the disk's faults: a tmpfs of a
// given size in place of a profile's folder (a disk that fills), and a file
// bound over itself read-only (a store the system will not let anyone write,
// root included: the suite runs as root, and root writes through a file's
// mode). Both need root and a kernel that lets this process mount; a file
// that cannot mount says why and skips rather than test something else.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, statfsSync, unlinkSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Profile } from './profile';

function run(command: string, args: string[]): void {
  execFileSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

/** Null when this process can mount a tmpfs; else why it cannot. */
export function whyNoMounts(): string | null {
  if (process.getuid?.() !== 0) return 'the disk fault checks mount small file systems, which needs root';
  const probe = mkdtempSync(join(tmpdir(), 'kestrova-mount-probe-'));
  try {
    run('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe]);
    run('umount', [probe]);
    return null;
  } catch (err) {
    return `this machine does not let the tests mount a tmpfs (${String((err as Error).message).split('\n')[0]})`;
  } finally {
    rmSync(probe, { recursive: true, force: true });
  }
}

function unmountOnDispose(profile: Profile, target: string): void {
  profile.onDispose(async () => {
    try {
      run('umount', [target]);
    } catch {
      // something still holds it: detach it so the profile can go
      run('umount', ['-l', target]);
    }
  });
}

/** Puts a tmpfs of `bytes` at `dir` (made if missing) until the profile is disposed. */
export function mountSmallDisk(profile: Profile, dir: string, bytes: number): void {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  run('mount', ['-t', 'tmpfs', '-o', `size=${bytes},mode=0700`, 'tmpfs', dir]);
  unmountOnDispose(profile, dir);
}

/** Binds `file` over itself read-only until `release` or the profile's disposal. */
export function bindReadOnly(profile: Profile, file: string): () => void {
  run('mount', ['--bind', file, file]);
  run('mount', ['-o', 'remount,bind,ro', file]);
  let bound = true;
  const release = () => {
    if (bound) run('umount', [file]);
    bound = false;
  };
  profile.onDispose(async () => release());
  return release;
}

/**
 * Fills the file system under `dir` with a file of its own until nothing
 * more fits (the last blocks one by one); answers a function that deletes
 * it, giving the space back.
 */
export function fillDisk(dir: string): () => void {
  const filler = join(dir, 'filler.bin');
  const fd = openSync(filler, 'w');
  try {
    for (const size of [1 << 20, 64 << 10, 4 << 10, 512]) {
      const chunk = Buffer.alloc(size, 0x5a);
      for (;;) {
        try {
          writeSync(fd, chunk);
        } catch {
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return () => unlinkSync(filler);
}

/** Bytes free under `dir`. */
export function freeBytes(dir: string): number {
  const s = statfsSync(dir);
  return s.bavail * s.bsize;
}
