// The two repair confirmations of the self-help page.
import { Modal } from '../../ui/Modal';
import { AUTOAJUDA_TEXTS as t } from './autoajuda-texts';

interface RepairDialogsProps {
  dialog: 'light' | 'hard' | null;
  onCancel: () => void;
  onLight: () => void;
  onHard: () => void;
}

export function RepairDialogs({ dialog, onCancel, onLight, onHard }: RepairDialogsProps) {
  return (
    <>
      <Modal
        isOpen={dialog === 'light'}
        onClose={onCancel}
        title={t.lightTitle}
        size="sm"
        footer={
          <>
            <button type="button" className="btn" onClick={onCancel}>
              {t.cancel}
            </button>
            <button type="button" className="btn btn-primary" onClick={onLight}>
              {t.clearNow}
            </button>
          </>
        }
      >
        <p>{t.lightBody}</p>
      </Modal>
      <Modal
        isOpen={dialog === 'hard'}
        onClose={onCancel}
        title={t.hardTitle}
        size="md"
        footer={
          <>
            <button type="button" className="btn" onClick={onCancel}>
              {t.cancel}
            </button>
            <button type="button" className="btn btn-danger" onClick={onHard}>
              {t.clearRestart}
            </button>
          </>
        }
      >
        <p>
          {t.hardBody}
          <br />
          <strong>{t.hardBold}</strong>
        </p>
        <p>{t.hardSafe}</p>
      </Modal>
    </>
  );
}
