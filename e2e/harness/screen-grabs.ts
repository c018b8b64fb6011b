// What the real window drew, frame by frame: a grabber (grab-screen.py,
// Debian's python3-gi with GDK) copies the test display's whole screen every
// few tens of milliseconds into a file of the profile, from before the
// program starts until `stop`. A check that reads the DOM sees text the
// moment it is there; only the screen shows whether it was drawn.
import { closeSync, openSync, readSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Readable } from 'node:stream';
import { inject } from 'vitest';
import { start, type Started } from './processes';

export const GRAB_INTERVAL_MS = 50;
const GRABBER = join(import.meta.dirname, 'grab-screen.py');
const HEADER_BYTES = 28;

export interface Frame {
  /** Epoch milliseconds of the grab. */
  at: number;
  width: number;
  height: number;
  /** RGB, three bytes a pixel, rows without padding. */
  rgb: Buffer;
}

export class ScreenGrabs {
  private constructor(
    private readonly grabber: Started,
    private readonly file: string,
  ) {}

  /** Starts grabbing into `folder`; resolves once the first grab can be taken. */
  static async start(folder: string, name: string, intervalMs = GRAB_INTERVAL_MS): Promise<ScreenGrabs> {
    const file = join(folder, `${name}.frames`);
    const grabber = start('/usr/bin/python3', [GRABBER, file, String(intervalMs)], {
      env: { PATH: process.env.PATH, DISPLAY: inject('display') },
    });
    await new Promise<void>((resolve, reject) => {
      // Importing GDK takes seconds on a loaded machine.
      const timer = setTimeout(() => reject(new Error(`the screen grabber did not start:\n${grabber.output()}`)), 60000);
      (grabber.child.stdout as Readable).on('data', (chunk: Buffer) => {
        if (chunk.toString().includes('ready')) {
          clearTimeout(timer);
          resolve();
        }
      });
      grabber.child.once('exit', () => {
        clearTimeout(timer);
        reject(new Error(`the screen grabber ended:\n${grabber.output()}`));
      });
    });
    return new ScreenGrabs(grabber, file);
  }

  async stop(): Promise<void> {
    await this.grabber.stop();
  }

  /** Removes the frames' file (a few hundred megabytes for a start). */
  discard(): void {
    rmSync(this.file, { force: true });
  }

  /** The frames grabbed, oldest first, one at a time (each is a few megabytes). */
  *frames(): Generator<Frame> {
    const size = statSync(this.file).size;
    const fd = openSync(this.file, 'r');
    try {
      const head = Buffer.alloc(HEADER_BYTES);
      let offset = 0;
      while (offset + HEADER_BYTES <= size) {
        readSync(fd, head, 0, HEADER_BYTES, offset);
        const at = head.readDoubleLE(0);
        const width = head.readUInt32LE(8);
        const height = head.readUInt32LE(12);
        const stride = head.readUInt32LE(16);
        const channels = head.readUInt32LE(20);
        const bytes = head.readUInt32LE(24);
        if (offset + HEADER_BYTES + bytes > size) break; // cut short by the stop
        const raw = Buffer.alloc(bytes);
        readSync(fd, raw, 0, bytes, offset + HEADER_BYTES);
        const rgb = Buffer.alloc(width * height * 3);
        for (let y = 0; y < height; y += 1) {
          for (let x = 0; x < width; x += 1) {
            const from = y * stride + x * channels;
            const to = (y * width + x) * 3;
            rgb[to] = raw[from];
            rgb[to + 1] = raw[from + 1];
            rgb[to + 2] = raw[from + 2];
          }
        }
        yield { at, width, height, rgb };
        offset += HEADER_BYTES + bytes;
      }
    } finally {
      closeSync(fd);
    }
  }
}

/** A rectangle of the screen, right and bottom excluded. */
export interface Region {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// Channel difference below which two pixels count as the same: dithering of
// gradients and the splash's glow, not a glyph.
const SAME_PIXEL = 24;

function pixelDiffers(a: Buffer, b: Buffer, i: number): boolean {
  return Math.abs(a[i] - b[i]) > SAME_PIXEL || Math.abs(a[i + 1] - b[i + 1]) > SAME_PIXEL || Math.abs(a[i + 2] - b[i + 2]) > SAME_PIXEL;
}

/** The box around every pixel that differs between two frames (the program's window, between an empty desktop and it). */
export function changedRegion(a: Frame, b: Frame): Region | null {
  let left = a.width;
  let top = a.height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      if (!pixelDiffers(a.rgb, b.rgb, (y * a.width + x) * 3)) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { left, top, right: right + 1, bottom: bottom + 1 };
}

/**
 * A settled picture to compare frames with: its region (sampled every
 * second pixel each way), split into flat pixels (the same as their four
 * sampled neighbours: the fills of the page, cards, fields and buttons) and
 * edge pixels (glyphs, borders, icons).
 */
export interface Settled {
  frame: Frame;
  region: Region;
  /** 1 for a flat sample, 0 for an edge one, row by row over the sampled region. */
  flat: Uint8Array;
}

export interface Likeness {
  /** Share of the settled picture's flat samples that differ: the boxes are not (all) drawn yet. */
  boxes: number;
  /** Share of its edge samples that differ: glyphs missing or drawn in another face. */
  edges: number;
}

function samples(region: Region): { cols: number; rows: number } {
  return { cols: Math.ceil((region.right - region.left) / 2), rows: Math.ceil((region.bottom - region.top) / 2) };
}

export function settledPicture(frame: Frame, region: Region): Settled {
  const { cols, rows } = samples(region);
  const flat = new Uint8Array(cols * rows);
  const at = (c: number, r: number) => ((region.top + r * 2) * frame.width + region.left + c * 2) * 3;
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const here = at(c, r);
      let same = true;
      for (const [dc, dr] of [
        [1, 0],
        [-1, 0],
        [0, 1],
        [0, -1],
      ]) {
        const nc = c + dc;
        const nr = r + dr;
        if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
        if (pixelsDiffer(frame.rgb, here, at(nc, nr))) same = false;
      }
      flat[r * cols + c] = same ? 1 : 0;
    }
  }
  return { frame, region, flat };
}

function pixelsDiffer(rgb: Buffer, i: number, j: number): boolean {
  return Math.abs(rgb[i] - rgb[j]) > SAME_PIXEL || Math.abs(rgb[i + 1] - rgb[j + 1]) > SAME_PIXEL || Math.abs(rgb[i + 2] - rgb[j + 2]) > SAME_PIXEL;
}

export function likeness(frame: Frame, settled: Settled): Likeness {
  const { region, flat } = settled;
  const { cols, rows } = samples(region);
  let flats = 0;
  let edges = 0;
  let flatsDiffering = 0;
  let edgesDiffering = 0;
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const i = ((region.top + r * 2) * frame.width + region.left + c * 2) * 3;
      const differs = pixelDiffers(frame.rgb, settled.frame.rgb, i);
      if (flat[r * cols + c]) {
        flats += 1;
        if (differs) flatsDiffering += 1;
      } else {
        edges += 1;
        if (differs) edgesDiffering += 1;
      }
    }
  }
  return { boxes: flats === 0 ? 0 : flatsDiffering / flats, edges: edges === 0 ? 0 : edgesDiffering / edges };
}
