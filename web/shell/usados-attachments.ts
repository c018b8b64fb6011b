// Backups carry the used-device attachments, but the file store that owns
// them sits beside backup, not below it: the shell joins the two at start.
import { connectAttachmentStore } from '../backup';
import { beginUsadoFilesReplacement, clearUsadoFiles, readUsadoFileBytes, usadoFilesReadFolder, writeUsadoFile } from '../shop';

export function connectUsadosAttachments(): void {
  connectAttachmentStore({
    readUsadoFile: (fileId) => readUsadoFileBytes(fileId),
    writeUsadoFile: (clientId, fileId, bytes, mimeType) => writeUsadoFile({ id: fileId, clientId, blob: bytes, mimeType }),
    clearUsadoFiles,
    beginUsadoFilesReplacement,
    usadoFilesFolder: usadoFilesReadFolder,
  });
}
