// What the disk under the store is doing, named for the shop: full, closed
// to writing (or unreadable), or gone from under the running program.
//
// The data store notes every failed statement here (db.ts) and every
// verified write clears the note, so a service that got "not saved" from a
// repository words its message from the disk's state at that moment
// (`storageFaultText(fallback)`) instead of "check the data". A store file
// that vanished stays noted for the run: the open database still answers
// reads, which is what the shop needs to save a backup somewhere else, but
// nothing new can be kept in it.
//
// Easy to get wrong:
// - decide on `errorCode`, never on SQLite's or the system's words (they
//   change with the locale);
// - a failure that is not about the disk (a constraint, a bug) leaves the
//   note as it was: it is no reason to tell the shop its disk is full;
// - the start-up check (`checkStoreAtStart`) runs before anything may make a
//   new store identifier: a store that cannot be read is not a first start.
import { errorCode, type ErrorCode } from '../platform';
import { emitEvent } from '../events';

export type StorageFault = 'full' | 'protected' | 'gone';

export const STORAGE_FAULT_EVENT = 'kestrova:storage-fault';

export interface StorageFaultDetail {
  fault: StorageFault;
  text: string;
}

export const STORAGE_FAULT_TEXTS = {
  full:
    'Disco cheio: não há espaço para gravar os dados da loja, e esta operação não foi salva. ' +
    'O que já estava salvo continua guardado. Libere espaço no disco (apague arquivos que não usa ou esvazie a lixeira) e tente de novo.',
  protected:
    'A pasta de dados foi removida ou está protegida contra gravação: os dados da loja não puderam ser gravados, e esta operação não foi salva. ' +
    'Verifique se o disco está conectado e se a pasta de dados do Kestrova PDV permite gravação; depois feche e abra o programa. Se não souber como, chame o suporte.',
  gone:
    'A pasta de dados foi removida ou está protegida: o arquivo da loja foi apagado ou trocado enquanto o programa estava aberto. ' +
    'Nada novo pode ser gravado e nenhuma venda será confirmada. Salve agora um backup em outro lugar (um pendrive ou outra pasta) e feche o programa; ' +
    'depois restaure esse backup ou chame o suporte.',
} as const satisfies Record<StorageFault, string>;

// Said at start instead of the login or the first-access form.
export const STORAGE_START_TEXTS = {
  title: 'Os dados da loja não puderam ser abertos',
  full:
    'Disco cheio: o Kestrova PDV não consegue abrir os dados da loja sem espaço livre. Nada foi apagado. ' +
    'Libere espaço no disco (apague arquivos que não usa ou esvazie a lixeira) e abra o programa de novo.',
  protected:
    'A pasta de dados foi removida ou está protegida: o Kestrova PDV não consegue ler ou gravar os dados da loja. ' +
    'Nada foi apagado e nenhuma loja nova foi criada. Verifique se o disco está conectado e se a pasta de dados permite leitura e gravação, ' +
    'e abra o programa de novo. Se não souber como, chame o suporte.',
  gone:
    'A pasta de dados foi removida ou está protegida: os dados da loja foram apagados enquanto o programa estava aberto e não estão mais neste computador. ' +
    'Nenhuma loja nova foi criada. Se você tem um backup, escolha "Começar de novo", crie a senha e restaure o backup em Backup. ' +
    'Em dúvida, chame o suporte antes.',
  startAnew: 'Começar de novo',
} as const satisfies Record<StorageFault | 'title' | 'startAnew', string>;

const CODES: ReadonlyArray<readonly [StorageFault, readonly ErrorCode[]]> = [
  ['gone', ['STORE_FILE_GONE']],
  ['full', ['ENOSPC', 'EDQUOT', 'EFBIG', 'SQLITE_FULL']],
  ['protected', ['EROFS', 'EACCES', 'EPERM', 'SQLITE_READONLY', 'SQLITE_CANTOPEN', 'SQLITE_PERM']],
];

/** The disk fault a failure stands for, or null when it is about something else. */
export function storageFault(err: unknown): StorageFault | null {
  const code = errorCode(err);
  if (code === null) return null;
  for (const [fault, codes] of CODES) if (codes.includes(code)) return fault;
  return null;
}

let current: StorageFault | null = null;

/** Notes a failed statement; answers the fault it stands for. */
export function noteStorageFailure(err: unknown): StorageFault | null {
  const fault = storageFault(err);
  if (fault === null || current === 'gone' || current === fault) return fault;
  current = fault;
  emitEvent(STORAGE_FAULT_EVENT, { fault, text: STORAGE_FAULT_TEXTS[fault] } satisfies StorageFaultDetail);
  return fault;
}

/** A write reached the disk: space and permission are back (a vanished file never comes back). */
export function noteStorageWritten(): void {
  if (current !== 'gone') current = null;
}

export function currentStorageFault(): StorageFault | null {
  return current;
}

/** The shop's message for a write that was not saved: the disk's fault when there is one, else `fallback`. */
export function storageFaultText(fallback: string): string {
  return current === null ? fallback : STORAGE_FAULT_TEXTS[current];
}

// ---------------------------------------------------------------- at start

let startFault: StorageFault | null = null;

/** Noted by the start's check when the store could not be opened; nothing may make a new store then. */
export function storageStartFault(): StorageFault | null {
  return startFault;
}

export function noteStartFault(fault: StorageFault | null): void {
  startFault = fault;
}

export function noteStartFailure(err: unknown): StorageFault | null {
  const fault = storageFault(err);
  if (fault !== null) startFault = fault;
  return fault;
}
