import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { describe, expect, it } from 'vitest';
import { hostDouble } from '../test-support/setup';
import { writeNewFile } from './file-save';
import { rotateBackups, type FolderFileHandle, type FolderHandle } from './backup-folder';

describe('data-folder saves', () => {
  const backups = () => nodePath.join(hostDouble().dirs.appData, 'backups');

  // What the host does with the temporary path it is given: writes the whole file there.
  const written = (text: string) => async (temp: string) => nodeFs.writeFileSync(temp, text, { flag: 'wx' });

  it('a second save of the same name keeps the first and leaves no temporary file', async () => {
    nodeFs.mkdirSync(backups(), { recursive: true });
    const names = [];
    for (const text of ['um', 'dois', 'três']) names.push(await writeNewFile(backups(), 'backup-kestrova-x-2026-12-17.json.gz', written(text)));
    expect(names).toEqual([
      'backup-kestrova-x-2026-12-17.json.gz',
      'backup-kestrova-x-2026-12-17 (1).json.gz',
      'backup-kestrova-x-2026-12-17 (2).json.gz',
    ]);
    expect(nodeFs.readdirSync(backups()).sort()).toEqual([
      'backup-kestrova-x-2026-12-17 (1).json.gz',
      'backup-kestrova-x-2026-12-17 (2).json.gz',
      'backup-kestrova-x-2026-12-17.json.gz',
    ]);
    expect(nodeFs.readFileSync(nodePath.join(backups(), 'backup-kestrova-x-2026-12-17.json.gz'), 'utf8')).toBe('um');
  });

  it('a write that fails leaves neither the temporary file nor a file under the backup name', async () => {
    const dir = nodePath.join(backups(), 'falha');
    nodeFs.mkdirSync(dir, { recursive: true });
    const failing = async (temp: string) => {
      nodeFs.writeFileSync(temp, 'meio');
      throw new Error('disco cheio');
    };
    await expect(writeNewFile(dir, 'backup-kestrova-x-2026-12-17.json.gz', failing)).rejects.toThrow('disco cheio');
    expect(nodeFs.readdirSync(dir)).toEqual([]);
  });
});

function fakeFolder(files: Record<string, number>, permission = 'granted'): FolderHandle & { names(): string[] } {
  const entries = new Map(Object.entries(files));
  return {
    kind: 'directory',
    name: 'Backups',
    queryPermission: async () => permission,
    requestPermission: async () => permission,
    getFileHandle: async () => {
      throw new Error('not used');
    },
    removeEntry: async (name: string) => void entries.delete(name),
    async *values() {
      for (const [name, modified] of entries) {
        const file: FolderFileHandle = {
          kind: 'file',
          name,
          getFile: async () => ({ lastModified: modified }),
          createWritable: async () => {
            throw new Error('x');
          },
        };
        yield file;
      }
    },
    names: () => [...entries.keys()],
  };
}

describe('rotateBackups', () => {
  const NOW = Date.UTC(2026, 11, 17);
  const DAY = 86_400_000;
  const aged = (n: number, ageDays: (i: number) => number) =>
    Object.fromEntries(Array.from({ length: n }, (_, i) => [`backup-kestrova-x-${i}.json.gz`, NOW - ageDays(i) * DAY]));

  it.each<[string, Record<string, number>, { keepLast?: number; maxAgeDays?: number }, string, { removed: number; kept: number }]>([
    ['40 young files all stay', aged(40, (i) => i), {}, 'granted', { removed: 0, kept: 40 }],
    ['old files past the newest 30 go', aged(35, (i) => 100 + i), {}, 'granted', { removed: 5, kept: 30 }],
    ['keepLast 2 still keeps 5', aged(8, (i) => 100 + i), { keepLast: 2 }, 'granted', { removed: 3, kept: 5 }],
    ['maxAgeDays 1 spares files under 7 days', aged(8, () => 6), { keepLast: 5, maxAgeDays: 1 }, 'granted', { removed: 0, kept: 8 }],
    ['other names are never touched', { 'notas.json': NOW - 400 * DAY, ...aged(6, () => 400) }, { keepLast: 5 }, 'granted', { removed: 1, kept: 5 }],
    ['a revoked permission removes nothing', aged(40, () => 400), {}, 'denied', { removed: 0, kept: 0 }],
  ])('%s', async (_name, files, options, permission, expected) => {
    const folder = fakeFolder(files, permission);
    expect(await rotateBackups(folder, options, NOW)).toEqual(expected);
    if (files['notas.json']) expect(folder.names()).toContain('notas.json');
  });
});
