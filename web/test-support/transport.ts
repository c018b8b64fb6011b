// Puts a transport where the program's web-process extension puts its own:
// the page's `__kestrovaIpc`. Calls in tests then take the program's path
// (one JSON text posted, WebKit's rejection unwrapped) up to the double.
import type { Transport } from '../platform/invoke';

type IpcSlot = { __kestrovaIpc?: { postMessage(message: string): Promise<unknown> } };

export function setTransport(next: Transport | null): void {
  const slot = globalThis as IpcSlot;
  if (!next) {
    delete slot.__kestrovaIpc;
    return;
  }
  slot.__kestrovaIpc = {
    postMessage: (message) => {
      const { cmd, args, session } = JSON.parse(message) as { cmd: string; args: Record<string, unknown>; session?: string };
      return next(cmd, args, session);
    },
  };
}
