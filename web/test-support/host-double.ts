// A Node double of the whole host door, answering every call as the program
// does: the same capability refusals, argument texts, SQL strands, file scope
// and own commands, over real SQLite files and real temporary folders.
//
// Arguments and answers cross as JSON, as they do through WebKit, so a value
// that would not survive the trip (undefined, a typed array, NaN) behaves
// here as it does in the window. Answers come on a later tick of the real
// event loop (the timers are captured before a test can fake them).
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import type { Transport } from '../platform/invoke';
import {
  type Args,
  HostFailure,
  booleanArg,
  invalidArgsText,
  objectArg,
  optionalString,
  requireKey,
  stringArg,
  typeReason,
  unexpected,
  unsignedArg,
} from './args';
import { FS_COMMANDS, fsCall, isInScope, resolveReal, type FileScope } from './fs-double';
import { OsError, systemErrorText } from './os-error';
import { SQL_COMMANDS, SqlDouble } from './sql-double';
import { BACKUP_COMMANDS, backupCall, pickBackupFile } from './backup-double';
import { PLAIN_USERS_TEXT, SIGN_IN_REQUIRED_TEXT, SessionDouble } from './session-double';

export const APP_NAME = 'Kestrova PDV';
export const APP_VERSION = '2.0.102';
export const APP_IDENTIFIER = 'br.com.kestrova.pdv';
export const WINDOW_TITLE = 'Kestrova PDV';
const FRAMEWORK_VERSION = '2.50.0';

// The host shows at most this many characters of a name it refuses.
const SHOWN_NAME_CHARS = 80;
const shownName = (cmd: string) => {
  const chars = Array.from(cmd);
  return chars.length > SHOWN_NAME_CHARS ? `${chars.slice(0, SHOWN_NAME_CHARS).join('')}…` : cmd;
};
export const notAllowedText = (cmd: string) => `${shownName(cmd)} not allowed`;
export const notFoundText = (cmd: string) => `command ${shownName(cmd)} not found`;
export const notSupportedText = (cmd: string) => `command ${shownName(cmd)} is not supported on this system`;
export const addressRefusedText = (address: string) => `address not allowed: ${address}`;
export const unknownDirectoryText = (name: string) => `unknown directory: ${name}`;
export const invalidEventNameText = (name: string) => `invalid event name: ${name}`;
export const noBodyText = (cmd: string) => `command ${cmd} has no body in the host double`;

const realSetImmediate = globalThis.setImmediate;
const laterTick = () => new Promise<void>((resolve) => realSetImmediate(resolve));

export interface HostDirs {
  appData: string;
  appLocalData: string;
  appLog: string;
  temp: string;
  download: string;
  home: string;
  // A folder outside the file scope, for tests that need one.
  outside: string;
}

export interface HostEvents {
  // Events the page emitted, in order.
  emitted: Array<{ event: string; payload: unknown }>;
  // How many listen registrations the page holds for the event.
  listening(event: string): number;
  // Host → page, as the program delivers it.
  deliver(event: string, payload?: unknown): void;
}

export type DialogAnswerKind = 'open' | 'save' | 'confirm';

// A queued answer the test gives later; the dialog waits for it.
class LaterAnswer {
  constructor(readonly answer: Promise<string | null>) {}
}

export interface HostDialogs {
  // The next open, save or confirm dialog answers this; without a queued
  // answer open and save are cancelled (null) and confirm answers false.
  answerNext(kind: 'open', answer: string | string[] | null): void;
  answerNext(kind: 'save', answer: string | null): void;
  answerNext(kind: 'confirm', answer: boolean): void;
  // The next open or save dialog stays open until the returned function
  // answers it, as a user who takes their time would.
  answerLater(kind: 'open' | 'save'): (answer: string | null) => void;
  shown: Array<{ kind: 'message' | DialogAnswerKind; args: Args }>;
}

export interface HostWindow {
  calls: Array<{ cmd: string; args: Args }>;
  closed: boolean;
  maximized: boolean;
  fullscreen: boolean;
  theme: string | null;
  // The user asks to close the window: handed to the page while it listens
  // to "close-requested", else the window closes. Answers whether it closed.
  requestClose(): boolean;
}

export interface LogLine {
  level: 'info' | 'warn' | 'error';
  message: string;
  target: string;
}

export type CommandBody = (args: Args) => unknown;

export interface HostDouble {
  transport: Transport;
  dirs: HostDirs;
  // Paths picked in a dialog during this run; they join the file scope.
  picked: Set<string>;
  events: HostEvents;
  dialogs: HostDialogs;
  window: HostWindow;
  // Addresses handed to the default handler.
  opened: string[];
  // Lines that reached the host log (debug and trace are dropped).
  logs: LogLine[];
  // Bodies of the program's own commands (printers, PDF, updates) for tests
  // that need them; the device identifier is built in.
  commands: Map<string, CommandBody>;
  // Every call, in arrival order, as the host received it.
  calls: Array<{ cmd: string; args: Args }>;
  // The sign-in the host enforces; a fresh double starts signed in (host.ts).
  session: SessionDouble;
  openDatabases(): string[];
  // Waits until every queued SQL statement has run.
  settle(): Promise<void>;
  dispose(): void;
}

export interface HostDoubleOptions {
  // Folder under which the double makes its folders; a fresh temporary
  // folder by default, removed on dispose.
  root?: string;
  // The Linux host serves one folder as both; apart by default so tests can
  // tell the data store's candidate places from each other.
  localDataSameAsData?: boolean;
}

// The program's own commands and the keys the dispatcher reads before their
// body runs.
const OWN_COMMANDS: Record<string, Array<[string, 'string' | 'object']>> = {
  list_printers: [],
  get_default_printer: [],
  set_default_printer: [['printerName', 'string']],
  escpos_print_raw: [['args', 'object']],
  silent_print_html: [['args', 'object']],
  set_print_page_size: [],
  export_pdf_document: [['args', 'object']],
  select_pdf_output_path: [['fileName', 'string']],
  reveal_pdf_in_folder: [['path', 'string']],
  desktop_check_update: [['config', 'object']],
  desktop_install_update: [['config', 'object']],
  get_or_create_device_id: [],
  sign_in: [
    ['name', 'string'],
    ['password', 'string'],
    ['store', 'string'],
  ],
  sign_out: [],
  session_alive: [],
};

const DIRECTORIES = ['appData', 'appLocalData', 'appLog', 'temp', 'download', 'home'] as const;

// Names, or the numbers 1 (trace) to 5 (error).
const LOG_LEVELS: Record<string, LogLine['level'] | null> = {
  trace: null,
  debug: null,
  info: 'info',
  warn: 'warn',
  error: 'error',
  '1': null,
  '2': null,
  '3': 'info',
  '4': 'warn',
  '5': 'error',
};

// mailto:/tel: or http(s):// followed by a letter, digit or underscore (any
// script) and at least one more character that is not a line end.
const OPENABLE_ADDRESS = /^(?:mailto:|tel:|https?:\/\/)[\p{L}\p{Nd}_][^\n]/u;
const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;

// Granted to the page but not answered by the double; the host answers them.
const GRANTED_ELSEWHERE = new Set([
  'fs|create',
  'fs|open',
  'fs|read',
  'fs|write',
  'fs|seek',
  'fs|ftruncate',
  'fs|fstat',
  'fs|read_text_file_lines',
  'fs|read_text_file_lines_next',
  'fs|watch',
  'fs|unwatch',
  'resources|close',
  'window|get_all_windows',
  'window|available_monitors',
  'window|current_monitor',
  'window|primary_monitor',
  'window|monitor_from_point',
  'window|cursor_position',
  'updater|check',
  'updater|download',
  'updater|install',
  'updater|download_and_install',
]);
const PREVIEW_FOLDER = ['temp', 'usados-preview'];

// White space as the host trims it (Unicode White_Space).
const EDGE_SPACE =
  /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;
// eslint-disable-next-line no-control-regex
const CONTROL_CHAR = /[\u0000-\u001f\u007f-\u009f]/;

export function isValidDeviceId(text: string): boolean {
  return Buffer.byteLength(text, 'utf8') >= 16 && !CONTROL_CHAR.test(text);
}

function makeDirs(options: HostDoubleOptions): { root: string; owned: boolean; dirs: HostDirs } {
  const owned = options.root === undefined;
  const base = owned ? nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-host-')) : options.root!;
  nodeFs.mkdirSync(base, { recursive: true });
  const root = nodeFs.realpathSync(base);
  const home = nodePath.join(root, 'home');
  const appData = nodePath.join(home, '.local', 'share', APP_IDENTIFIER);
  const dirs: HostDirs = {
    appData,
    appLocalData: options.localDataSameAsData ? appData : nodePath.join(home, '.local', 'state', APP_IDENTIFIER),
    appLog: nodePath.join(appData, 'logs'),
    temp: nodePath.join(root, 'tmp'),
    download: nodePath.join(home, 'Downloads'),
    home,
    outside: nodePath.join(root, 'outside'),
  };
  for (const d of Object.values(dirs)) nodeFs.mkdirSync(d, { recursive: true });
  return { root, owned, dirs };
}

// Under jsdom the module's own address is not a file address, so the search
// falls back to the folders above the working directory.
function capabilityFile(): string {
  const relative = nodePath.join('config', 'capabilities.json');
  try {
    return fileURLToPath(new URL('../../' + relative, import.meta.url));
  } catch {
    for (let dir = process.cwd(); ; dir = nodePath.dirname(dir)) {
      const candidate = nodePath.join(dir, relative);
      if (nodeFs.existsSync(candidate) || nodePath.dirname(dir) === dir) return candidate;
    }
  }
}

// The grant's deny list as the program ships it, with its folder names filled in,
// so the double refuses exactly what the host refuses.
function shippedDenyList(dirs: { appData: string; appLocalData: string; temp: string }): string[] {
  const file = capabilityFile();
  const grant = JSON.parse(nodeFs.readFileSync(file, 'utf8')) as {
    scopes: Record<string, { deny?: { path: string }[] }>;
  };
  const names: Record<string, string> = { $APPDATA: dirs.appData, $APPLOCALDATA: dirs.appLocalData, $TEMP: dirs.temp };
  return Object.values(grant.scopes)
    .flatMap((s) => s.deny ?? [])
    .map((d) => d.path.replace(/^\$[A-Z]+/, (v) => names[v] ?? v));
}

export function hostErrorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof HostFailure || err instanceof OsError) return err.message;
  return systemErrorText(err);
}

export function createHostDouble(options: HostDoubleOptions = {}): HostDouble {
  const { root, owned, dirs } = makeDirs(options);
  const picked = new Set<string>();
  const scope: FileScope = { roots: [dirs.appData, dirs.appLocalData, dirs.temp], denied: shippedDenyList(dirs), picked };
  const sql = new SqlDouble(dirs.appData, laterTick);
  const session = new SessionDouble(dirs.appData, sql);
  const calls: HostDouble['calls'] = [];
  const opened: string[] = [];
  const logs: LogLine[] = [];
  const commands = new Map<string, CommandBody>();

  // Event listeners the page registered: id → event name.
  const listeners = new Map<number, string>();
  let nextListenerId = 1;
  const emitted: HostEvents['emitted'] = [];
  const listening = (event: string) => [...listeners.values()].filter((e) => e === event).length;
  // As the host does: call the page's entry point if a listen installed it.
  const deliverHostEvent = (event: string, payload: unknown) =>
    (globalThis as { __kestrovaHostEvent?: (name: string, payload: unknown) => void }).__kestrovaHostEvent?.(event, payload);
  const deliverLater = (event: string, payload: unknown) => {
    const copy = JSON.parse(JSON.stringify(payload ?? null));
    void laterTick().then(() => deliverHostEvent(event, copy));
  };
  const events: HostEvents = {
    emitted,
    listening,
    deliver: (event, payload = null) => deliverHostEvent(event, JSON.parse(JSON.stringify(payload))),
  };

  const queued: Record<DialogAnswerKind, unknown[]> = { open: [], save: [], confirm: [] };
  const dialogs: HostDialogs = {
    answerNext: (kind: DialogAnswerKind, answer: unknown) => void queued[kind].push(answer),
    answerLater: (kind) => {
      let settle: (answer: string | null) => void = () => undefined;
      queued[kind].push(new LaterAnswer(new Promise<string | null>((resolve) => (settle = resolve))));
      return (answer) => settle(answer);
    },
    shown: [],
  };

  const window: HostWindow = {
    calls: [],
    closed: false,
    maximized: true,
    fullscreen: false,
    theme: 'dark',
    requestClose() {
      if (listening('close-requested') > 0) {
        deliverLater('close-requested', {});
        return false;
      }
      window.closed = true;
      return true;
    },
  };

  function deviceId(): string {
    const secure = nodePath.join(dirs.appData, 'secure');
    try {
      nodeFs.mkdirSync(secure, { recursive: true });
    } catch (err) {
      throw new HostFailure('create secure dir error: ' + systemErrorText(err));
    }
    const file = nodePath.join(secure, 'device_id.txt');
    try {
      const text = new TextDecoder('utf-8', { fatal: true }).decode(nodeFs.readFileSync(file)).replace(EDGE_SPACE, '');
      if (isValidDeviceId(text)) return text;
    } catch {
      // missing, unreadable or not UTF-8: make a new one
    }
    const id = 'device-' + randomUUID();
    const tmp = nodePath.join(secure, 'device_id.tmp');
    let fd: number;
    try {
      fd = nodeFs.openSync(tmp, 'w');
    } catch (err) {
      throw new HostFailure('create tmp error: ' + systemErrorText(err));
    }
    try {
      try {
        nodeFs.writeSync(fd, id);
      } catch (err) {
        throw new HostFailure('write tmp error: ' + systemErrorText(err));
      }
      try {
        nodeFs.fsyncSync(fd);
      } catch (err) {
        throw new HostFailure('sync tmp error: ' + systemErrorText(err));
      }
    } finally {
      nodeFs.closeSync(fd);
    }
    try {
      nodeFs.renameSync(tmp, file);
    } catch (err) {
      throw new HostFailure('rename tmp error: ' + systemErrorText(err));
    }
    return id;
  }

  function ownCommand(cmd: string, args: Args): unknown {
    const keys = OWN_COMMANDS[cmd];
    if (!keys) throw new HostFailure(notFoundText(cmd));
    for (const [key, kind] of keys) {
      if (kind === 'string') stringArg(cmd, args, key);
      else objectArg(cmd, args, key);
    }
    if (cmd === 'get_or_create_device_id') return deviceId();
    if (cmd === 'sign_in') return session.signIn(args);
    // Closed on arrival (transport), as the host does.
    if (cmd === 'sign_out') return null;
    if (cmd === 'session_alive') return true;
    const body = commands.get(cmd);
    if (!body) throw new HostFailure(noBodyText(cmd));
    return body(args);
  }

  function isOpenable(address: string): boolean {
    if (OPENABLE_ADDRESS.test(address)) return true;
    if (!nodePath.isAbsolute(address)) return false;
    try {
      const real = resolveReal(address);
      if (!nodeFs.statSync(real).isFile()) return false;
      return [dirs.appLocalData, dirs.appData].some((base) => nodePath.dirname(real) === resolveReal(nodePath.join(base, ...PREVIEW_FOLDER)));
    } catch {
      return false;
    }
  }

  function pathCall(cmd: string, args: Args): unknown {
    const p = nodePath.posix;
    const paths = () => {
      const v = requireKey(cmd, args, 'paths');
      if (!Array.isArray(v)) throw new HostFailure(invalidArgsText(cmd, 'paths', typeReason(v, 'a sequence')));
      const bad = v.find((x) => typeof x !== 'string');
      if (bad !== undefined) throw new HostFailure(invalidArgsText(cmd, 'paths', typeReason(bad, 'a string')));
      return v as string[];
    };
    switch (cmd) {
      case 'path|resolve_directory': {
        const name = stringArg(cmd, args, 'directory');
        if (!(DIRECTORIES as readonly string[]).includes(name)) throw new HostFailure(unknownDirectoryText(name));
        return dirs[name as (typeof DIRECTORIES)[number]];
      }
      case 'path|join':
        return p.join(...paths());
      case 'path|resolve':
        return p.resolve(...paths());
      case 'path|normalize':
        return p.normalize(stringArg(cmd, args, 'path'));
      case 'path|dirname':
        return p.dirname(stringArg(cmd, args, 'path'));
      case 'path|extname':
        return p.extname(stringArg(cmd, args, 'path'));
      case 'path|basename': {
        const path = stringArg(cmd, args, 'path');
        const ext = optionalString(cmd, args, 'ext');
        return ext === undefined ? p.basename(path) : p.basename(path, ext);
      }
      case 'path|is_absolute':
        return p.isAbsolute(stringArg(cmd, args, 'path'));
    }
    return undefined;
  }

  function windowCall(cmd: string, args: Args): unknown {
    const answer = ((): unknown => {
      switch (cmd) {
        case 'window|close':
          window.requestClose();
          return null;
        case 'window|destroy':
          window.closed = true;
          return null;
        case 'window|toggle_maximize':
          window.maximized = !window.maximized;
          return null;
        case 'window|set_fullscreen':
          window.fullscreen = booleanArg(cmd, args, 'value');
          return null;
        case 'window|set_theme': {
          const v = optionalString(cmd, args, 'value') ?? null;
          if (v !== null && v !== 'dark' && v !== 'light')
            throw new HostFailure(invalidArgsText(cmd, 'value', `unknown variant \`${v}\`, expected \`light\` or \`dark\``));
          window.theme = v;
          return null;
        }
        case 'window|is_maximized':
          return window.maximized;
        case 'window|is_fullscreen':
          return window.fullscreen;
        case 'window|is_visible':
        case 'window|is_focused':
        case 'window|is_enabled':
        case 'window|is_closable':
        case 'window|is_resizable':
        case 'window|is_decorated':
        case 'window|is_maximizable':
        case 'window|is_minimizable':
          return !window.closed;
        case 'window|is_minimized':
        case 'window|is_always_on_top':
          return false;
        case 'window|title':
          return WINDOW_TITLE;
        case 'window|theme':
          return window.theme;
        case 'window|scale_factor':
          return 1;
        case 'window|inner_size':
        case 'window|outer_size':
          return { width: 1280, height: 800 };
        case 'window|inner_position':
        case 'window|outer_position':
          return { x: 0, y: 0 };
      }
      return undefined;
    })();
    if (answer !== undefined) window.calls.push({ cmd, args });
    return answer;
  }

  function dialogKind(cmd: string, args: Args): void {
    const kind = optionalString(cmd, args, 'kind');
    if (kind !== undefined && !['info', 'warning', 'error'].includes(kind))
      throw new HostFailure(invalidArgsText(cmd, 'kind', `unknown variant \`${kind}\`, expected one of \`info\`, \`warning\`, \`error\``));
  }

  function dialogCall(cmd: string, args: Args): unknown {
    switch (cmd) {
      case 'dialog|message':
        stringArg(cmd, args, 'message');
        dialogKind(cmd, args);
        dialogs.shown.push({ kind: 'message', args });
        return null;
      case 'dialog|confirm':
        stringArg(cmd, args, 'message');
        dialogKind(cmd, args);
        dialogs.shown.push({ kind: 'confirm', args });
        return queued.confirm.length > 0 ? Boolean(queued.confirm.shift()) : false;
      case 'backup|pick': {
        // The restore's chooser: the same queue as an open dialog, but the
        // file does not join the scope; the page only gets a token for it.
        dialogs.shown.push({ kind: 'open', args });
        const answer = queued.open.length > 0 ? queued.open.shift() : null;
        const choose = (got: unknown) => {
          const path = Array.isArray(got) ? got[0] : got;
          return pickBackupFile(sql, typeof path === 'string' ? path : null);
        };
        return answer instanceof LaterAnswer ? answer.answer.then(choose) : choose(answer);
      }
      case 'dialog|open':
      case 'dialog|save': {
        const kind = cmd === 'dialog|open' ? 'open' : 'save';
        dialogs.shown.push({ kind, args });
        const answer = queued[kind].length > 0 ? queued[kind].shift() : null;
        const choose = (got: unknown) => {
          const chosen = got === null || got === undefined ? [] : Array.isArray(got) ? got : [got];
          for (const p of chosen) picked.add(String(p));
          return got ?? null;
        };
        return answer instanceof LaterAnswer ? answer.answer.then(choose) : choose(answer);
      }
    }
    return undefined;
  }

  function eventName(cmd: string, args: Args): string {
    const event = stringArg(cmd, args, 'event');
    if (!EVENT_NAME.test(event)) throw new HostFailure(invalidEventNameText(event));
    return event;
  }

  function eventCall(cmd: string, args: Args): unknown {
    switch (cmd) {
      case 'event|listen': {
        const event = eventName(cmd, args);
        const id = nextListenerId++;
        listeners.set(id, event);
        return id;
      }
      case 'event|unlisten': {
        stringArg(cmd, args, 'event');
        listeners.delete(unsignedArg(cmd, args, 'eventId'));
        return null;
      }
      case 'event|emit':
      case 'event|emit_to': {
        const target = cmd === 'event|emit_to' ? requireKey(cmd, args, 'target') : 'main';
        const event = eventName(cmd, args);
        const payload = args.payload ?? null;
        const label = typeof target === 'string' ? target : (target as { label?: unknown } | null)?.label;
        // Only the main window exists; an event for another reaches nobody.
        if (label !== 'main') return null;
        emitted.push({ event, payload });
        deliverLater(event, payload);
        return null;
      }
    }
    return undefined;
  }

  function logCall(cmd: string, args: Args): unknown {
    const levelArg = requireKey(cmd, args, 'level');
    const key = typeof levelArg === 'string' ? levelArg : Number.isInteger(levelArg) ? String(levelArg) : '';
    if (!(key in LOG_LEVELS) || (typeof levelArg === 'string' && /^[0-9]$/.test(levelArg)))
      throw new HostFailure(
        invalidArgsText(cmd, 'level', `unknown variant ${unexpected(levelArg)}, expected one of \`trace\`, \`debug\`, \`info\`, \`warn\`, \`error\``),
      );
    const message = stringArg(cmd, args, 'message');
    const location = optionalString(cmd, args, 'location');
    const level = LOG_LEVELS[key];
    if (level) logs.push({ level, message, target: location ? `webview:${location}` : 'webview' });
    return null;
  }

  function appCall(cmd: string): unknown {
    if (cmd === 'app|name') return APP_NAME;
    if (cmd === 'app|version') return APP_VERSION;
    if (cmd === 'app|identifier') return APP_IDENTIFIER;
    if (cmd === 'app|framework_version') return FRAMEWORK_VERSION;
    if (cmd === 'app|bundle_type') return null;
    return undefined;
  }

  // Answers a call that is not SQL.
  function handle(cmd: string, args: Args): unknown {
    const bar = cmd.indexOf('|');
    if (bar < 0) return ownCommand(cmd, args);
    let answer: unknown;
    switch (cmd.slice(0, bar)) {
      case 'fs':
        answer = FS_COMMANDS.includes(cmd) ? fsCall(scope, cmd, args) : undefined;
        break;
      case 'path':
        answer = pathCall(cmd, args);
        break;
      case 'window':
        answer = windowCall(cmd, args);
        break;
      case 'dialog':
      case 'backup':
        answer = dialogCall(cmd, args);
        break;
      case 'event':
        answer = eventCall(cmd, args);
        break;
      case 'log':
        answer = cmd === 'log|log' ? logCall(cmd, args) : undefined;
        break;
      case 'app':
        answer = appCall(cmd);
        break;
      case 'shell':
        if (cmd === 'shell|open') {
          const address = stringArg(cmd, args, 'path');
          if (!isOpenable(address)) throw new HostFailure(addressRefusedText(address));
          opened.push(address);
          answer = null;
        }
        break;
    }
    if (answer !== undefined) return answer;
    throw new HostFailure(GRANTED_ELSEWHERE.has(cmd) ? notSupportedText(cmd) : notAllowedText(cmd));
  }

  const transport: Transport = (cmd, rawArgs, sent) => {
    // The window sends one JSON text; what does not survive that trip does
    // not reach the host either.
    const parsed: unknown = JSON.parse(JSON.stringify(rawArgs ?? {}));
    const args: Args = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Args) : {};
    calls.push({ cmd, args });
    let pending: Promise<unknown>;
    try {
      const signedIn = session.signedIn(sent);
      if (session.judge(cmd, args, signedIn) === 'refuse') throw new HostFailure(SIGN_IN_REQUIRED_TEXT);
      if (session.plainUsersWrite(cmd, args)) throw new HostFailure(PLAIN_USERS_TEXT);
      // The host ends the session on the call's arrival, not in a later turn.
      if (cmd === 'sign_out') session.close();
      pending =
        (SQL_COMMANDS.includes(cmd) ? sql.call(cmd, args) : undefined) ??
        (BACKUP_COMMANDS.includes(cmd) && cmd !== 'backup|pick' ? backupCall(sql, scope, dirs.appData, cmd, args) : undefined) ??
        laterTick().then(() => handle(cmd, args));
    } catch (err) {
      pending = laterTick().then(() => Promise.reject(err));
    }
    return pending.then(
      (value) => JSON.parse(JSON.stringify(value ?? null)) as unknown,
      (err) => Promise.reject(hostErrorText(err)),
    );
  };

  return {
    transport,
    dirs,
    picked,
    events,
    dialogs,
    window,
    opened,
    logs,
    commands,
    calls,
    session,
    openDatabases: () => sql.openAliases(),
    settle: () => sql.idle(),
    dispose() {
      sql.disposeNow();
      if (owned) nodeFs.rmSync(root, { recursive: true, force: true });
    },
  };
}

export { isInScope, resolveReal };
