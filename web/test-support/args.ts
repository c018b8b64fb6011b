// Argument reading with the host's texts: the host reads each declared key
// from the call's argument object before a command runs, and words a missing
// or ill-typed key the same way for every command.

export class HostFailure extends Error {}

export function missingKeyText(cmd: string, key: string): string {
  return `command ${cmd} missing required key ${key}`;
}

// The host's JSON reader (nlohmann::json) describes a type mismatch so.
function jsonTypeName(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (typeof value === 'number') return 'number';
  return typeof value;
}

export function invalidArgsText(cmd: string, key: string, want: string, got: unknown): string {
  return `invalid args \`${key}\` for command \`${cmd}\`: [json.exception.type_error.302] type must be ${want}, but is ${jsonTypeName(got)}`;
}

export type Args = Record<string, unknown>;

export function requireKey(cmd: string, args: Args, key: string): unknown {
  if (!(key in args)) throw new HostFailure(missingKeyText(cmd, key));
  return args[key];
}

export function stringArg(cmd: string, args: Args, key: string): string {
  const v = requireKey(cmd, args, key);
  if (typeof v !== 'string') throw new HostFailure(invalidArgsText(cmd, key, 'string', v));
  return v;
}

export function optionalString(cmd: string, args: Args, key: string): string | undefined {
  const v = args[key];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== 'string') throw new HostFailure(invalidArgsText(cmd, key, 'string', v));
  return v;
}

export function objectArg(cmd: string, args: Args, key: string): Args {
  const v = requireKey(cmd, args, key);
  if (v === null || typeof v !== 'object' || Array.isArray(v)) throw new HostFailure(invalidArgsText(cmd, key, 'object', v));
  return v as Args;
}

// An options record and its boolean flags; absent or null means defaults.
export function optionFlag(cmd: string, args: Args, flag: string): boolean {
  const options = args.options;
  if (options === undefined || options === null) return false;
  if (typeof options !== 'object' || Array.isArray(options))
    throw new HostFailure(invalidArgsText(cmd, 'options', 'object', options));
  const v = (options as Args)[flag];
  if (v === undefined || v === null) return false;
  if (typeof v !== 'boolean') throw new HostFailure(invalidArgsText(cmd, 'options', 'boolean', v));
  return v;
}
