// Argument reading with the host's texts: the host reads each declared key
// from the call's argument object before a command runs, and words a missing
// or ill-typed key the same way for every command:
//   command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: invalid type: <found>, expected <wanted>
// A present null is a value of the wrong type; only optional keys take null
// as absent.

export class HostFailure extends Error {}

export type Args = Record<string, unknown>;

export function missingKeyText(cmd: string, key: string): string {
  return `command ${cmd} missing required key ${key}`;
}

export function invalidArgsText(cmd: string, key: string, reason: string): string {
  return `invalid args \`${key}\` for command \`${cmd}\`: ${reason}`;
}

// How the host's reader names a value it did not expect.
export function unexpected(value: unknown): string {
  if (value === null || value === undefined) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'number') {
    if (Number.isInteger(value) && Math.abs(value) < 2 ** 64) return `integer \`${value}\``;
    const text = JSON.stringify(value);
    return `floating point \`${/[.eE]/.test(text) ? text : text + '.0'}\``;
  }
  if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
  if (Array.isArray(value)) return 'sequence';
  return 'map';
}

export function typeReason(value: unknown, expected: string): string {
  return `invalid type: ${unexpected(value)}, expected ${expected}`;
}

export function requireKey(cmd: string, args: Args, key: string): unknown {
  if (!(key in args)) throw new HostFailure(missingKeyText(cmd, key));
  return args[key];
}

export function stringArg(cmd: string, args: Args, key: string): string {
  const v = requireKey(cmd, args, key);
  if (typeof v !== 'string') throw new HostFailure(invalidArgsText(cmd, key, typeReason(v, 'a string')));
  return v;
}

export function optionalString(cmd: string, args: Args, key: string): string | undefined {
  const v = args[key];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'string') throw new HostFailure(invalidArgsText(cmd, key, typeReason(v, 'a string')));
  return v;
}

export function booleanArg(cmd: string, args: Args, key: string): boolean {
  const v = requireKey(cmd, args, key);
  if (typeof v !== 'boolean') throw new HostFailure(invalidArgsText(cmd, key, typeReason(v, 'a boolean')));
  return v;
}

function isUnsigned(v: unknown): v is number {
  return typeof v === 'number' && Number.isInteger(v) && v >= 0;
}

export function unsignedArg(cmd: string, args: Args, key: string): number {
  return checkUnsigned(cmd, key, requireKey(cmd, args, key));
}

export function optionalUnsigned(cmd: string, args: Args, key: string): number | undefined {
  const v = args[key];
  if (v === undefined || v === null) return undefined;
  return checkUnsigned(cmd, key, v);
}

function checkUnsigned(cmd: string, key: string, v: unknown): number {
  if (isUnsigned(v)) return v;
  if (typeof v === 'number' && Number.isInteger(v)) throw new HostFailure(invalidArgsText(cmd, key, `invalid value: ${unexpected(v)}, expected u64`));
  throw new HostFailure(invalidArgsText(cmd, key, typeReason(v, 'u64')));
}

export function objectArg(cmd: string, args: Args, key: string): Args {
  const v = requireKey(cmd, args, key);
  if (v === null || typeof v !== 'object' || Array.isArray(v)) throw new HostFailure(invalidArgsText(cmd, key, typeReason(v, 'a map')));
  return v as Args;
}

// A flag inside an options record ("options.recursive"): the record may be
// absent or null; a flag of the wrong type names the record's key.
export function optionFlag(cmd: string, args: Args, flag: string, key = 'options'): boolean | undefined {
  const options = args[key];
  if (options === undefined || options === null) return undefined;
  if (typeof options !== 'object' || Array.isArray(options)) throw new HostFailure(invalidArgsText(cmd, key, typeReason(options, 'a map')));
  const v = (options as Args)[flag];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'boolean') throw new HostFailure(invalidArgsText(cmd, key, `${typeReason(v, 'a boolean')} (field \`${flag}\`)`));
  return v;
}
