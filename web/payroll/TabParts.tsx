// The shells the employee page's tabs share: a card with a row of fields and its button, a list's
// delete button that asks first, and the paid / to-pay badge.
import type { ReactNode } from 'react';
import { Card } from '../core/components';
import { badgeClass } from '../core/format';

export interface FormRowCardProps {
  title: string;
  children: ReactNode;
  // The button closing the row: its text, its accessible name when the text is a sign, its width.
  button: { label: string; ariaLabel?: string; col: number; disabled: boolean; onClick: () => void };
}

export function FormRowCard({ title, children, button }: FormRowCardProps) {
  return (
    <Card title={title}>
      <div className="row g-2 align-items-end">
        {children}
        <div className={'col-md-' + button.col + ' mb-3'}>
          <button type="button" className="btn btn-primary w-100" aria-label={button.ariaLabel} disabled={button.disabled} onClick={button.onClick}>
            {button.label}
          </button>
        </div>
      </div>
    </Card>
  );
}

// One field of such a row.
export function RowField({ col, children }: { col: number; children: ReactNode }) {
  return <div className={'col-md-' + col}>{children}</div>;
}

export interface RemoveButtonProps {
  label: string;
  // The browser's confirmation asked first, when given.
  confirm?: string;
  disabled: boolean;
  onRemove: () => void;
}

export function RemoveButton({ label, confirm, disabled, onRemove }: RemoveButtonProps) {
  return (
    <button
      type="button"
      className="btn btn-sm btn-outline-danger"
      disabled={disabled}
      onClick={() => {
        if (confirm === undefined || window.confirm(confirm)) onRemove();
      }}
    >
      {label}
    </button>
  );
}

export function PaidBadge({ paid, paidText, unpaidText }: { paid: boolean; paidText: string; unpaidText: string }) {
  return <span className={'badge ' + badgeClass(paid ? 'info' : 'warning')}>{paid ? paidText : unpaidText}</span>;
}
