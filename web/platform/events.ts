// Events from the host. The host delivers an event by calling
// window.__kestrovaHostEvent(name, payload); `listen` also tells the host that
// the page wants the event, which matters for "close-requested": while the
// page listens, a close of the window is handed to the page instead of
// closing it, and the page ends the run with `destroyWindow`.
import { invoke } from './invoke';

type Handler = (payload: unknown) => void;

// One table for the page, on the global object next to the entry point the
// host calls, so a reloaded copy of this module (tests that reset modules)
// registers where deliveries look.
const HANDLERS = Symbol.for('kestrova.hostEventHandlers');
const slot = globalThis as unknown as { [HANDLERS]?: Map<string, Set<Handler>> };
const handlers = (slot[HANDLERS] ??= new Map<string, Set<Handler>>());

function install(): void {
  const w = globalThis as unknown as { __kestrovaHostEvent?: (name: string, payload: unknown) => void };
  if (w.__kestrovaHostEvent) return;
  w.__kestrovaHostEvent = (name, payload) => {
    for (const h of handlers.get(name) ?? []) {
      try {
        h(payload);
      } catch (err) {
        console.error('[HostEvent]', name, err);
      }
    }
  };
}

export async function listen(event: string, handler: Handler): Promise<() => Promise<void>> {
  install();
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  let id: number;
  try {
    id = await invoke<number>('event|listen', { event });
  } catch (err) {
    // The caller gets no unlisten to remove it with, and it would still see
    // the events delivered for other listeners of the same name.
    set.delete(handler);
    throw err;
  }
  return async () => {
    set!.delete(handler);
    await invoke<null>('event|unlisten', { event, eventId: id });
  };
}
