// The restore as the backup page drives it: a file chosen in the host's
// chooser is opened by the host, verified, validated and checked against
// this client and store, held for the confirmation dialog, then restored (a
// ZIP's attachments once the records are in) and the window reloaded.
//
// Easy to get wrong: the loaded file is held by the host until the page lets
// it go (`forgetOpenedBackup`), so every way out of the dialog clears it.
import { useState } from 'react';
import {
  backupLength,
  forgetOpenedBackup,
  openBackupFile,
  pickBackupFile,
  restoreBackup,
  restoreZipAttachments,
  validateBackup,
  verifyBackupIntegrity,
  type BackupDocument,
  type BackupFileOpen,
  type PickedBackupFile,
  type BackupVerification,
  type BackupZipContext,
  type ZipAttachmentRestoreResult,
} from '../../backup';
import { getCurrentSession } from '../../access/session';
import { logger } from '../../diagnostics';
import { showToast } from '../../ui/toast';
import { BACKUP_PAGE_TEXTS as T, PREVIEW } from './texts';

interface LoadedBackup {
  doc: BackupDocument;
  integrity: BackupVerification | null;
  fileSize: number;
  zipCtx: BackupZipContext | null;
}

export interface RestoreFlow {
  loaded: LoadedBackup | null;
  confirmOpen: boolean;
  /** Asks for a file, opens, checks and holds it; the dialog opens when it passes. */
  start: () => Promise<void>;
  confirm: () => Promise<void>;
  cancel: () => void;
}

/** The backup's store: its `storeId`, else the one its integrity block names. */
export function storeOf(doc: BackupDocument | null | undefined): string | undefined {
  if (!doc) return undefined;
  if (typeof doc.storeId === 'string' && doc.storeId) return doc.storeId;
  return typeof doc.integrity?.storeId === 'string' ? doc.integrity.storeId : undefined;
}

/** The preview's figures above 0, in the dialog's order. */
export function previewFigures(loaded: LoadedBackup): Array<readonly [string, number]> {
  return [
    ...PREVIEW.map(([label, key]) => [label, backupLength(loaded.doc, key)] as const),
    ['Anexos no ZIP', loaded.zipCtx?.manifest.length ?? 0] as const,
  ].filter(([, n]) => n > 0);
}

/** Runs one piece of work with the page's busy state, one at a time (`useSubmitOnce`). */
type RunBusy = (work: () => Promise<void>) => Promise<void>;

export function useRestoreFlow(clientId: string, storeId: string | null, runPick: RunBusy, runRestore: RunBusy): RestoreFlow {
  const [loaded, setLoaded] = useState<LoadedBackup | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);

  const release = (doc: BackupDocument | null | undefined) => {
    if (doc) forgetOpenedBackup(doc);
  };

  const cancel = () => {
    setConfirmOpen(false);
    release(loaded?.doc);
    setLoaded(null);
  };

  const start = () =>
    runPick(async () => {
      let picked: PickedBackupFile | null;
      try {
        picked = await pickBackupFile(T.pickTitle);
      } catch (error) {
        logger.error(T.pickFailedLog, error);
        showToast(T.pickFailed, 'error', 8000);
        return;
      }
      if (!picked) return;
      const opened = await openBackupFile(picked);
      if (!opened.ok) {
        showToast(opened.message, 'error', 8000);
        return;
      }
      await check(opened, picked.size);
    });

  const check = async (opened: Extract<BackupFileOpen, { ok: true }>, fileSize: number) => {
    const { backup: doc, ctx } = opened;
    // A file chosen before this one is let go: the page holds one at a time.
    release(loaded?.doc);
    setLoaded(null);
    if (ctx && ctx.warnings.length > 0) showToast(ctx.warnings[0], 'warning', 7000);
    const verification = await verifyBackupIntegrity(doc);
    if (verification.ok && verification.warning) showToast(verification.warning, 'warning', 7000);
    if (!verification.ok) {
      showToast(verification.warning || T.integrityFailed, 'error', 8000);
      if (!window.confirm(T.integrityQuestion)) {
        release(doc);
        return;
      }
    }
    const validation = validateBackup(doc);
    if (!validation.valid) {
      showToast(validation.error, 'error');
      release(doc);
      return;
    }
    const principal = getCurrentSession()?.isSuperAdmin === true;
    if (doc.clientId !== clientId) {
      if (!principal) {
        showToast(T.otherClient, 'error', 8000);
        release(doc);
        return;
      }
      showToast(T.otherClientPrincipal(doc.clientId, clientId), 'warning', 8000);
    }
    if (doc.storeId && storeId && doc.storeId.toLowerCase() !== storeId.toLowerCase() && !principal) {
      showToast(T.otherStore, 'error', 8000);
      release(doc);
      return;
    }
    setLoaded({ doc, integrity: verification, fileSize, zipCtx: ctx });
    setConfirmOpen(true);
  };

  const confirm = () => runRestore(() => restore());

  const restore = async () => {
    if (!loaded) return;
    showToast(T.rescueNotice, 'info', 7000);
    // A ZIP's attachments go in once the records are committed, before the
    // pages reload them.
    const zip: { attached?: ZipAttachmentRestoreResult; failed?: boolean } = {};
    const ctx = loaded.zipCtx;
    const afterRecords = ctx
      ? async () => {
          try {
            zip.attached = await restoreZipAttachments(ctx);
          } catch {
            zip.failed = true;
          }
        }
      : undefined;
    const result = await restoreBackup(loaded.doc, true, { allowIntegrityMismatch: loaded.integrity?.ok === false, afterRecords });
    const warnings: string[] = result.success ? [...result.warnings] : [];
    if (result.success && zip.attached) {
      const attached = zip.attached;
      warnings.push(...attached.warnings);
      const n = attached.totalExpected || attached.totalManifest;
      if (n > 0) {
        const clean = attached.restored === n && attached.warnings.length === 0;
        showToast(T.zipRestored(attached.restored, n), clean ? 'success' : 'warning', 7000);
      }
    }
    if (result.success && zip.failed) {
      warnings.push(T.zipFailedWarning);
      showToast(T.zipFailedToast, 'warning', 7000);
    }
    if (!result.success) {
      showToast(T.restoreFailed(result.error), 'error');
      return;
    }
    if (warnings.length > 0) showToast(T.restoredWithWarnings(warnings[0]), 'warning', 8500);
    else showToast(T.restored, 'success', 8000);
    cancel();
    setTimeout(() => window.location.reload(), 2000);
  };

  return { loaded, confirmOpen, start, confirm, cancel };
}
