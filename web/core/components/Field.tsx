import type { ReactNode } from 'react';

export interface FieldProps {
  label: ReactNode;
  htmlFor?: string;
  children?: ReactNode;
  hint?: ReactNode;
  col?: number;
}

export function Field({ label, htmlFor, children, hint, col }: FieldProps) {
  const block = (
    <div className="mb-3">
      <label className="form-label" htmlFor={htmlFor}>
        {label}
      </label>
      {children}
      {hint !== undefined && <div className="form-text">{hint}</div>}
    </div>
  );
  return col ? <div className={'col-md-' + col}>{block}</div> : block;
}
