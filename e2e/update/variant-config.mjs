// Writes the configuration folder of one test build of the update test: the
// shipped config/ with the version, the update endpoint on the loopback test
// server, the public key of the test key, the test CA and the public half of
// the test offline-package key put in.
//
// Usage: node variant-config.mjs <config dir> <out dir> <version> <public key file> <CA file> <port>
import { createPublicKey } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [configDir, outDir, version, pubkeyFile, caFile, port] = process.argv.slice(2);
if (!port) {
  console.error('usage: variant-config.mjs <config dir> <out dir> <version> <public key file> <CA file> <port>');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });
for (const name of readdirSync(configDir)) {
  if (name.endsWith('.json') && name !== 'app.json') copyFileSync(join(configDir, name), join(outDir, name));
}
const app = JSON.parse(readFileSync(join(configDir, 'app.json'), 'utf8'));
app.version = version;
app.package.version = version;
app.updater.endpoints = [`https://127.0.0.1:${port}/pdv/latest.json`];
app.updater.pubkey = readFileSync(pubkeyFile, 'utf8').trim();
app.updater.testCaPem = readFileSync(caFile, 'utf8');
// The offline-package key of the test builds sits beside the CA (make-fixtures.sh).
app.updater.packagePublicKey = createPublicKey(readFileSync(join(caFile, '..', 'package.key'))).export({ format: 'jwk' });
const text = JSON.stringify(app, null, 2) + '\n';
let old = '';
try {
  old = readFileSync(join(outDir, 'app.json'), 'utf8');
} catch {
  // first run
}
if (old !== text) writeFileSync(join(outDir, 'app.json'), text);
