// The one receiver of showToast, mounted by the boot beside the router. The
// container is not rendered at all while no toast is shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { playSound, type SoundKind } from './sounds';
import { attachToastReceiver, DEFAULT_TOAST_DURATION_MS, nextToastId, type Toast, type ToastType } from './toast';

const TOAST_CLOSE_LABEL = 'Fechar notificação';

const ICONS: Record<string, string> = { success: '✅', error: '❌', warning: '⚠️', info: 'ℹ️' };
const SOUNDS: Record<string, SoundKind> = { success: 'success', error: 'error', warning: 'warning' };

function toastIcon(type: string): string {
  return ICONS[type] ?? ICONS.info;
}

function toastSound(type: string): SoundKind {
  return SOUNDS[type] ?? 'notification';
}

export function ToastHost() {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  useEffect(() => {
    const pending = timers.current;
    const detach = attachToastReceiver((message: string, type: ToastType, duration?: number) => {
      try {
        playSound(toastSound(type));
      } catch {
        // a silent toast is still a toast
      }
      const toast: Toast = { id: nextToastId(), message, type, duration };
      setToasts((list) => [...list, toast]);
      pending.set(
        toast.id,
        setTimeout(() => dismiss(toast.id), duration ?? DEFAULT_TOAST_DURATION_MS),
      );
    });
    return () => {
      detach();
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, [dismiss]);

  if (toasts.length === 0) return null;
  return (
    <div className="toast-container" aria-live="polite" aria-atomic="true">
      {toasts.map((toast) => (
        <div key={toast.id} role="alert" className={`toast toast-${toast.type}`}>
          <span className="toast-icon" aria-hidden="true">
            {toastIcon(toast.type)}
          </span>
          <span className="toast-message">{toast.message}</span>
          <button type="button" className="toast-close" aria-label={TOAST_CLOSE_LABEL} onClick={() => dismiss(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
