// Writes a line into the host log under the target "webview:<location>" (or
// "webview"). The host admits info and above; debug and trace are dropped.
import { invoke } from './invoke';

type LogLevelName = 'trace' | 'debug' | 'info' | 'warn' | 'error';

export const hostLog = (level: LogLevelName, message: string, location?: string) =>
  invoke<null>('log|log', location === undefined ? { level, message } : { level, message, location });
