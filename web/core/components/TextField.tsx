import type { InputHTMLAttributes, ReactNode } from 'react';
import { Field } from './Field';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'id' | 'value' | 'onChange'> {
  label: ReactNode;
  id: string;
  value: string;
  onChange: (value: string) => void;
  hint?: ReactNode;
  col?: number;
}

// A labelled one-line input bound to a string: the form fields that only hold text.
export function TextField({ label, id, value, onChange, hint, col, className, ...input }: TextFieldProps) {
  return (
    <Field label={label} htmlFor={id} hint={hint} col={col}>
      <input
        id={id}
        className={className ? 'form-control ' + className : 'form-control'}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        {...input}
      />
    </Field>
  );
}
