// Asks for the store's deletion code before a destructive action: three
// attempts, then the prompt closes by itself without running the action.
// The check is asynchronous (a hash derivation), so the prompt takes one
// submission at a time and runs the action only after the check said yes.

import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { Modal } from './Modal';
import { hasDeletionCode, verifyDeletionCode } from '../access/deletionCode';

export const PASSWORD_PROMPT_TEXTS = {
  title: '🔐 Confirmação Necessária',
  message: 'Esta ação não pode ser desfeita. Digite a senha para confirmar a exclusão:',
  label: 'Senha:',
  placeholder: 'Digite a senha',
  cancel: '❌ Cancelar',
  confirm: '🗑️ Confirmar Exclusão',
  hint: '💡 Dica: A senha de exclusão é fornecida pelo administrador.',
  wrong: (n: number) => `❌ Senha incorreta! (${n}/${MAX_ATTEMPTS} tentativas)`,
  noCode: '⚠️ Nenhuma senha de exclusão foi definida para esta loja. Um administrador deve cadastrá-la em Configurações antes de qualquer exclusão.',
} as const;

const MAX_ATTEMPTS = 3;
const CLOSE_AFTER_LAST_FAILURE_MS = 2000;

interface PasswordPromptProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title?: string;
  message?: string;
}

export function PasswordPrompt({
  isOpen,
  onClose,
  onConfirm,
  title = PASSWORD_PROMPT_TEXTS.title,
  message = PASSWORD_PROMPT_TEXTS.message,
}: PasswordPromptProps) {
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const [attempts, setAttempts] = useState(0);
  const [checking, setChecking] = useState(false);
  const [hasCode, setHasCode] = useState<boolean | null>(null);
  const busy = useRef(false);
  // Bumped at every opening and closing, so a check that finishes after the
  // prompt was closed (or reopened) cannot act on the new state.
  const generation = useRef(0);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const reset = useCallback(() => {
    setCode('');
    setError('');
    setAttempts(0);
    setChecking(false);
    busy.current = false;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    const current = ++generation.current;
    reset();
    setHasCode(null);
    hasDeletionCode()
      .then((has) => {
        if (generation.current === current) setHasCode(has);
      })
      .catch(() => {
        if (generation.current === current) setHasCode(false);
      });
    return () => {
      // a counter, not an element: bumping the newest value is the point
      // eslint-disable-next-line react-hooks/exhaustive-deps
      generation.current++;
      if (closeTimer.current) clearTimeout(closeTimer.current);
    };
  }, [isOpen, reset]);

  const cancel = () => {
    generation.current++;
    reset();
    onClose();
  };

  const locked = attempts >= MAX_ATTEMPTS;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy.current || locked || hasCode !== true || code === '') return;
    busy.current = true;
    setChecking(true);
    const current = generation.current;
    let ok = false;
    try {
      ok = (await verifyDeletionCode(code)) === true;
    } catch {
      ok = false;
    }
    if (generation.current !== current) return;
    busy.current = false;
    setChecking(false);
    if (ok) {
      reset();
      onConfirm();
      onClose();
      return;
    }
    const n = attempts + 1;
    setAttempts(n);
    setError(PASSWORD_PROMPT_TEXTS.wrong(n));
    setCode('');
    if (n >= MAX_ATTEMPTS) {
      closeTimer.current = setTimeout(() => {
        closeTimer.current = null;
        if (generation.current !== current) return;
        generation.current++;
        setError('');
        setAttempts(0);
        onClose();
      }, CLOSE_AFTER_LAST_FAILURE_MS);
    }
  };

  return (
    <Modal isOpen={isOpen} onClose={cancel} title={title} size="sm">
      <p className="password-prompt-message">{message}</p>
      {hasCode === false ? (
        <p className="password-prompt-no-code" role="alert">
          {PASSWORD_PROMPT_TEXTS.noCode}
        </p>
      ) : null}
      <form onSubmit={submit} className="password-prompt-form">
        {hasCode !== false && (
          <div className="form-field">
            <label className="field-label" htmlFor="password-prompt-code">
              {PASSWORD_PROMPT_TEXTS.label}
            </label>
            <input
              id="password-prompt-code"
              type="password"
              autoComplete="off"
              inputMode="numeric"
              data-modal-autofocus="true"
              placeholder={PASSWORD_PROMPT_TEXTS.placeholder}
              maxLength={4}
              value={code}
              disabled={locked}
              className={error ? 'input-error' : undefined}
              onChange={(e) => setCode(e.target.value.slice(0, 4))}
            />
            {error && <div className="form-error">{error}</div>}
          </div>
        )}
        <div className="modal-actions">
          <button type="button" className="btn btn-secondary" onClick={cancel}>
            {PASSWORD_PROMPT_TEXTS.cancel}
          </button>
          <button type="submit" className="btn btn-danger" disabled={code === '' || locked || checking || hasCode !== true}>
            {PASSWORD_PROMPT_TEXTS.confirm}
          </button>
        </div>
        <p className="password-prompt-hint">{PASSWORD_PROMPT_TEXTS.hint}</p>
      </form>
    </Modal>
  );
}

/** One prompt per page: remembers the action until the code was confirmed. */
export function usePasswordPrompt() {
  const [isOpen, setIsOpen] = useState(false);
  const action = useRef<(() => void) | null>(null);

  const requestPassword = useCallback((next: () => void) => {
    action.current = next;
    setIsOpen(true);
  }, []);

  const handleConfirm = useCallback(() => {
    const run = action.current;
    action.current = null;
    setIsOpen(false);
    run?.();
  }, []);

  const handleClose = useCallback(() => {
    action.current = null;
    setIsOpen(false);
  }, []);

  return { isOpen, requestPassword, handleConfirm, handleClose };
}
