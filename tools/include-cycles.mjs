// Fails when the host's folders include each other in a loop, naming the
// loop and, for each step, one file and the header it includes.
//   node tools/include-cycles.mjs [src folder]
// A folder is a subsystem (src/app, src/shell, ...): a header of one folder
// may include another folder's only when that folder, directly or not, never
// includes it back. Includes are read as written, `#include "folder/file.h"`
// relative to src/; a name without a folder is the including file's own.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const src = process.argv[2] ?? join(fileURLToPath(new URL('..', import.meta.url)), 'src');
const INCLUDE = /^\s*#\s*include\s*"([^"]+)"/gm;

// folder -> (included folder -> first "file includes header" seen)
const edges = new Map();
for (const entry of readdirSync(src, { recursive: true, withFileTypes: true })) {
  if (!entry.isFile() || !/\.(h|hpp|cpp|cc)$/.test(entry.name)) continue;
  const file = relative(src, join(entry.parentPath ?? entry.path, entry.name)).split(sep).join('/');
  const from = file.includes('/') ? file.slice(0, file.indexOf('/')) : '';
  for (const [, header] of readFileSync(join(src, file), 'utf8').matchAll(INCLUDE)) {
    if (!header.includes('/')) continue;
    const to = header.slice(0, header.indexOf('/'));
    if (to === from || from === '') continue;
    if (!edges.has(from)) edges.set(from, new Map());
    const out = edges.get(from);
    if (!out.has(to)) out.set(to, `src/${file} includes "${header}"`);
  }
}

// Depth-first search; a folder met again while still on the path closes a loop.
const cycles = [];
const state = new Map(); // folder -> 'open' | 'done'
const path = [];
function visit(folder) {
  state.set(folder, 'open');
  path.push(folder);
  for (const next of [...(edges.get(folder)?.keys() ?? [])].sort()) {
    if (state.get(next) === 'open') cycles.push([...path.slice(path.indexOf(next)), next]);
    else if (!state.has(next)) visit(next);
  }
  path.pop();
  state.set(folder, 'done');
}
for (const folder of [...edges.keys()].sort()) if (!state.has(folder)) visit(folder);

if (cycles.length === 0) {
  console.log(`no include loop between the ${edges.size} folders of ${src}`);
  process.exit(0);
}
for (const cycle of cycles) {
  console.error(`include loop: ${cycle.map((f) => `src/${f}`).join(' -> ')}`);
  for (let i = 0; i + 1 < cycle.length; i++) console.error(`  ${edges.get(cycle[i]).get(cycle[i + 1])}`);
}
process.exit(1);
