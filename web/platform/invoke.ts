// The only door to the host. Everything native goes through `invoke`; the
// transport behind it is `__kestrovaIpc`, which the program's web-process
// extension gives the top frame (tests put their Node double in the same
// place). Frames inside the page are refused by the host.
//
// Errors always reach callers as plain strings: WebKit rejects with an Error
// carrying the host's text, which page code shows (`errorText`) and decides
// on by its code (`errorCode`, errors.ts), never by its words.
import { errorText } from './errors';

export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

interface WebKitIpc {
  postMessage(message: string): Promise<unknown>;
}

function webkitHandler(): WebKitIpc | null {
  const w = globalThis as unknown as { __kestrovaIpc?: WebKitIpc };
  return w.__kestrovaIpc ?? null;
}

const webkitTransport: Transport = (cmd, args) => {
  const ipc = webkitHandler();
  if (!ipc) return Promise.reject('host bridge unavailable');
  return ipc.postMessage(JSON.stringify({ cmd, args }));
};

export function hasHostBridge(): boolean {
  return webkitHandler() !== null;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await webkitTransport(cmd, args)) as T;
  } catch (err) {
    throw errorText(err);
  }
}
