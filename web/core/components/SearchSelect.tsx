import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { eachWhenIdle } from '../idle';
import { usePressOutside } from './usePressOutside';

export interface SearchSelectOption {
  value: string;
  label: string;
  hint?: string;
}

// Options made only when read: a chooser over tens of thousands of records draws fifty of them, and
// making an object for each record up front is that many more for the collector as the list opens.
export interface SearchSelectSource {
  readonly length: number;
  // The option at `index`, made afresh at each call.
  at(index: number): SearchSelectOption;
  // What a search looks in, without making the option: `searchedText` of its label and hint.
  searched(index: number): string;
  find(value: string): SearchSelectOption | undefined;
}

export type SearchSelectOptions = readonly SearchSelectOption[] | SearchSelectSource;

// A source over records, one option each, made when read.
export function optionsOf<T>(
  items: readonly T[],
  value: (item: T) => string,
  label: (item: T) => string,
  hint?: (item: T) => string,
): SearchSelectSource {
  const at = (index: number): SearchSelectOption => {
    const item = items[index];
    return hint ? { value: value(item), label: label(item), hint: hint(item) } : { value: value(item), label: label(item) };
  };
  return {
    length: items.length,
    at,
    searched: (index) => searchedText(label(items[index]), hint?.(items[index])),
    find: (wanted) => {
      const index = items.findIndex((item) => value(item) === wanted);
      return index < 0 ? undefined : at(index);
    },
  };
}

function sourceOf(options: SearchSelectOptions): SearchSelectSource {
  if (!Array.isArray(options)) return options as SearchSelectSource;
  const list = options as readonly SearchSelectOption[];
  return {
    length: list.length,
    at: (index) => list[index],
    searched: (index) => searchedText(list[index].label, list[index].hint),
    find: (value) => list.find((o) => o.value === value),
  };
}

export interface SearchSelectProps {
  value: string;
  onChange: (value: string) => void;
  options: SearchSelectOptions;
  placeholder?: string;
  disabled?: boolean;
  clearable?: boolean;
  id?: string;
  className?: string;
  size?: 'sm';
  autoFocus?: boolean;
}

// Characters that the decomposition leaves as they are and that have no case beyond ASCII's:
// ASCII, Latin-1's signs and spaces (U+00A0-U+00BF) and the punctuation block past its two quads
// (U+2000 and U+2001 decompose to U+2002 and U+2003), where "·" and "—" of the labels live.
const PLAIN = /^[\x20-\x7e\u00a0-\u00bf\u2002-\u206f]*$/;

// "eleve" finds "Élevé": base letters, no combining accents, lower case. A label of only plain
// characters, most labels, skips the decomposition: a list of 50,000 options folds several times
// faster.
export function fold(text: string): string {
  if (PLAIN.test(text)) return text.toLowerCase();
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

// An option's label and hint as a search reads them, folded. Folding goes piece by piece: a source
// may fold a label's shared parts once and join them.
export function searchedText(label: string, hint?: string): string {
  return fold(label) + (hint !== undefined ? '\u0000' + fold(hint) : '');
}

// The most entries a list draws: tens of thousands of options stay searchable, and a keystroke
// draws no more than these. The list shows six or seven at a time; each drawn entry costs the
// keystroke its render, style and layout.
export const SEARCH_SELECT_DRAWN = 50;

const FOLD_AHEAD_FROM = 2_000;

export interface Matches {
  drawn: SearchSelectOption[];
  // How many more match than are drawn.
  more: number;
}

export interface Matcher {
  (query: string): Matches;
  readonly size: number;
  // Folds the options' texts up to `count` ahead of a search.
  foldThrough(count: number): void;
}

// Each option's label and hint folded once per list of options, not at each keystroke, and only
// once something is typed or the browser is idle: a list opened and chosen from at once never pays it.
export function optionMatcher(options: SearchSelectOptions, cap = SEARCH_SELECT_DRAWN): Matcher {
  const source = sourceOf(options);
  const kept: string[] = [];
  const foldThrough = (count: number) => {
    for (let i = kept.length; i < Math.min(count, source.length); i++) kept.push(source.searched(i));
  };
  const match = (query: string): Matches => {
    const q = fold(query);
    const drawn: SearchSelectOption[] = [];
    if (q === '') {
      for (let i = 0; i < source.length && i < cap; i++) drawn.push(source.at(i));
      return { drawn, more: source.length - drawn.length };
    }
    foldThrough(source.length);
    let count = 0;
    for (let i = 0; i < kept.length; i++) {
      if (!kept[i].includes(q)) continue;
      if (count < cap) drawn.push(source.at(i));
      count++;
    }
    return { drawn, more: count - drawn.length };
  };
  return Object.assign(match, { size: source.length, foldThrough });
}

export function moreMatchesText(more: number): string {
  return more === 1 ? '1 autre résultat : précisez la recherche.' : `${more} autres résultats : précisez la recherche.`;
}

export function SearchSelect({
  value,
  onChange,
  options,
  placeholder = '— choisir —',
  disabled = false,
  clearable = false,
  id,
  className = '',
  size,
  autoFocus = false,
}: SearchSelectProps) {
  const generated = useId();
  const inputId = id ?? 'search-select-' + generated.replace(/:/g, '');
  const listId = inputId + '-list';
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const chosen = useMemo(() => (value === '' ? undefined : sourceOf(options).find(value)), [options, value]);
  const matcher = useMemo(() => optionMatcher(options), [options]);
  const { drawn: shown, more } = useMemo(() => matcher(query), [matcher, query]);
  // A long list's texts folded while the browser is idle, so that the first keystroke finds them.
  useEffect(() => {
    if (matcher.size < FOLD_AHEAD_FROM) return;
    return eachWhenIdle(matcher.size, (i) => matcher.foldThrough(i + 1));
  }, [matcher]);

  function openList() {
    if (open || disabled) return;
    const at = shown.findIndex((o) => o.value === value);
    setHighlight(at >= 0 ? at : 0);
    setOpen(true);
  }

  function closeList() {
    setOpen(false);
    setQuery('');
  }

  function choose(option: SearchSelectOption) {
    onChange(option.value);
    closeList();
    inputRef.current?.blur();
  }

  usePressOutside(rootRef, open, closeList);

  useEffect(() => {
    if (!open) return;
    const item = listRef.current?.children[highlight] as HTMLElement | undefined;
    item?.scrollIntoView?.({ block: 'nearest' });
  }, [open, highlight]);

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (disabled) return;
    if (!open) {
      if (event.key === 'ArrowDown' || event.key === 'Enter') {
        event.preventDefault();
        openList();
      }
      return;
    }
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(shown.length - 1, 0)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const option = shown[highlight];
      if (option) choose(option);
    } else if (event.key === 'Escape') {
      closeList();
    }
  }

  const inputClass = 'form-control' + (size === 'sm' ? ' form-control-sm' : '') + (className ? ' ' + className : '');
  const showClear = clearable && value !== '' && !disabled;

  return (
    <div ref={rootRef} className="position-relative search-select">
      <input
        ref={inputRef}
        id={inputId}
        type="text"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        autoComplete="off"
        className={inputClass}
        style={showClear ? { paddingRight: '2rem' } : undefined}
        value={open ? query : (chosen?.label ?? '')}
        title={open ? undefined : chosen?.label}
        placeholder={chosen && !open ? undefined : placeholder}
        disabled={disabled}
        autoFocus={autoFocus}
        onFocus={openList}
        onClick={openList}
        onKeyDown={onKeyDown}
        onChange={(event) => {
          setQuery(event.target.value);
          setHighlight(0);
          if (!open) setOpen(true);
        }}
      />
      {showClear && (
        <button
          type="button"
          className="btn btn-link btn-sm position-absolute top-50 end-0 translate-middle-y text-muted px-2"
          aria-label="Effacer"
          tabIndex={-1}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => {
            onChange('');
            closeList();
          }}
        >
          <i className="ri-close-line" />
        </button>
      )}
      {open && (
        <ul
          ref={listRef}
          id={listId}
          role="listbox"
          className="list-group position-absolute w-100 shadow mt-1"
          style={{ maxHeight: 260, overflowY: 'auto', zIndex: 1056 }}
        >
          {shown.length === 0 ? (
            <li className="list-group-item text-muted small">Aucun résultat</li>
          ) : (
            shown.map((option, index) => {
              const active = index === highlight;
              return (
                <li
                  key={option.value}
                  role="option"
                  aria-selected={option.value === value}
                  className={
                    'list-group-item list-group-item-action d-flex align-items-center gap-2' +
                    (active ? ' active' : '') +
                    (option.value === value ? ' fw-semibold' : '')
                  }
                  style={{ cursor: 'pointer' }}
                  title={option.hint ? option.label + ' · ' + option.hint : option.label}
                  onMouseEnter={() => setHighlight(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(option)}
                >
                  <span className="text-truncate flex-grow-1">{option.label}</span>
                  {option.hint && <small className={active ? '' : 'text-muted'}>{option.hint}</small>}
                </li>
              );
            })
          )}
          {more > 0 && (
            <li role="option" aria-disabled="true" aria-selected={false} className="list-group-item text-muted small fst-italic">
              {moreMatchesText(more)}
            </li>
          )}
        </ul>
      )}
    </div>
  );
}
