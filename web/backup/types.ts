// The backup document and its parts, members in the order they are written:
// the canonical text hashes the document as it stands, so member order is
// part of the format.

export interface BackupPlatformState {
  runtime: 'desktop';
  globalLocalStorage: Record<string, string>;
  desktopKv?: Record<string, string>;
  appDataDir?: string;
  appLocalDataDir?: string;
  storeIdKv?: string | null;
}

interface BackupAttachmentFile {
  id: string;
  usadoId: string;
  kind: string;
  originalName: string;
  mimeType: string;
  sizeBytes: number;
  created_at: string;
  storeId: string;
  dataUrl: string;
}

export interface BackupCounts {
  [key: string]: number;
}

export interface BackupIntegrity {
  algorithm: 'SHA-256';
  hash: string;
  counts: BackupCounts;
  rawStorageKeys: number;
  attachments: { count: number; bytes: number };
  jsonBytes: number;
  storeId?: string;
}

export interface BackupData {
  [collection: string]: unknown;
  company: Record<string, unknown> | null;
  outbox: unknown[];
  usuario: Record<string, unknown> | null;
  rawStorage: Record<string, string>;
  usadosFiles?: BackupAttachmentFile[];
}

export interface BackupDocument {
  version: string;
  clientId: string;
  deviceId: string;
  exportedAt: string;
  platformState: BackupPlatformState;
  data: BackupData;
  storeId?: string;
  integrity: BackupIntegrity;
}

export type BackupValidation = { valid: true } | { valid: false; error: string };

export interface BackupVerification {
  ok: boolean;
  warning?: string;
}
