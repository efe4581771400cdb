import type { ReactNode } from 'react';

export interface CardProps {
  title?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  className?: string;
}

export function Card({ title, actions, children, className }: CardProps) {
  return (
    <div className={'card' + (className ? ' ' + className : '')}>
      {(title !== undefined || actions !== undefined) && (
        <div className="card-header d-flex align-items-center">
          <h5 className="card-title mb-0 flex-grow-1">{title}</h5>
          {actions}
        </div>
      )}
      <div className="card-body">{children}</div>
    </div>
  );
}
