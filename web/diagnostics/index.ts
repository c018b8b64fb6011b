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
  isDiagnosticsEnabled,
  setDiagnosticsEnabled,
  applyDiagnosticsAttribute,
  readDiagnosticsSwitchWithLegacy,
  redactForLog,
  appendDiagLog,
  logSessionEvent,
  getDiagLogs,
  getDiagLogsAsync,
  clearDiagLogs,
  connectDiagLogKv,
  SENSITIVE_KEY_PATTERN,
  SECRET_TEXT_PATTERN,
} from './logger';
export type { DiagLogEntry, DiagLogKvPort } from './logger';
export { initPerfMonitor, markPerfOnce, measurePerf, markSinceStart, getPerfSnapshot, RENDER_MARK, APP_START_MARK } from './perf';
export {
  installErrorCapture,
  getCapturedErrors,
  getErrorCaptureCounts,
  maskCapturedText,
  CAPTURED_ERRORS_KEY,
  BREADCRUMBS_KEY,
  LEGACY_CAPTURED_ERRORS_KEY,
} from './error-capture';
export type { CapturedError, Breadcrumb } from './error-capture';
export { getPersistenceInfo, logPersistenceSnapshot, scanBackupsFolder, scanSensitiveFiles, connectPersistenceSources } from './persistence';
export type { PersistenceInfo, PersistenceSources } from './persistence';
export {
  installDiagnosticListeners,
  isDiagnosticBuild,
  applyDiagnosticBuildFlag,
  redactEventDetail,
  P10U_DIAGNOSTIC_UPDATED_EVENT,
  LISTENED_EVENTS,
} from './listeners';
export { formatDiagnosticReport, reportFileNames, P10U_VERSION } from './report';
export type { TechnicalDiagnosticSnapshot } from './report';
export { collectDiagnosticSnapshot, exportDiagnosticReport } from './snapshot';
export { redactExportValue, redactExportText, exportJson, copyTextWithFallback } from './export-safety';
export { connectDiagnosticSources, diagnosticSources } from './sources';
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
} from './support-pack';
export type { SelfTestResult, SupportSummary, SummaryTone } from './support-pack';
export { buildHealthReport, formatHealthReport, loadBaseline, saveBaseline, clearBaseline } from './health';
export type { HealthReport, Severity } from './health';
