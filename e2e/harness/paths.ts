// Where the suite finds the program and the facts it shares with the build.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

// The folders of the program are named after its identifier; read it from the
// configuration the program is built from instead of repeating it here.
const appConfig = JSON.parse(readFileSync(join(REPO_ROOT, 'config', 'app.json'), 'utf8')) as {
  identifier: string;
  scheme: string;
  host: string;
};

export const APP_IDENTIFIER = appConfig.identifier;
export const ORIGIN = `${appConfig.scheme}://${appConfig.host}`;

// CTest passes the program it built; by hand the default build folder is used.
export function programPath(): string {
  return process.env.KESTROVA_PDV_BINARY ?? join(REPO_ROOT, 'build', 'kestrova-pdv');
}
