import { useEffect, useId, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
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

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[inert]') && el.getClientRects().length > 0);
}

// While a dialog is open everything else in the page is inert: neither the mouse, Tab nor a screen
// reader reaches it. Gives back the state it found.
function makeRestInert(keep: HTMLElement): () => void {
  const changed: HTMLElement[] = [];
  for (const el of [...document.body.children]) {
    if (el === keep || !(el instanceof HTMLElement) || el.inert) continue;
    el.inert = true;
    changed.push(el);
  }
  return () => changed.forEach((el) => (el.inert = false));
}

// Keeps Tab and Shift+Tab inside the dialog, going round at either end.
export function trapTab(event: ReactKeyboardEvent<HTMLElement>, root: HTMLElement | null): void {
  if (event.key !== 'Tab' || !root) return;
  const items = focusableIn(root);
  if (items.length === 0) {
    event.preventDefault();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !root.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !root.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

// The focus goes into the dialog when it opens (to a field that asked for it, else the first
// field, else the dialog itself) and back to what opened it when it closes.
export function useDialogFocus(
  open: boolean,
  box: React.RefObject<HTMLElement | null>,
  container?: React.RefObject<HTMLElement | null>,
  returnFocus = true,
) {
  // Taken while rendering the opening: by the time effects run a field may have taken the focus.
  const opener = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  wasOpen.current = open;
  useEffect(() => {
    if (!open) return;
    const from = opener.current;
    const root = box.current;
    const restore = container?.current ? makeRestInert(container.current) : () => undefined;
    if (root && !root.contains(document.activeElement)) {
      const field = root.querySelector<HTMLElement>('input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled])');
      (field ?? root).focus();
    }
    return () => {
      restore();
      if (returnFocus && from && from.isConnected && from !== document.body) from.focus();
    };
  }, [open, box, container, returnFocus]);
}

// Closes only through onClose: Escape anywhere, the close button, or the owner's buttons.
// A click outside the dialog does nothing, so a half-filled form is never lost by a stray click.
export function Modal({ open, onClose, title, children, footer, size, headerClassName = 'bg-light' }: ModalProps) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const container = useRef<HTMLDivElement>(null);
  useDialogFocus(open, box, container);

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
    <div ref={container}>
      <div className="modal-backdrop fade show" />
      <div
        ref={box}
        className="modal fade show"
        style={{ display: 'block' }}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={(event) => trapTab(event, box.current)}
      >
        <div className={'modal-dialog modal-dialog-centered' + (size ? ' modal-' + size : '')}>
          <div className="modal-content border-0 shadow">
            <div className={'modal-header p-3 ' + headerClassName}>
              <h5 className="modal-title" id={titleId}>
                {title}
              </h5>
              <button type="button" className="btn-close" aria-label="Fermer la fenêtre" onClick={() => closeRef.current()} />
            </div>
            {children}
            {footer !== undefined && <div className="modal-footer">{footer}</div>}
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
