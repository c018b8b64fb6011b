// Native dialogs, shown by the host on the GTK thread. A file or folder the
// user picks joins the file bridge's scope for the rest of the run.
import { invoke } from './invoke';

type DialogKind = 'info' | 'warning' | 'error';

interface DialogFilter {
  name: string;
  extensions: string[];
}

export const message = (text: string, options: { title?: string; kind?: DialogKind; okLabel?: string } = {}) =>
  invoke<null>('dialog|message', { message: text, ...options });

export const confirm = (text: string, options: { title?: string; kind?: DialogKind; okLabel?: string; cancelLabel?: string } = {}) =>
  invoke<boolean>('dialog|confirm', { message: text, ...options });

export const open = (options: { title?: string; filters?: DialogFilter[]; multiple?: boolean; directory?: boolean; defaultPath?: string } = {}) =>
  invoke<string | string[] | null>('dialog|open', options);

export const save = (options: { title?: string; filters?: DialogFilter[]; defaultPath?: string } = {}) =>
  invoke<string | null>('dialog|save', options);
