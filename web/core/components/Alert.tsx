import { useState, type ReactNode } from 'react';

export interface AlertProps {
  tone: string;
  children?: ReactNode;
  onClose?: () => void;
  className?: string;
  testId?: string;
}

export function Alert({ tone, children, onClose, className, testId }: AlertProps) {
  const [hidden, setHidden] = useState(false);
  if (hidden) return null;
  return (
    <div
      className={'alert alert-' + tone + ' alert-dismissible' + (className ? ' ' + className : '')}
      role={tone === 'danger' ? 'alert' : 'status'}
      data-testid={testId}
    >
      {children}
      <button
        type="button"
        className="btn-close"
        aria-label="Fermer le message"
        onClick={() => (onClose ? onClose() : setHidden(true))}
      />
    </div>
  );
}
