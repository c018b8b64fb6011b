// The in-app face of the protected close: it answers the close guard's
// question ("Continuar usando", "Sair sem backup", "Fazer backup e sair")
// and shows the close's progress. While one is mounted the guard asks here
// instead of the native question (the window counter says so).
import { useEffect, useRef, useState } from 'react';
import {
  CLOSE_EVENTS,
  DIALOG_COUNTER,
  getActiveStoreId,
  type CloseBackupProgress,
  type CloseBackupRequest,
  type CloseChoice,
  type CloseStage,
} from '../data';
import { getAutoBackupRuntimeState, getBackupAlertState, type AutoBackupRuntimeState, type BackupAlertState } from '../backup';
import { Modal } from '../ui/Modal';

const CLOSE_DIALOG_TEXTS = {
  title: 'Fechar Kestrova PDV',
  initial: 'Escolha como deseja fechar o sistema.',
  request: 'Antes de sair, escolha se deseja salvar um backup de proteção.',
  progressDefault: 'Processando fechamento seguro.',
  skipping: 'Fechando sem gerar novo backup...',
  backingUp: 'Carregando backup seguro antes de fechar...',
  heading: 'Deseja fazer backup antes de sair?',
  badgeError: 'Atenção',
  badgeBusy: 'Salvando',
  badgeIdle: 'Fechamento seguro',
  headClosing: 'FINALIZANDO FECHAMENTO LOCAL',
  headSaving: 'SALVANDO BACKUP LOCAL',
  lastBackup: 'Último backup',
  noBackup: 'Nenhum backup manual registrado',
  pending: 'Pendências de escrita',
  backup: 'Backup',
  recommended: 'Recomendado agora',
  upToDate: 'Em dia',
  store: 'STORE_ID',
  note: 'Fazer backup e sair salva uma cópia de proteção antes de fechar. Sair sem backup apenas finaliza as gravações locais já pendentes.',
  keepUsing: 'Continuar usando',
  skip: 'Sair sem backup',
  backupAndQuit: 'Fazer backup e sair',
  saving: 'Salvando...',
} as const;

const TERMINAL_COMMANDS = [
  'persistence-gate --flush-pending-writes',
  'sqlite-local-store --checkpoint TRUNCATE',
  'backup-engine --compactar-dados-local',
  'desktop-shell --liberar-fechamento',
] as const;
const PROMPT = 'PS C:\\Kestrova> ';
const TICK_MS = 80;
const LINE_MS = 550;
const EXPECTED_MS = 3000;

const BUSY: ReadonlySet<CloseStage> = new Set(['saving', 'checkpoint', 'closing']);

type Counter = Record<string, unknown>;

function formatDateTime(ms: number): string | null {
  if (!ms || !Number.isFinite(ms)) return null;
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleString('pt-BR');
}

/** The progress shown: time-driven up to 96, never ahead of the report by more than 12 points. */
export function shownProgress(elapsedMs: number, reported: number, stage: CloseStage): number {
  if (stage === 'closing' && reported >= 100) return 100;
  const timeShare = Math.min(96, Math.round((96 * elapsedMs) / EXPECTED_MS));
  const capped = Math.min(reported, timeShare + 12);
  return Math.min(96, Math.max(timeShare, capped));
}

export function CloseBackupDialog() {
  const [open, setOpen] = useState(false);
  const resolver = useRef<((choice: CloseChoice) => void) | null>(null);
  const [pendingCount, setPendingCount] = useState(0);
  const [labels, setLabels] = useState<string[]>([]);
  const [stage, setStage] = useState<CloseStage>('idle');
  const [message, setMessage] = useState<string>(CLOSE_DIALOG_TEXTS.initial);
  const [reported, setReported] = useState(0);
  const [shown, setShown] = useState(0);
  const [activeLine, setActiveLine] = useState(0);
  const [error, setError] = useState('');
  const [runtime, setRuntime] = useState<AutoBackupRuntimeState>(() => getAutoBackupRuntimeState());
  const [alert, setAlert] = useState<BackupAlertState>(() => getBackupAlertState());
  const [hasReported, setHasReported] = useState(false);
  const startedAt = useRef(0);
  const busy = BUSY.has(stage);

  useEffect(() => {
    const holder = globalThis as unknown as Counter;
    holder[DIALOG_COUNTER] = (Number(holder[DIALOG_COUNTER]) || 0) + 1;
    const onRequest = (event: Event) => {
      const detail = (event as CustomEvent<CloseBackupRequest>).detail;
      setRuntime(getAutoBackupRuntimeState());
      setAlert(getBackupAlertState());
      setPendingCount(detail?.pendingWrites ?? 0);
      resolver.current = detail?.resolve ?? null;
      setLabels([]);
      setStage('waiting');
      setMessage(CLOSE_DIALOG_TEXTS.request);
      setReported(0);
      setShown(0);
      setHasReported(false);
      startedAt.current = 0;
      setError('');
      setOpen(true);
    };
    const onProgress = (event: Event) => {
      const detail = (event as CustomEvent<Partial<CloseBackupProgress>>).detail ?? {};
      const next = (detail.stage as CloseStage) || 'idle';
      setStage(next);
      setMessage(detail.message || CLOSE_DIALOG_TEXTS.progressDefault);
      setReported(Math.min(100, Math.max(0, Number(detail.progress) || 0)));
      setHasReported(true);
      setError(detail.error ?? '');
      if (typeof detail.pendingWrites === 'number') setPendingCount(detail.pendingWrites);
      if (Array.isArray(detail.pendingWriteLabels)) setLabels(detail.pendingWriteLabels.slice(0, 4));
      if (next !== 'idle') setOpen(true);
    };
    window.addEventListener(CLOSE_EVENTS.request, onRequest);
    window.addEventListener(CLOSE_EVENTS.progress, onProgress);
    return () => {
      window.removeEventListener(CLOSE_EVENTS.request, onRequest);
      window.removeEventListener(CLOSE_EVENTS.progress, onProgress);
      holder[DIALOG_COUNTER] = Math.max(0, (Number(holder[DIALOG_COUNTER]) || 0) - 1);
    };
  }, []);

  useEffect(() => {
    if (!busy) {
      startedAt.current = 0;
      if (stage === 'error') setShown((value) => Math.max(value, reported));
      else if (stage === 'waiting' || stage === 'idle') setShown(0);
      return;
    }
    if (!startedAt.current) {
      startedAt.current = Date.now();
      setShown(0);
    }
    const tick = () => {
      const elapsed = Date.now() - startedAt.current;
      setShown(shownProgress(elapsed, reported, stage));
      setActiveLine(Math.floor(elapsed / LINE_MS) % TERMINAL_COMMANDS.length);
    };
    tick();
    const id = setInterval(tick, TICK_MS);
    return () => clearInterval(id);
  }, [busy, stage, reported]);

  const choose = (choice: CloseChoice) => {
    const resolve = resolver.current;
    resolver.current = null;
    resolve?.(choice);
    if (choice === 'cancel') {
      setOpen(false);
      setStage('idle');
      return;
    }
    if (choice === 'skip') {
      setStage('closing');
      setMessage(CLOSE_DIALOG_TEXTS.skipping);
      setReported(20);
    } else {
      setStage('saving');
      setMessage(CLOSE_DIALOG_TEXTS.backingUp);
      setReported(8);
    }
    setHasReported(true);
  };

  const storeId = getActiveStoreId();
  const lastBackup = formatDateTime(runtime.lastBackupMs);
  const badgeModifier = stage === 'error' ? 'error' : busy ? 'busy' : 'idle';
  const badgeText = stage === 'error' ? CLOSE_DIALOG_TEXTS.badgeError : busy ? CLOSE_DIALOG_TEXTS.badgeBusy : CLOSE_DIALOG_TEXTS.badgeIdle;

  return (
    <Modal
      isOpen={open}
      onClose={() => {
        if (!busy) choose('cancel');
      }}
      title={CLOSE_DIALOG_TEXTS.title}
      size="md"
      disableBackdropClose={busy}
      autoDetectFormDirty={false}
    >
      <div className="close-backup-dialog" data-stage={stage}>
        <span className={`close-backup-dialog__badge close-backup-dialog__badge--${badgeModifier}`}>{badgeText}</span>
        <div className="close-backup-dialog__hero">
          <span className="close-backup-dialog__icon" aria-hidden="true">
            {stage === 'error' ? '!' : '↥'}
          </span>
          <div>
            <h3>{CLOSE_DIALOG_TEXTS.heading}</h3>
            <p>{message}</p>
          </div>
        </div>
        {(busy || hasReported) && (
          <div className="close-backup-dialog__boot">
            <div className="close-backup-dialog__boot-head">
              <span>{stage === 'closing' ? CLOSE_DIALOG_TEXTS.headClosing : CLOSE_DIALOG_TEXTS.headSaving}</span>
              <span>{shown}%</span>
            </div>
            <div className="close-backup-dialog__progress" role="progressbar" aria-valuenow={shown} aria-valuemin={0} aria-valuemax={100}>
              <span style={{ width: `${shown}%` }} />
            </div>
            <div className="close-backup-dialog__terminal">
              {TERMINAL_COMMANDS.map((command, i) => (
                <div key={command} className={i === activeLine ? 'is-active' : undefined}>
                  {`${PROMPT}${command} -- ${i === activeLine ? 'executando' : 'ok'}`}
                </div>
              ))}
            </div>
          </div>
        )}
        {error && <p className="close-backup-dialog__error">{error}</p>}
        <dl className="close-backup-dialog__details">
          <div>
            <dt>{CLOSE_DIALOG_TEXTS.lastBackup}</dt>
            <dd>{lastBackup ?? CLOSE_DIALOG_TEXTS.noBackup}</dd>
          </div>
          <div>
            <dt>{CLOSE_DIALOG_TEXTS.pending}</dt>
            <dd title={labels.join(' | ') || undefined}>{labels.length > 0 ? `${pendingCount} · ${labels[0]}` : pendingCount}</dd>
          </div>
          <div>
            <dt>{CLOSE_DIALOG_TEXTS.backup}</dt>
            <dd>{alert.showAlert ? CLOSE_DIALOG_TEXTS.recommended : CLOSE_DIALOG_TEXTS.upToDate}</dd>
          </div>
          <div>
            <dt>{CLOSE_DIALOG_TEXTS.store}</dt>
            <dd title={storeId ?? undefined}>{storeId ? `${storeId.slice(0, 8)}...` : '—'}</dd>
          </div>
        </dl>
        <p className="close-backup-dialog__note">{CLOSE_DIALOG_TEXTS.note}</p>
        <div className="close-backup-dialog__actions">
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => choose('cancel')}>
            {CLOSE_DIALOG_TEXTS.keepUsing}
          </button>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => choose('skip')}>
            {CLOSE_DIALOG_TEXTS.skip}
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={() => choose('backup')}>
            {busy ? CLOSE_DIALOG_TEXTS.saving : CLOSE_DIALOG_TEXTS.backupAndQuit}
          </button>
        </div>
      </div>
    </Modal>
  );
}
