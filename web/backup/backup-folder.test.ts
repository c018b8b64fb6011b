import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { describe, expect, it } from 'vitest';
import { hostDouble, resetHostDouble } from '../test-support/setup';
import { removeStaleBackupTemps } from './backup-folder';
import { writeNewFile } from './file-save';

const HOUR = 3_600_000;

/** Files in `folder` with their modification times, ms before `runStart` (negative: after it). */
function plant(folder: string, runStart: number, files: Record<string, number>): void {
  nodeFs.mkdirSync(folder, { recursive: true });
  for (const [name, before] of Object.entries(files)) {
    const file = nodePath.join(folder, name);
    nodeFs.writeFileSync(file, 'conteúdo');
    const when = new Date(runStart - before);
    nodeFs.utimesSync(file, when, when);
  }
}

describe('stale backup temporaries', () => {
  it('removes only the temporaries a killed earlier run left in the backups folder, never a backup, another name, another folder or a write of this run', async () => {
    resetHostDouble();
    const runStart = Date.UTC(2026, 11, 17, 13, 0);
    const backups = nodePath.join(hostDouble().dirs.appData, 'backups');
    const other = nodePath.join(hostDouble().dirs.appData, 'updates');
    const earlier = runStart - HOUR;
    const stale = [
      `.backup-kestrova-local-2026-12-17.json.gz.${earlier}-1.tmp`,
      `.resgate-antes-restore-local-2026-12-17T12-00-00-000Z.json.${earlier}-3.tmp`,
    ];
    const kept = [
      'backup-kestrova-local-2026-12-16.json.gz',
      `resgate-antes-restore-local-2026-12-17T12-00-00-000Z.json`,
      // a write this run started (its name and its time are after the start)
      `.backup-kestrova-local-2026-12-17.json.gz.${runStart + 5}-2.tmp`,
      // named before the start but written since: another write still going on
      `.backup-kestrova-local-2026-12-17 (1).json.gz.${runStart - 10}-9.tmp`,
      // not our pattern
      '.notas.1700000000000-1.tmp',
      'rascunho.tmp',
    ];
    plant(backups, runStart, { ...Object.fromEntries(stale.map((n) => [n, HOUR])), ...Object.fromEntries(kept.map((n) => [n, HOUR])) });
    nodeFs.utimesSync(nodePath.join(backups, kept[2]), new Date(runStart + 5), new Date(runStart + 5));
    nodeFs.utimesSync(nodePath.join(backups, kept[3]), new Date(runStart + 50), new Date(runStart + 50));
    plant(other, runStart, { [stale[0]]: HOUR });

    expect(await removeStaleBackupTemps(['backups'], runStart)).toBe(2);
    expect(nodeFs.readdirSync(backups).sort()).toEqual([...kept].sort());
    expect(nodeFs.readdirSync(other)).toEqual([stale[0]]);
  });

  it('a missing backups folder removes nothing and does not fail', async () => {
    resetHostDouble();
    expect(await removeStaleBackupTemps(['backups'], Date.now())).toBe(0);
  });

  it('the temporary name a data-folder write really uses is one the clean-up recognises once its run is over', async () => {
    resetHostDouble();
    const dir = nodePath.join(hostDouble().dirs.appData, 'backups');
    nodeFs.mkdirSync(dir, { recursive: true });
    const name = 'backup-kestrova-local-2026-12-17.json.gz';
    let given = '';
    await writeNewFile(dir, name, async (temp) => {
      given = temp;
      nodeFs.writeFileSync(temp, 'dados');
    });
    const temp = nodePath.basename(given);
    expect(temp.endsWith('.tmp')).toBe(true);
    // What a kill between the write and the rename leaves behind.
    nodeFs.writeFileSync(nodePath.join(dir, temp), 'metade');
    const past = new Date(Date.now() - HOUR);
    nodeFs.utimesSync(nodePath.join(dir, temp), past, past);
    expect(await removeStaleBackupTemps(['backups'], Date.now() + 1)).toBe(1);
    expect(nodeFs.readdirSync(dir)).toEqual([name]);
  });
});
