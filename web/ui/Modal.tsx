// The one dialog of the application: a box over a dimmed overlay, rendered
// into the document body. It protects unsaved input (a snapshot of the form
// fields taken when it opens), moves the focus inside and offers Ctrl+F /
// Ctrl+Enter. Only the dialog opened last answers the keys: an Escape meant
// for a notice must not reach the form beneath it, and a blocking notice
// that cannot be dismissed must not let one through either.

import { useCallback, useEffect, useRef, type FormEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const DEFAULT_CLOSE_CONFIRM = 'Você tem alterações não salvas. Deseja sair mesmo assim?';
const FORM_SUBMITTED_CLASS = 'form-was-submitted';

export type ModalSize = 'sm' | 'md' | 'lg';

interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: ModalSize;
  isDirty?: boolean;
  closeConfirmMessage?: string;
  disableBackdropClose?: boolean;
  autoDetectFormDirty?: boolean;
  autoFocusFirstField?: boolean;
  enableFormShortcuts?: boolean;
}

// The open dialogs, oldest first; the keys belong to the last one.
const openDialogs: object[] = [];

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

function nextFrame(fn: () => void): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
}

/** Rendered: nothing between the element and the box hides it. */
function isRendered(el: Element, box: Element): boolean {
  for (let node: Element | null = el; node && node !== box.parentElement; node = node.parentElement) {
    if ((node as HTMLElement).hidden) return false;
    const style = globalThis.getComputedStyle?.(node);
    if (style && (style.display === 'none' || (node === el && style.visibility === 'hidden'))) return false;
  }
  return true;
}

function fieldKey(el: Field): string {
  return (
    el.getAttribute('name') ||
    el.id ||
    el.getAttribute('aria-label') ||
    el.getAttribute('placeholder') ||
    (el instanceof HTMLInputElement ? el.type : el.tagName.toLowerCase())
  );
}

function fieldValue(el: Field): unknown {
  if (el instanceof HTMLInputElement) {
    if (el.type === 'password') return '***';
    if (el.type === 'checkbox' || el.type === 'radio') return el.checked;
    if (el.type === 'file') return el.files?.length ?? 0;
  }
  return el.value;
}

function takeFormSnapshot(box: Element): string {
  const fields = Array.from(box.querySelectorAll<Field>('input, select, textarea'));
  return JSON.stringify(fields.map((el) => [fieldKey(el), fieldValue(el)]));
}

const FOCUS_GROUPS: Array<{ selector: string; acceptHidden?: boolean; accept?: (el: Element) => boolean }> = [
  { selector: '[data-modal-autofocus="true"]', acceptHidden: true },
  { selector: '[data-modal-search="true"]' },
  {
    selector: 'input',
    accept: (el) => {
      const i = el as HTMLInputElement;
      return i.type !== 'hidden' && !i.disabled && !i.readOnly;
    },
  },
  { selector: 'select', accept: (el) => !(el as HTMLSelectElement).disabled },
  {
    selector: 'textarea',
    accept: (el) => {
      const t = el as HTMLTextAreaElement;
      return !t.disabled && !t.readOnly;
    },
  },
  { selector: 'button', accept: (el) => !(el as HTMLButtonElement).disabled },
];

function firstFocusable(box: Element): HTMLElement | null {
  for (const group of FOCUS_GROUPS) {
    for (const el of Array.from(box.querySelectorAll(group.selector))) {
      if (group.accept && !group.accept(el)) continue;
      if (group.acceptHidden || isRendered(el, box)) return el as HTMLElement;
    }
  }
  return null;
}

const SEARCH_SELECTOR = '[data-modal-search="true"], input[type="search"], input[placeholder*="Buscar"], input[placeholder*="buscar"]';

export function Modal({
  isOpen,
  onClose,
  title,
  children,
  footer,
  size = 'md',
  isDirty = false,
  closeConfirmMessage = DEFAULT_CLOSE_CONFIRM,
  disableBackdropClose = false,
  autoDetectFormDirty = true,
  autoFocusFirstField = true,
  enableFormShortcuts = true,
}: ModalProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const snapshotRef = useRef('');
  // Handlers installed once per opening read the latest props through here.
  const latest = useRef({ onClose, isDirty, closeConfirmMessage, autoDetectFormDirty, enableFormShortcuts });
  latest.current = { onClose, isDirty, closeConfirmMessage, autoDetectFormDirty, enableFormShortcuts };

  const requestClose = useCallback(() => {
    const p = latest.current;
    const box = boxRef.current;
    const dirty = p.isDirty || (p.autoDetectFormDirty && snapshotRef.current !== '' && !!box && takeFormSnapshot(box) !== snapshotRef.current);
    if (dirty && !globalThis.confirm?.(p.closeConfirmMessage)) return;
    p.onClose();
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    const body = document.body;
    const previousOverflow = body.style.overflow;
    body.style.overflow = 'hidden';
    const cancelFrame = nextFrame(() => {
      const box = boxRef.current;
      if (!box) return;
      if (latest.current.autoDetectFormDirty) snapshotRef.current = takeFormSnapshot(box);
      if (autoFocusFirstField) firstFocusable(box)?.focus({ preventScroll: true });
    });

    const token = {};
    openDialogs.push(token);
    const onKeyDown = (e: KeyboardEvent) => {
      const box = boxRef.current;
      if (!box || openDialogs[openDialogs.length - 1] !== token) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        requestClose();
        return;
      }
      if (!latest.current.enableFormShortcuts || !(e.ctrlKey || e.metaKey)) return;
      if (e.key === 'f' || e.key === 'F') {
        const target = Array.from(box.querySelectorAll<HTMLInputElement>(SEARCH_SELECTOR)).find((el) => isRendered(el, box));
        if (!target) return;
        e.preventDefault();
        e.stopPropagation();
        target.focus();
        target.select?.();
      } else if (e.key === 'Enter') {
        const form = box.querySelector('form');
        if (!form) return;
        e.preventDefault();
        form.classList.add(FORM_SUBMITTED_CLASS);
        if (!form.checkValidity()) {
          form.reportValidity();
          return;
        }
        if (typeof form.requestSubmit === 'function') form.requestSubmit();
        else form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      cancelFrame();
      openDialogs.splice(openDialogs.indexOf(token), 1);
      document.removeEventListener('keydown', onKeyDown);
      body.style.overflow = previousOverflow;
      snapshotRef.current = '';
    };
  }, [isOpen, autoFocusFirstField, requestClose]);

  if (!isOpen || typeof document === 'undefined') return null;

  const markSubmitted = (e: FormEvent) => {
    if (e.target instanceof HTMLFormElement) e.target.classList.add(FORM_SUBMITTED_CLASS);
  };

  return createPortal(
    <div
      className="modal-overlay"
      role="dialog"
      aria-modal="true"
      onClick={() => {
        if (!disableBackdropClose) requestClose();
      }}
    >
      <div ref={boxRef} className={`modal-content modal-${size}`} onClick={(e) => e.stopPropagation()} onSubmitCapture={markSubmitted}>
        <div className="modal-header">
          <h2 className="modal-title">{title}</h2>
          <button type="button" className="modal-close" aria-label="Fechar" onClick={requestClose}>
            ×
          </button>
        </div>
        <div className="modal-body">{children}</div>
        {footer !== undefined && footer !== null && <div className="modal-footer">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
