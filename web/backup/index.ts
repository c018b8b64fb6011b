// Backup and restore: the backup document (canonical text, SHA-256
// integrity, validation, gzip loading, file names), its creation and saving,
// the restore behind a rescue copy (the host copies the store and the
// key-value file whole, and seals and writes the records in one
// transaction), the daily and close-time backup and the backup ZIP.
//
// Where it sits: above the business domains and finance, beside printing.
// It reads collections through web/data, never a domain's internals, and
// after a restore runs finance's ledger reconciliation; no domain imports
// it (the save dialog and downloads it offers are web/platform's).
//
// The host writes, reads and restores every backup file: the page describes
// a document, asks for a file to be picked in the host's chooser, and
// previews and restores what the host holds; it never holds a file's bytes.
//
// Relies on web/data (repositories, kv, tenant, files) and web/diagnostics.
// The store never imports this folder: the boot hands the close-time backup
// to the close guard.
//
// Easy to get wrong:
// - a picked file is never trusted: the host inflates every stream with its
//   output counted and stops at its cap; a refusal carries its reason;
// - the hash covers `JSON.stringify` of the document without `integrity`, in
//   member order: never rebuild or sort a loaded document before verifying;
// - backups hold device passcodes in the clear: files are written 0600 under
//   a temporary name, then renamed, never over an existing file.
export * from './types';
export {
  BACKUP_FORMAT_VERSION,
  BACKUP_COLLECTIONS,
  BACKUP_KV_KEYS,
  FORMAT_TEXTS,
  isBackupGlobalKey,
  canonicalBackupText,
  weakHash,
  computeBackupIntegrity,
  validateBackup,
  verifyBackupIntegrity,
  isGzipSupported,
  backupFileName,
  rescueFileName,
  rescueCopyNames,
} from './format';
export { BACKUP_FILE_LIMITS, BOUNDED_TEXTS, BackupFileRefusal, documentCap } from './bounded';
export { validatePickedPath, saveBlobWithDialog, trySaveBlobWithDialog, writeNewFile, downloadBlob, FILE_SAVE_TEXTS } from './file-save';
export type { BlobSaveOptions } from './file-save';
export {
  supportsBackupFolder,
  chooseBackupFolder,
  getBackupFolder,
  forgetBackupFolder,
  writeFileToBackupFolder,
  rotateBackups,
} from './backup-folder';
export type { FolderHandle, FolderFileHandle } from './backup-folder';
export { saveBackup, askAnotherFolderOnClose, CREATE_TEXTS, CLOSE_FOLDER_TEXTS, EXPORT_TEXTS, exportFailureText, BACKUPS_FOLDER } from './create';
export type { BackupSaveResult } from './create';
export { resolveRestoreStoreId, RESTORE_RECORDS_TEXTS } from './restore-records';
export { writeActiveDbManifest } from './create';
export { writeHeldTransaction, applyRestoredCaches } from './restore-records';
export type { RestoredCollections } from './restore-records';
export { restoreBackup } from './restore';
export {
  getAutoBackupSchedule,
  setAutoBackupSchedule,
  getAutoBackupRuntimeState,
  onAutoBackupRuntimeChange,
  getBackupAlertState,
  onBackupAlertChange,
  runAutoBackup,
  runBackupBeforeClose,
  recordManualBackup,
  initAutoBackup,
  DEFAULT_BACKUP_TIME,
} from './auto';
export type { AutoBackupSchedule, AutoBackupRuntimeState, BackupAlertState } from './auto';
export { connectAttachmentStore, isAttachmentStoreConnected, localAttachmentRows } from './attachments';
export type { AttachmentReplacement } from './attachments';
export { exportBackupZip, restoreZipAttachments, DEFAULT_ZIP_LIMITS, ZIP_TEXTS } from './zip';
export type { BackupZipContext, ZipAttachmentRestoreResult, ZipLimits } from './zip';
export { openBackupFile } from './open-file';
export { backupLength, heldBackup } from './held';
export type { HeldBackup } from './held';
export { forgetOpenedBackup, pickBackupFile } from './host-backup';
export type { PickedBackupFile } from './host-backup';
export { writeBackupOnHost } from './create';
export type { HostBackupFile } from './create';
export type { BackupFileOpen } from './open-file';
