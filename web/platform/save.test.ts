import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { describe, expect, it } from 'vitest';
import { hostDouble } from '../test-support/setup';
import { FILE_SAVE_TEXTS, saveBlobWithDialog, validatePickedPath } from './save';

describe('validatePickedPath', () => {
  it.each<[string, string[], string | null]>([
    ['   ', [], FILE_SAVE_TEXTS.emptyPath],
    ['/tmp/a\0.json', [], FILE_SAVE_TEXTS.nulByte],
    ['  FILE:///tmp/a.json', [], FILE_SAVE_TEXTS.fileUrl],
    ['C:\\x\\..\\a.json', [], FILE_SAVE_TEXTS.dotDot],
    ['/home/ana/my.folder/backup', ['json', 'gz'], 'Extensão não permitida: .folder/backup (permitido: json, gz)'],
    ['/home/ana/backup', ['json'], 'Extensão não permitida: ./home/ana/backup (permitido: json)'],
    ['/home/ana/backup.', ['.JSON'], 'Extensão não permitida: .? (permitido: json)'],
    ['/home/ana/b.json.gz', ['json'], 'Extensão não permitida: .gz (permitido: json)'],
    ['/home/ana/b.JSON', ['json'], null],
    ['/home/ana/b.json.gz', ['json', 'gz'], null],
    ['/home/ana/..a/b', [], null],
  ])('checks %j against %j', (path, allowed, error) => {
    expect(validatePickedPath(path, allowed)).toEqual(error ? { ok: false, error } : { ok: true, path: path.trim() });
  });
});

describe('saving through the dialog', () => {
  it('a refused dialog path writes nothing, an accepted one writes the bytes', async () => {
    const target = nodePath.join(hostDouble().dirs.temp, 'escolhido.txt');
    hostDouble().dialogs.answerNext('save', target);
    expect(await saveBlobWithDialog(new Blob(['x']), { filename: 'a.json', allowedExtensions: ['json'] })).toEqual({ ok: false });
    expect(nodeFs.existsSync(target)).toBe(false);
    const good = nodePath.join(hostDouble().dirs.temp, 'escolhido.json');
    hostDouble().dialogs.answerNext('save', good);
    expect(await saveBlobWithDialog(new Blob(['x']), { filename: 'a.json', allowedExtensions: ['json'] })).toEqual({ ok: true, path: good });
    expect(nodeFs.readFileSync(good, 'utf8')).toBe('x');
    hostDouble().dialogs.answerNext('save', null);
    expect(await saveBlobWithDialog(new Blob(['x']), { filename: 'a.json' })).toEqual({ ok: false });
  });
});
