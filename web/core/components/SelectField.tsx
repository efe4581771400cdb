import type { ReactNode, SelectHTMLAttributes } from 'react';
import { classes } from './classes';
import { Field } from './Field';

export interface SelectOption<V extends string | number> {
  value: V;
  label: ReactNode;
  disabled?: boolean;
}

// The choices of a record of labels, in its order.
export function labelOptions<V extends string>(labels: Readonly<Record<V, string>>): SelectOption<V>[] {
  return (Object.keys(labels) as V[]).map((value) => ({ value, label: labels[value] }));
}

export interface SelectProps<V extends string | number>
  extends Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange' | 'children'> {
  value: V;
  options: readonly SelectOption<V>[];
  // Called with the option's own value, a number stays a number.
  onChange: (value: V) => void;
}

export function Select<V extends string | number>({ value, options, onChange, className, ...select }: SelectProps<V>) {
  return (
    <select
      className={classes('form-select', className)}
      value={value}
      onChange={(e) => {
        const picked = options.find((o) => String(o.value) === e.target.value);
        if (picked) onChange(picked.value);
      }}
      {...select}
    >
      {options.map((o, i) => (
        <option key={i + ':' + o.value} value={o.value} disabled={o.disabled}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export interface SelectFieldProps<V extends string | number> extends Omit<SelectProps<V>, 'id'> {
  label: ReactNode;
  id: string;
  hint?: ReactNode;
  col?: number;
  small?: boolean;
}

export function SelectField<V extends string | number>({ label, id, hint, col, small, className, ...select }: SelectFieldProps<V>) {
  return (
    <Field label={label} htmlFor={id} hint={hint} col={col} small={small}>
      <Select id={id} className={classes(small && 'form-select-sm', className)} {...select} />
    </Field>
  );
}
