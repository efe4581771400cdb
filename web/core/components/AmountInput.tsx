import { useLayoutEffect, useReducer, useRef, type CSSProperties, type ChangeEvent } from 'react';
import { amountDecimals } from '../format';

const NBSP = '\u00a0';

// Digit groups with no-break spaces and a decimal comma; the owner's value stays a plain decimal.
export function displayAmount(value: string): string {
  if (value === '' || value === '-') return value;
  const negative = value.startsWith('-');
  const rest = negative ? value.slice(1) : value;
  const dot = rest.indexOf('.');
  const digits = (dot < 0 ? rest : rest.slice(0, dot)).replace(/\D/g, '');
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, NBSP);
  const shown = dot < 0 ? grouped : grouped + ',' + rest.slice(dot + 1);
  return (negative ? '-' : '') + shown;
}

export function parseAmount(text: string, allowNegative = false): string {
  const negative = allowNegative && text.trim().startsWith('-');
  let s = text.replace(/[^0-9,.\u00a0 -]/g, '').replace(/[\u00a0 -]/g, '').replace(/,/g, '.');
  const dot = s.indexOf('.');
  if (dot >= 0) {
    const decimals = s.slice(dot + 1).replace(/\./g, '').slice(0, amountDecimals());
    s = s.slice(0, dot) + '.' + decimals;
  }
  s = s.replace(/^0+(?=\d)/, '');
  if (s === '') return '';
  return negative ? '-' + s : s;
}

// Where the caret goes in the new display: after as many non-NBSP characters as before it.
export function caretAfter(display: string, count: number): number {
  if (count <= 0) return 0;
  let seen = 0;
  for (let i = 0; i < display.length; i++) {
    if (display[i] !== NBSP) seen++;
    if (seen === count) return i + 1;
  }
  return display.length;
}

export interface AmountInputProps {
  id?: string;
  className?: string;
  style?: CSSProperties;
  value: string;
  onChange: (value: string) => void;
  currency?: string;
  placeholder?: string;
  // The accessible name when no <label> points at the field.
  label?: string;
  required?: boolean;
  disabled?: boolean;
  autoFocus?: boolean;
  allowNegative?: boolean;
}

export function AmountInput({
  id,
  className = 'form-control',
  style,
  value,
  onChange,
  placeholder,
  label,
  required,
  disabled,
  autoFocus,
  allowNegative = false,
}: AmountInputProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const caret = useRef<number | null>(null);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const shown = displayAmount(value ?? '');

  useLayoutEffect(() => {
    const input = inputRef.current;
    if (caret.current === null || !input || document.activeElement !== input) return;
    const at = caretAfter(input.value, caret.current);
    caret.current = null;
    input.setSelectionRange(at, at);
  });

  function onInput(event: ChangeEvent<HTMLInputElement>) {
    const typed = event.target.value;
    const before = typed.slice(0, event.target.selectionStart ?? typed.length);
    caret.current = before.split('').filter((c) => c !== NBSP).length;
    onChange(parseAmount(typed, allowNegative));
    rerender();
  }

  return (
    <input
      ref={inputRef}
      id={id}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      className={className}
      style={style}
      value={shown}
      onChange={onInput}
      placeholder={placeholder}
      aria-label={label}
      required={required}
      disabled={disabled}
      autoFocus={autoFocus}
    />
  );
}
