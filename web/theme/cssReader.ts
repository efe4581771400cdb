// A small CSS reader for the build steps that cut style sheets: top-level statements, comments
// dropped, strings respected.

export interface Statement {
  prelude: string;
  body: string | null; // null for a statement ended by ";"
}

export function stripComments(css: string): string {
  let out = '';
  let quote = '';
  for (let i = 0; i < css.length; i++) {
    const c = css[i];
    if (quote) {
      out += c;
      if (c === '\\') out += css[++i] ?? '';
      else if (c === quote) quote = '';
    } else if (c === '"' || c === "'") {
      quote = c;
      out += c;
    } else if (c === '/' && css[i + 1] === '*') {
      const end = css.indexOf('*/', i + 2);
      i = end < 0 ? css.length : end + 1;
    } else {
      out += c;
    }
  }
  return out;
}

export function statements(css: string): Statement[] {
  const out: Statement[] = [];
  let i = 0;
  while (i < css.length) {
    let prelude = '';
    let quote = '';
    while (i < css.length) {
      const c = css[i];
      if (quote) {
        if (c === '\\') prelude += c + (css[++i] ?? '');
        else prelude += c;
        if (c === quote) quote = '';
      } else if (c === '"' || c === "'") {
        quote = c;
        prelude += c;
      } else if (c === '{' || c === ';') {
        break;
      } else {
        prelude += c;
      }
      i++;
    }
    if (i >= css.length) break;
    if (css[i] === ';') {
      out.push({ prelude: prelude.trim(), body: null });
      i++;
      continue;
    }
    let depth = 1;
    const start = ++i;
    quote = '';
    for (; i < css.length && depth > 0; i++) {
      const c = css[i];
      if (quote) {
        if (c === '\\') i++;
        else if (c === quote) quote = '';
      } else if (c === '"' || c === "'") quote = c;
      else if (c === '{') depth++;
      else if (c === '}') depth--;
    }
    out.push({ prelude: prelude.trim(), body: css.slice(start, i - 1) });
  }
  return out;
}

// Splits on commas outside parentheses and brackets.
export function splitSelectors(selector: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = '';
  for (const c of selector) {
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    if (c === ',' && depth === 0) {
      parts.push(current.trim());
      current = '';
    } else current += c;
  }
  if (current.trim()) parts.push(current.trim());
  return parts;
}
