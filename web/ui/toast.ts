// Short user messages. The one mounted ToastHost receives them; before the
// boot mounts it (or after it unmounts) a toast only reaches the console and
// is not queued, so services may call showToast at any time.

export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  duration?: number;
}

export const DEFAULT_TOAST_DURATION_MS = 3000;

type ToastReceiver = (message: string, type: ToastType, duration?: number) => void;

let receiver: ToastReceiver | null = null;

// Used by ToastHost only. Answers the function that detaches it again, which
// leaves a newer receiver in place.
export function attachToastReceiver(next: ToastReceiver): () => void {
  receiver = next;
  return () => {
    if (receiver === next) receiver = null;
  };
}

export function showToast(message: string, type: ToastType = 'info', duration?: number): void {
  if (receiver) {
    receiver(message, type, duration);
    return;
  }
  console.log(`[Toast ${type}]:`, message);
}

let toastCount = 0;

// "toast-<n>-<ms>": n counts the toasts of this page load from 1.
export function nextToastId(now: number = Date.now()): string {
  toastCount += 1;
  return `toast-${toastCount}-${now}`;
}
