// Reads just enough of an SQL text to bind its parameters the host's way and
// to spot the statements the bridge refuses. Literals, quoted names and
// comments are skipped so a "$1" or "ATTACH" inside them is not mistaken for
// SQL.

type Token = { kind: 'word'; text: string } | { kind: 'param'; text: string } | { kind: 'punct'; text: string };

function isWordChar(c: string): boolean {
  return /[A-Za-z0-9_]/.test(c) || c.charCodeAt(0) > 0x7f;
}

function* tokens(sql: string): Generator<Token> {
  let i = 0;
  const n = sql.length;
  while (i < n) {
    const c = sql[i];
    if (/\s/.test(c)) {
      i++;
    } else if (c === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i);
      i = end < 0 ? n : end + 1;
    } else if (c === '/' && sql[i + 1] === '*') {
      const end = sql.indexOf('*/', i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c === "'" || c === '"' || c === '`') {
      // Quoted text or name; a doubled quote stands for itself.
      i++;
      while (i < n) {
        if (sql[i] === c) {
          if (sql[i + 1] === c) i += 2;
          else break;
        } else i++;
      }
      i++;
      yield { kind: 'punct', text: c };
    } else if (c === '[') {
      const end = sql.indexOf(']', i);
      i = end < 0 ? n : end + 1;
      yield { kind: 'punct', text: '[' };
    } else if (c === '?') {
      let j = i + 1;
      while (j < n && /[0-9]/.test(sql[j])) j++;
      yield { kind: 'param', text: sql.slice(i, j) };
      i = j;
    } else if ((c === '$' || c === ':' || c === '@') && i + 1 < n && isWordChar(sql[i + 1])) {
      let j = i + 1;
      while (j < n && isWordChar(sql[j])) j++;
      yield { kind: 'param', text: sql.slice(i, j) };
      i = j;
    } else if (isWordChar(c)) {
      let j = i + 1;
      while (j < n && isWordChar(sql[j])) j++;
      yield { kind: 'word', text: sql.slice(i, j) };
      i = j;
    } else {
      yield { kind: 'punct', text: c };
      i++;
    }
  }
}

// One parameter of a statement as SQLite numbers it, and the value it takes.
export interface SqlParameter {
  text: string;
  // Index in SQLite's numbering: "?" is one past the highest so far, "?N"
  // is N, a name keeps the index of its first appearance.
  index: number;
  // values[position] is its value: "$N" takes values[N - 1] wherever it
  // stands, "?" and "?N" the value at their own index.
  position: number;
  // A name other than "$N" ("$x", ":x", "@x", "$0", "$01"): the page's lists
  // have no value for it, so it stays NULL.
  named: boolean;
}

const NUMBERED_NAME = /^\$[1-9][0-9]{0,8}$/;

export function scanParameters(sql: string): SqlParameter[] {
  const out: SqlParameter[] = [];
  const seen = new Set<string>();
  let highest = 0;
  for (const t of tokens(sql)) {
    if (t.kind !== 'param') continue;
    if (t.text === '?') {
      highest++;
      out.push({ text: t.text, index: highest, position: highest - 1, named: false });
      continue;
    }
    if (seen.has(t.text)) continue;
    seen.add(t.text);
    if (/^\?[0-9]+$/.test(t.text)) {
      const n = Number(t.text.slice(1));
      highest = Math.max(highest, n);
      out.push({ text: t.text, index: n, position: n - 1, named: false });
    } else {
      highest++;
      const numbered = NUMBERED_NAME.test(t.text);
      out.push({ text: t.text, index: highest, position: numbered ? Number(t.text.slice(1)) - 1 : highest - 1, named: !numbered });
    }
  }
  return out;
}

// ATTACH and DETACH reach files outside the file bridge's scope, and
// VACUUM INTO writes one; the page never needs them.
export function isRefusedStatement(sql: string): boolean {
  const words: string[] = [];
  for (const t of tokens(sql)) {
    if (t.kind === 'word') words.push(t.text.toUpperCase());
    else if (t.kind === 'punct' && t.text === ';') break;
    else words.push('');
  }
  let k = 0;
  if (words[k] === 'EXPLAIN') {
    k++;
    if (words[k] === 'QUERY' && words[k + 1] === 'PLAN') k += 2;
  }
  const first = words[k];
  if (first === 'ATTACH' || first === 'DETACH') return true;
  return first === 'VACUUM' && words.slice(k + 1).includes('INTO');
}
