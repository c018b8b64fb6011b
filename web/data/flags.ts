// Window flags that mirror the data store's state for diagnostics
// (`__kestrova<Name>`). No business code reads them.

type DataStoreFlag =
  | '__kestrovaSqliteReady'
  | '__kestrovaSqliteError'
  | '__kestrovaDbCorrupted'
  | '__kestrovaCryptoDisabled'
  | '__kestrovaCryptoDisabledReason'
  | '__kestrovaPendingWrites'
  | '__kestrovaPendingWriteDiagnostics';

type FlagHolder = Record<string, unknown>;

export function setDataStoreFlag(name: DataStoreFlag, value: unknown): void {
  try {
    (globalThis as unknown as FlagHolder)[name] = value;
  } catch {
    // a frozen global only loses the mirror
  }
}
