import type { ReactNode } from 'react';

export interface FieldProps {
  label: ReactNode;
  htmlFor?: string;
  children?: ReactNode;
  hint?: ReactNode;
  col?: number;
  // The tighter form of settings panels: smaller label, less space below.
  small?: boolean;
}

export function Field({ label, htmlFor, children, hint, col, small }: FieldProps) {
  const block = (
    <div className={small ? 'mb-2' : 'mb-3'}>
      <label className={small ? 'form-label fs-13 mb-1' : 'form-label'} htmlFor={htmlFor}>
        {label}
      </label>
      {children}
      {hint !== undefined && <div className="form-text">{hint}</div>}
    </div>
  );
  return col ? <div className={'col-md-' + col}>{block}</div> : block;
}
