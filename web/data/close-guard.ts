// The protected close: every close request of the window comes here while
// the guard listens (the host then keeps the window open and the page ends
// the run with `destroyWindow`). It refuses while a mandatory update is
// pending, asks whether to back up first (the in-app dialog when one is
// mounted, else the native question), drains the pending writes, truncates
// the write-ahead log, runs the close-time backup when asked and only then
// closes, at least 3 s after the choice so the progress can be read.
//
// The store never imports the backup folder: the boot hands the close-time
// backup in.
import { appWindow, dialog, errorText } from '../platform';
import { logger } from '../diagnostics/logger';
import { emitEvent } from '../events';
import {
  displayLabel,
  flushPendingWrites,
  forceSqliteCheckpoint,
  getPendingWriteDiagnostics,
  reportPersistenceError,
  setCloseGuardState,
} from './pending';
import { storage } from '../platform/storage';

export type CloseChoice = 'backup' | 'skip' | 'cancel';
export type CloseStage = 'waiting' | 'saving' | 'checkpoint' | 'closing' | 'error' | 'idle';

export interface CloseBackupProgress {
  stage: CloseStage;
  message: string;
  progress: number;
  error?: string;
  pendingWrites: number;
  pendingWriteLabels: string[];
  diagnostics: ReturnType<typeof getPendingWriteDiagnostics>;
}

export interface CloseBackupRequest {
  pendingWrites: number;
  resolve: (choice: CloseChoice) => void;
}

interface CloseGuardDeps {
  /** The close-time backup: true when written; never throws for a failed backup. */
  runBackupBeforeClose: () => Promise<boolean>;
}

export const CLOSE_EVENTS = {
  progress: 'kestrova:close-backup-progress',
  request: 'kestrova:close-backup-request',
} as const;

const UPDATE_PENDING_KEY = 'kestrova:desktop-update-pending';
export const DIALOG_COUNTER = '__kestrovaCloseBackupDialogListeners';

const CLOSE_TEXTS = {
  updatePending: 'Existe uma atualização obrigatória pendente. Instale a nova versão antes de fechar o Kestrova PDV.',
  updateTitle: 'Atualização obrigatória',
  cancelled: 'Fechamento cancelado.',
  preparingBackup: 'Preparando backup seguro antes de sair.',
  preparingSkip: 'Preparando fechamento sem backup.',
  released: (labels: string) =>
    labels ? `Pendência travada liberada por timeout seguro: ${labels}.` : 'Pendência travada liberada por timeout seguro.',
  releasedError: (labels: string) => `Liberado: ${labels}`,
  checkpoint: 'Conferindo gravações locais no SQLite.',
  savingBackup: 'Salvando backup de proteção antes de fechar.',
  backupNotDone: 'Backup não foi concluído.',
  backupCancelled: 'Backup cancelado ou não concluído.',
  backupThrewLog: '[PersistenceGate] Falha no backup durante fechamento protegido:',
  backupThrew: 'Falha no backup antes de fechar.',
  finishing: 'Finalizando proteção local e liberando fechamento.',
  closing: 'Fechando Kestrova PDV com segurança.',
  failed: 'Não foi possível concluir o fechamento protegido.',
  waiting: 'Aguardando escolha de fechamento.',
  question: 'Deseja fazer backup antes de sair?\n\nOK = Fazer backup e sair\nCancelar = Sair sem backup',
  questionTitle: 'Fechar Kestrova PDV',
  backupLabel: 'Fazer backup e sair',
  skipLabel: 'Sair sem backup',
  failureTitle: 'Backup não concluído',
  failureMessage: (text: string) => `Não foi possível concluir o backup.\n\n${text}\n\nO aplicativo será fechado sem backup.`,
  failureDefault: 'Falha ao executar backup.',
} as const;

const FLUSH_TIMEOUT_MS = 15000;
const STALE_MS = 8000;
const RELEASED_PAUSE_MS = 350;
const MIN_CLOSE_MS = 3000;
const CHOICE_TIMEOUT_MS = 900_000;

type Mirror = Record<string, unknown>;
const mirror = globalThis as unknown as Mirror;

let installed = false;
let drainInProgress = false;
let choiceAwaited = false;
let allowImmediate = false;
let deps: CloseGuardDeps | null = null;

function setDrain(value: boolean): void {
  drainInProgress = value;
  mirror.__kestrovaCloseDrainInProgress = value;
  setCloseGuardState({ closeDrainInProgress: value });
}

function setAllowImmediate(value: boolean): void {
  allowImmediate = value;
  mirror.__kestrovaAllowImmediateClose = value;
  setCloseGuardState({ allowImmediateClose: value });
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function emitCloseProgress(stage: CloseStage, message: string, progress = 0, error?: string): void {
  const diagnostics = getPendingWriteDiagnostics();
  const detail: CloseBackupProgress = {
    stage,
    message,
    progress,
    pendingWrites: diagnostics.length,
    pendingWriteLabels: diagnostics.map(displayLabel),
    diagnostics,
  };
  if (error !== undefined) detail.error = error;
  emitEvent(CLOSE_EVENTS.progress, detail);
}

// A pending mandatory update holds the window only while it can still be
// installed: the updater records a failed install (no permission, signature
// refused, download failed…) on the record, and then the shop may close.
function updatePending(): boolean {
  try {
    const raw = storage()?.getItem(UPDATE_PENDING_KEY);
    if (!raw) return false;
    const parsed = JSON.parse(raw) as { pending?: unknown; installFailed?: unknown } | null;
    return parsed?.pending === true && parsed.installFailed !== true;
  } catch {
    return false;
  }
}

async function showMessage(text: string, title: string, kind: 'warning' | 'error'): Promise<void> {
  try {
    await dialog.message(text, { title, kind });
  } catch {
    try {
      globalThis.alert?.(text);
    } catch {
      // nothing left to show it with
    }
  }
}

function dialogsMounted(): number {
  const n = Number(mirror[DIALOG_COUNTER]);
  return Number.isFinite(n) ? n : 0;
}

/** The user's choice: the in-app dialog when one is mounted, else the native question. */
async function askCloseChoice(): Promise<CloseChoice> {
  if (dialogsMounted() > 0) {
    try {
      choiceAwaited = true;
      emitCloseProgress('waiting', CLOSE_TEXTS.waiting, 0);
      return await new Promise<CloseChoice>((resolve) => {
        let done = false;
        const settle = (choice: CloseChoice) => {
          if (done) return;
          done = true;
          choiceAwaited = false;
          clearTimeout(timer);
          resolve(choice);
        };
        const timer = setTimeout(() => settle('cancel'), CHOICE_TIMEOUT_MS);
        const detail: CloseBackupRequest = { pendingWrites: getPendingWriteDiagnostics().length, resolve: settle };
        emitEvent(CLOSE_EVENTS.request, detail);
      });
    } catch {
      choiceAwaited = false;
    }
  }
  try {
    const yes = await dialog.confirm(CLOSE_TEXTS.question, {
      title: CLOSE_TEXTS.questionTitle,
      kind: 'warning',
      okLabel: CLOSE_TEXTS.backupLabel,
      cancelLabel: CLOSE_TEXTS.skipLabel,
    });
    return yes ? 'backup' : 'skip';
  } catch {
    try {
      const confirmFn = globalThis.confirm;
      if (typeof confirmFn !== 'function') return 'cancel';
      return confirmFn(CLOSE_TEXTS.question) ? 'backup' : 'skip';
    } catch {
      return 'cancel';
    }
  }
}

async function closeNow(): Promise<void> {
  await appWindow.destroyWindow();
}

/** One close request of the window. */
async function handleCloseRequest(): Promise<void> {
  if (allowImmediate) {
    await closeNow().catch((error) => reportPersistenceError('close-guard', error));
    return;
  }
  if (updatePending()) {
    await showMessage(CLOSE_TEXTS.updatePending, CLOSE_TEXTS.updateTitle, 'warning');
    return;
  }
  if (drainInProgress || choiceAwaited) return;
  setDrain(true);
  try {
    const choice = await askCloseChoice();
    if (choice === 'cancel') {
      emitCloseProgress('idle', CLOSE_TEXTS.cancelled, 0);
      return;
    }
    const chosenAt = Date.now();
    emitCloseProgress('saving', choice === 'backup' ? CLOSE_TEXTS.preparingBackup : CLOSE_TEXTS.preparingSkip, 12);
    const flushed = await flushPendingWrites(FLUSH_TIMEOUT_MS, {
      releaseStaleOnTimeout: true,
      context: 'close-guard',
      staleMs: STALE_MS,
    });
    if (flushed.timedOut) {
      const labels = flushed.released.map(displayLabel).join(', ');
      emitCloseProgress('checkpoint', CLOSE_TEXTS.released(labels), 30, labels ? CLOSE_TEXTS.releasedError(labels) : undefined);
      await sleep(RELEASED_PAUSE_MS);
    }
    emitCloseProgress('checkpoint', CLOSE_TEXTS.checkpoint, 34);
    await forceSqliteCheckpoint('app-close', 'TRUNCATE');
    if (choice === 'backup') {
      emitCloseProgress('saving', CLOSE_TEXTS.savingBackup, 58);
      try {
        const ok = deps ? await deps.runBackupBeforeClose() : false;
        if (!ok) {
          emitCloseProgress('error', CLOSE_TEXTS.backupNotDone, 58, CLOSE_TEXTS.backupCancelled);
          await showMessage(CLOSE_TEXTS.failureMessage(CLOSE_TEXTS.backupCancelled), CLOSE_TEXTS.failureTitle, 'error');
        }
      } catch (error) {
        logger.warn(CLOSE_TEXTS.backupThrewLog, error);
        emitCloseProgress('error', CLOSE_TEXTS.backupThrew, 58, errorText(error));
        await showMessage(CLOSE_TEXTS.failureMessage(errorText(error, CLOSE_TEXTS.failureDefault)), CLOSE_TEXTS.failureTitle, 'error');
      }
    }
    emitCloseProgress('closing', CLOSE_TEXTS.finishing, 92);
    const left = MIN_CLOSE_MS - (Date.now() - chosenAt);
    if (left > 0) await sleep(left);
    emitCloseProgress('closing', CLOSE_TEXTS.closing, 100);
    setAllowImmediate(true);
    await closeNow();
  } catch (error) {
    emitCloseProgress('error', CLOSE_TEXTS.failed, 0, errorText(error));
    reportPersistenceError('close-guard', error);
  } finally {
    setDrain(false);
  }
}

/** Installs the guard once per run, with the close-time backup handed in by the boot. */
export async function registerDesktopPersistenceCloseGuard(handed: CloseGuardDeps): Promise<void> {
  deps = handed;
  if (installed) return;
  installed = true;
  mirror.__kestrovaCloseGuardInstalled = true;
  setDrain(false);
  setAllowImmediate(false);
  try {
    await appWindow.onCloseRequested(() => void handleCloseRequest());
  } catch (error) {
    reportPersistenceError('close-guard:init', error);
  }
}
