// The blocking notice of a store whose file vanished while the program ran
// (its data folder removed, a disk pulled out). The open database still
// answers reads, so what the shop has is still here: the notice offers a
// backup saved wherever the person chooses, then closes the program. Every
// write is refused meanwhile (by the host), so no sale is confirmed and then
// lost. It cannot be dismissed: there is nothing safe to go back to. It
// leaves a note for the next start (start-check.ts).
import { useEffect, useState } from 'react';
import { saveBackup } from '../backup';
import { currentStorageFault, getActiveStoreId, recordStoreLost, STORAGE_FAULT_EVENT, STORAGE_FAULT_TEXTS, type StorageFaultDetail } from '../data';
import { destroyWindow } from '../platform/window';
import { Modal } from '../ui/Modal';
import { useSubmitOnce } from '../ui/useSubmitOnce';

const STORE_GONE_TEXTS = {
  title: 'Dados da loja removidos',
  saveBackup: 'Salvar backup em outro lugar',
  saving: 'Salvando...',
  saved: (name: string) => `Backup salvo (${name}). Guarde este arquivo e feche o programa.`,
  notSaved: (why: string) => `O backup não foi salvo: ${why} Tente outro lugar, como um pendrive.`,
  notSavedWhy: 'o local escolhido não aceitou o arquivo.',
  close: 'Fechar o programa',
} as const;

export function StoreGoneDialog() {
  const [open, setOpen] = useState(() => currentStorageFault() === 'gone');
  const { busy, run } = useSubmitOnce();
  const [outcome, setOutcome] = useState('');

  useEffect(() => {
    const onFault = (e: Event) => {
      if ((e as CustomEvent<StorageFaultDetail>).detail?.fault === 'gone') setOpen(true);
    };
    window.addEventListener(STORAGE_FAULT_EVENT, onFault);
    return () => window.removeEventListener(STORAGE_FAULT_EVENT, onFault);
  }, []);

  // The next start says what happened instead of a silent empty first access.
  useEffect(() => {
    if (open) void recordStoreLost(getActiveStoreId());
  }, [open]);

  const save = () =>
    run(async () => {
      // Never the backups folder: it lay in the folder that is gone.
      const result = await saveBackup(false);
      setOutcome(
        result.success ? STORE_GONE_TEXTS.saved(result.filename ?? '') : STORE_GONE_TEXTS.notSaved(result.error || STORE_GONE_TEXTS.notSavedWhy),
      );
    });

  return (
    <Modal
      isOpen={open}
      onClose={() => undefined}
      title={STORE_GONE_TEXTS.title}
      size="md"
      disableBackdropClose
      autoDetectFormDirty={false}
      enableFormShortcuts={false}
      footer={
        <>
          <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void destroyWindow()}>
            {STORE_GONE_TEXTS.close}
          </button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void save()}>
            {busy ? STORE_GONE_TEXTS.saving : STORE_GONE_TEXTS.saveBackup}
          </button>
        </>
      }
    >
      <p role="alert">{STORAGE_FAULT_TEXTS.gone}</p>
      {outcome && <p className="store-gone__outcome">{outcome}</p>}
    </Modal>
  );
}
