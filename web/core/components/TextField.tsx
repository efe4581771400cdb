import { forwardRef, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from 'react';
import { classes } from './classes';
import { Field } from './Field';

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'> {
  value: string;
  onChange: (value: string) => void;
}

// A one-line input bound to a string, for the places that label it otherwise (a table cell, a placeholder).
export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput(
  { value, onChange, className, ...input },
  ref,
) {
  return (
    <input
      ref={ref}
      className={classes('form-control', className)}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      {...input}
    />
  );
});

export interface TextFieldProps extends Omit<TextInputProps, 'id'> {
  label: ReactNode;
  id: string;
  hint?: ReactNode;
  col?: number;
  small?: boolean;
}

// A labelled one-line input bound to a string: the form fields that only hold text.
export function TextField({ label, id, hint, col, small, className, ...input }: TextFieldProps) {
  return (
    <Field label={label} htmlFor={id} hint={hint} col={col} small={small}>
      <TextInput id={id} className={classes(small && 'form-control-sm', className)} {...input} />
    </Field>
  );
}

export interface TextAreaFieldProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'id' | 'value' | 'onChange'> {
  label: ReactNode;
  id: string;
  value: string;
  onChange: (value: string) => void;
  hint?: ReactNode;
}

export function TextAreaField({ label, id, value, onChange, hint, className, ...area }: TextAreaFieldProps) {
  return (
    <Field label={label} htmlFor={id} hint={hint}>
      <textarea
        id={id}
        className={classes('form-control', className)}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        {...area}
      />
    </Field>
  );
}
