import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { markModalOpen } from './bodyLock';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: 'sm' | 'lg' | 'xl';
  headerClassName?: string;
}

// Closes only through onClose: Escape anywhere, the close button, or the owner's buttons.
// A click outside the dialog does nothing, so a half-filled form is never lost by a stray click.
export function Modal({ open, onClose, title, children, footer, size, headerClassName = 'bg-light' }: ModalProps) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    if (!open) return;
    const release = markModalOpen();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      release();
    };
  }, [open]);

  if (!open) return null;
  return createPortal(
    <>
      <div className="modal-backdrop fade show" />
      <div className="modal fade show" style={{ display: 'block' }} role="dialog" aria-modal="true" tabIndex={-1}>
        <div className={'modal-dialog modal-dialog-centered' + (size ? ' modal-' + size : '')}>
          <div className="modal-content border-0 shadow">
            <div className={'modal-header p-3 ' + headerClassName}>
              <h5 className="modal-title">{title}</h5>
              <button type="button" className="btn-close" aria-label="Close" onClick={() => closeRef.current()} />
            </div>
            {children}
            {footer !== undefined && <div className="modal-footer">{footer}</div>}
          </div>
        </div>
      </div>
    </>,
    document.body,
  );
}
