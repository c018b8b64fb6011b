// Diagnostics: the logger every module uses, its redacted ring log (memory,
// local storage `ks_diag_logs_v1`, `kv` `kestrova:diag-log-v2`) and the
// diagnostics switch; list-diagnostics.ts is where list pages publish what
// they show, for the health scan to compare with the stored counts.
//
// Relies on web/platform (host log) and web/events only; the data store
// connects the `kv` copy from below (see connectDiagLogKv), so the data store
// may log here without an import cycle.
//
// Easy to get wrong: redact before anything leaves the page (the host log
// too), and on WebKit an Error's `stack` has no message line — the logger adds
// "<name>: <message>" itself.
export {
  logger,
  isDesktopApp,
  isHostRuntime,
  isWebApp,
  isDiagnosticsEnabled,
  setDiagnosticsEnabled,
  applyDiagnosticsAttribute,
  readDiagnosticsSwitchWithLegacy,
  redactText,
  redactForLog,
  appendDiagLog,
  logSessionEvent,
  getDiagLogs,
  getDiagLogsAsync,
  clearDiagLogs,
  mergeDiagLogs,
  sanitizeDiagLogs,
  formatLogMessage,
  buildLogMeta,
  hydrateDiagLogsFromKv,
  scheduleDiagLogsKvWrite,
  connectDiagLogKv,
  SENSITIVE_KEY_PATTERN,
  SECRET_TEXT_PATTERN,
  DIAG_LOG_CAPACITY,
  DIAG_LOG_LOCAL_KEY,
  DIAG_LOG_KV_KEY,
  DIAGNOSTICS_SWITCH_KEY,
  DIAGNOSTICS_SWITCH_LEGACY_KEY,
} from './logger';
export type { DiagLogEntry, DiagLevel, Logger, LogMeta, DiagLogKvPort } from './logger';
export { initPerfMonitor, markPerfOnce, measurePerf, markSinceStart, getPerfSnapshot, RENDER_MARK, APP_START_MARK } from './perf';
export type { PerfSnapshot, PerfLongTask } from './perf';
export {
  installErrorCapture,
  getCapturedErrors,
  getErrorCaptureCounts,
  maskCapturedText,
  captureSessionId,
  CAPTURED_ERRORS_KEY,
  BREADCRUMBS_KEY,
  LEGACY_CAPTURED_ERRORS_KEY,
  MAX_CAPTURED_ERRORS,
  MAX_BREADCRUMBS,
  PASSWORD_HASH_PATTERN,
  ERROR_CAPTURE_TEXTS,
} from './error-capture';
export type { CapturedError, Breadcrumb } from './error-capture';
export {
  getPersistenceInfo,
  logPersistenceSnapshot,
  collectStoreDbProof,
  scanBackupsFolder,
  scanSensitiveFiles,
  connectPersistenceSources,
  PERSISTENCE_TEXTS,
  BACKUP_MAX_AGE_HOURS,
} from './persistence';
export type {
  PersistenceInfo,
  StoreDbProof,
  DbFileEntry,
  CryptoKeyInfo,
  BackupScan,
  BackupFileInfo,
  SecurityScan,
  SecurityFinding,
  PersistenceSources,
} from './persistence';
export {
  installDiagnosticListeners,
  isDiagnosticBuild,
  applyDiagnosticBuildFlag,
  notifyDiagnosticUpdated,
  redactEventDetail,
  P10U_DIAGNOSTIC_UPDATED_EVENT,
  LISTENED_EVENTS,
  LISTENER_TEXTS,
} from './listeners';
export { formatDiagnosticReport, reportFileNames, reportStamp, REPORT_TEXTS, P10U_VERSION } from './report';
export type { TechnicalDiagnosticSnapshot } from './report';
export { collectDiagnosticSnapshot, exportDiagnosticReport, copyDiagnosticReport, SNAPSHOT_TEXTS } from './snapshot';
export type { DiagnosticExportResult } from './snapshot';
export { redactExportValue, redactExportText, exportJson, copyTextWithFallback } from './export-safety';
export { connectDiagnosticSources, diagnosticSources } from './sources';
export type { DiagnosticSources } from './sources';
export {
  runSelfTest,
  getLastSelfTest,
  countCapturedErrors,
  maskIdentifier,
  summaryTone,
  buildSupportSummary,
  formatSupportSummary,
  downloadSupportPack,
  collectAppLogTails,
  supportPackFileName,
  SUPPORT_TEXTS,
  SELF_TEST_KEY,
} from './support-pack';
export type { SelfTestResult, SelfTestCheck, SupportSummary, SupportPackMeta, SummaryTone } from './support-pack';
export {
  buildHealthReport,
  formatHealthReport,
  loadBaseline,
  saveBaseline,
  clearBaseline,
  MODULE_GROUPS,
  HEALTH_TEXTS,
  BASELINE_KEY,
} from './health';
export type { HealthReport, DiagnosticIssue, QuickTest, ScannerResult, ModuleCount, UiModuleCheck, DiagnosticBaseline, Severity } from './health';
