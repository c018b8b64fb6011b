// Reads just enough of an SQL text to bind its parameters the host's way and
// to spot the statements the bridge refuses. Literals, quoted names and
// comments are skipped so a "$1" or "ATTACH" inside them is not mistaken for
// SQL.

export interface SqlParameters {
  // Number of anonymous "?" placeholders, in order of appearance.
  anonymous: number;
  // Numbers used by "$N" and "?N"; both bind values[N - 1].
  numbered: number[];
  // Other named placeholders (":x", "@x", "$x"): never given a value by the
  // page, so they bind NULL as an unbound SQLite parameter does.
  named: string[];
}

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

export function scanParameters(sql: string): SqlParameters {
  const out: SqlParameters = { anonymous: 0, numbered: [], named: [] };
  for (const t of tokens(sql)) {
    if (t.kind !== 'param') continue;
    if (t.text === '?') out.anonymous++;
    else if (/^[$?][0-9]+$/.test(t.text)) {
      const num = Number(t.text.slice(1));
      if (!out.numbered.includes(num)) out.numbered.push(num);
    } else if (!out.named.includes(t.text)) out.named.push(t.text);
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
