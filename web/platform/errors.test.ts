import { describe, expect, test } from 'vitest';
import { errorCode, errorText, hasErrorCode, type ErrorCode } from './errors';

// The system's messages as the host words them under the C locale and under
// pt_BR.UTF-8 (glibc's own translations): the code must not depend on which.
const SYSTEM_FAILURES: Array<[ErrorCode, string, string]> = [
  ['EPERM', 'Operation not permitted (os error 1)', 'Operação não permitida (os error 1)'],
  ['ENOENT', 'No such file or directory (os error 2)', 'Arquivo ou diretório inexistente (os error 2)'],
  ['EIO', 'Input/output error (os error 5)', 'Erro de entrada/saída (os error 5)'],
  ['EACCES', 'Permission denied (os error 13)', 'Permissão negada (os error 13)'],
  ['EEXIST', 'File exists (os error 17)', 'Arquivo existe (os error 17)'],
  ['ENOTDIR', 'Not a directory (os error 20)', 'Não é um diretório (os error 20)'],
  ['EISDIR', 'Is a directory (os error 21)', 'É um diretório (os error 21)'],
  ['ENOSPC', 'No space left on device (os error 28)', 'Não há espaço disponível no dispositivo (os error 28)'],
  ['EROFS', 'Read-only file system (os error 30)', 'Sistema de arquivos somente para leitura (os error 30)'],
  ['ENOTEMPTY', 'Directory not empty (os error 39)', 'Diretório não vazio (os error 39)'],
  ['EDQUOT', 'Disk quota exceeded (os error 122)', 'Cota da disco excedida (os error 122)'],
];

describe('the code of a system failure', () => {
  test.each(SYSTEM_FAILURES)('%s is read from the number, in English or in Portuguese', (code, english, portuguese) => {
    expect(errorCode(english)).toBe(code);
    expect(errorCode(portuguese)).toBe(code);
    expect(errorCode(new Error(portuguese)), 'as WebKit rejects').toBe(code);
  });

  test.each([
    ['a step wrapped around it', 'create secure dir error: Arquivo existe (os error 17)', 'EEXIST'],
    ['a print helper wrapped around it', 'temp write failed: Não há espaço disponível no dispositivo (os error 28)', 'ENOSPC'],
    ['an errno without a name here', 'Erro desconhecido 200 (os error 200)', 'ERRNO_200'],
    ['the number in the middle of the text', 'No such file (os error 2) or so', null],
    ['a number the text only mentions', 'os error 2', null],
  ])('%s', (_what, text, code) => {
    expect(errorCode(text)).toBe(code);
  });
});

describe("the code of the host's own refusals", () => {
  test.each([
    ['forbidden path: /etc/passwd', 'FORBIDDEN_PATH'],
    ['forbidden path: ', 'FORBIDDEN_PATH'],
    ['fs|chmod not allowed', 'NOT_ALLOWED'],
    ['dialog|ask not allowed', 'NOT_ALLOWED'],
    ['command fs|read_file not allowed from this frame', 'NOT_ALLOWED'],
    ["command app|name not allowed: calls are accepted only from the application's own page", 'NOT_ALLOWED'],
    ['command sql|load_records is not supported on this system', 'NOT_SUPPORTED'],
    ['command no_such_command not found', 'UNKNOWN_COMMAND'],
    ['data key unavailable', 'DATA_KEY_UNAVAILABLE'],
    // The refusal wins over the system failure it carries.
    ['data key unavailable: Arquivo ou diretório inexistente (os error 2)', 'DATA_KEY_UNAVAILABLE'],
    ['forbidden path: /tmp/a (os error 2)', 'FORBIDDEN_PATH'],
  ])('%s is %s', (text, code) => {
    expect(errorCode(text)).toBe(code);
  });

  test.each([
    // SQL refusals that end in the same words are not the grant's
    'ATTACH, DETACH and VACUUM INTO are not allowed',
    'address not allowed: https://a',
    // SQLite's and the argument reader's texts carry no code
    'no such table: records',
    'database is locked',
    'command fs|stat missing required key path',
    // a text that only mentions the words
    'Arquivo de backup not found',
    'O servidor respondeu: command x not found; tente de novo',
    '',
  ])('%j has no code', (text) => {
    expect(errorCode(text)).toBeNull();
  });
});

describe('the code of a storage failure under SQLite', () => {
  test.each([
    ['database or disk is full (sqlite error 13)', 'SQLITE_FULL'],
    ['attempt to write a readonly database (sqlite error 8)', 'SQLITE_READONLY'],
    // an extended code is named by its primary one (READONLY_DBMOVED)
    ['attempt to write a readonly database (sqlite error 1032)', 'SQLITE_READONLY'],
    ['database disk image is malformed (sqlite error 11)', 'SQLITE_CORRUPT'],
    ['unable to open database file (sqlite error 14)', 'SQLITE_CANTOPEN'],
    // the system's reason under it wins
    ['unable to open database file (sqlite error 14) (os error 13)', 'EACCES'],
    ['disk I/O error (sqlite error 778) (os error 28)', 'ENOSPC'],
    // as the data store words the failure of a write around it
    ['[SqliteLocalStore:sales] upsert falhou no SQLite desktop: database or disk is full (sqlite error 13)', 'SQLITE_FULL'],
    ['store file removed or replaced: /home/loja/.local/share/x/db/kestrova-a.db', 'STORE_FILE_GONE'],
    ['unknown (sqlite error 99)', 'SQLITE_99'],
  ])('%s is %s', (text, code) => {
    expect(errorCode(text)).toBe(code);
  });
});

test('hasErrorCode answers for any of the codes given', () => {
  expect(hasErrorCode('Permissão negada (os error 13)', 'EPERM', 'EACCES')).toBe(true);
  expect(hasErrorCode('Permissão negada (os error 13)', 'ENOENT')).toBe(false);
  expect(hasErrorCode('database is locked', 'ENOENT')).toBe(false);
});

function cyclic(): object {
  const o: Record<string, unknown> = {};
  o.self = o;
  return o;
}

describe('errorText', () => {
  test.each([
    ['a host text', 'database is locked', 'database is locked'],
    ['an Error', new Error('No such file or directory (os error 2)'), 'No such file or directory (os error 2)'],
    ['an object with a message', { message: 'x failed' }, 'x failed'],
    ['a plain object', { code: 5 }, '{"code":5}'],
    ['a number', 42, '42'],
    ['nothing', undefined, ''],
    ['null', null, ''],
  ])('of %s', (_what, err, text) => {
    expect(errorText(err)).toBe(text);
  });

  test.each([
    ['nothing', undefined],
    ['an empty host text', ''],
    ['an Error without a message', new Error('')],
    // never "{}" where the person should read what failed
    ['an empty object', {}],
    ['an object without a message', { code: 5 }],
    ['an object whose message is not a text', { message: { detail: 1 } }],
    ['an object with an empty message', { message: '' }],
    ['an empty list', []],
  ])('of %s is the fallback when one is given', (_what, err) => {
    expect(errorText(err, 'Falha ao salvar.')).toBe('Falha ao salvar.');
  });

  test.each([
    ['an empty object', {}, ''],
    ['an object with a reason', { reason: 'aborted' }, 'aborted'],
    ['an object without a message, for a log line', { code: 5 }, '{"code":5}'],
    ['an object that cannot be written as JSON', cyclic(), ''],
  ])('of %s without a fallback', (_what, err, text) => {
    expect(errorText(err)).toBe(text);
  });

  test('keeps a text that has one over the fallback', () => {
    expect(errorText('Permissão negada (os error 13)', 'Falha ao salvar.')).toBe('Permissão negada (os error 13)');
  });
});
