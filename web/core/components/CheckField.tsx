import type { InputHTMLAttributes, ReactNode } from 'react';
import { classes } from './classes';

export interface CheckFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'id' | 'type' | 'checked' | 'onChange' | 'role'> {
  label: ReactNode;
  id: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  // Shown as an on/off switch rather than a box.
  toggle?: boolean;
  hint?: ReactNode;
  small?: boolean;
}

// A checkbox with its label after it; the hint goes under both.
export function CheckField({ label, id, checked, onChange, toggle, hint, small, ...input }: CheckFieldProps) {
  const space = small ? 'mb-2' : hint !== undefined ? 'mb-1' : 'mb-3';
  return (
    <>
      <div className={classes('form-check', toggle && 'form-switch', space)}>
        <input
          id={id}
          className="form-check-input"
          type="checkbox"
          role={toggle ? 'switch' : undefined}
          checked={checked}
          onChange={(e) => onChange(e.target.checked)}
          {...input}
        />
        <label className={classes('form-check-label', small && 'fs-13')} htmlFor={id}>
          {label}
        </label>
      </div>
      {hint !== undefined && <div className={small ? 'form-text mb-2' : 'form-text mb-3'}>{hint}</div>}
    </>
  );
}
