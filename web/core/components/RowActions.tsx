import {
  Children,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { Link } from 'react-router-dom';

const MARGIN = 8;

export interface MenuBox {
  width: number;
  height: number;
}

export interface AnchorBox {
  top: number;
  right: number;
  bottom: number;
}

// Under the button, right edges aligned, kept 8 px inside the viewport; upwards when it would
// run past the bottom.
export function placeMenu(anchor: AnchorBox, menu: MenuBox, viewport: { width: number; height: number }) {
  const left = Math.max(MARGIN, Math.min(anchor.right - menu.width, viewport.width - menu.width - MARGIN));
  let top = anchor.bottom + 4;
  if (top + menu.height + MARGIN > viewport.height) top = Math.max(MARGIN, anchor.top - menu.height - 4);
  return { left, top };
}

export interface RowActionsProps {
  children?: ReactNode;
}

export function RowActions({ children }: RowActionsProps) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const entries = Children.toArray(children);

  // Beside the button, where it is now.
  const follow = useCallback(() => {
    const button = buttonRef.current;
    const menu = menuRef.current;
    if (!button || !menu) return;
    setPlace(
      placeMenu(button.getBoundingClientRect(), { width: menu.offsetWidth, height: menu.offsetHeight }, {
        width: window.innerWidth,
        height: window.innerHeight,
      }),
    );
  }, []);

  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    follow();
  }, [open, follow]);

  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    const onPress = (event: globalThis.MouseEvent) => {
      const target = event.target as Node;
      if (menuRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      close();
      buttonRef.current?.focus();
    };
    // A scroll moves the menu with its button, and closes it only once the button is out of view:
    // a scroll still under way as the menu opens (the button brought into view, then clicked)
    // must not close it.
    const onScroll = () => {
      const rect = buttonRef.current?.getBoundingClientRect();
      if (rect && (rect.bottom <= 0 || rect.top >= window.innerHeight)) close();
      else follow();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [open, follow]);

  if (entries.length === 0) return null;

  const onToggle = (event: MouseEvent) => {
    event.stopPropagation();
    setOpen((was) => !was);
  };
  const menuStyle: CSSProperties = {
    position: 'fixed',
    left: place?.left ?? 0,
    top: place?.top ?? 0,
    minWidth: 220,
    maxWidth: 'calc(100vw - 16px)',
    zIndex: 2000,
    visibility: place ? 'visible' : 'hidden',
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className="btn btn-sm btn-soft-secondary"
        title="Actions"
        aria-label="Actions"
        aria-haspopup="menu"
        aria-expanded={open}
        data-testid="row-actions"
        onClick={onToggle}
      >
        <i className="ri-more-2-fill" />
      </button>
      {open &&
        createPortal(
          <div
            ref={menuRef}
            className="dropdown-menu show shadow"
            role="menu"
            data-testid="row-actions-menu"
            style={menuStyle}
            onClick={(event) => {
              // The portal still bubbles through React to the row; the entry has run by now.
              event.stopPropagation();
              setOpen(false);
            }}
          >
            {children}
          </div>,
          document.body,
        )}
    </>
  );
}

export interface RowActionItemProps {
  icon: string;
  label: ReactNode;
  tone?: string;
  onClick?: () => void;
  to?: string;
  disabled?: boolean;
  testId?: string;
}

export function RowActionItem({ icon, label, tone = 'secondary', onClick, to, disabled, testId }: RowActionItemProps) {
  const danger = tone === 'danger';
  const className =
    'dropdown-item d-flex align-items-center gap-2 text-nowrap' + (danger ? ' text-danger' : '') + (disabled ? ' disabled' : '');
  const content = (
    <>
      <i className={icon + (danger ? '' : ' text-' + tone)} />
      <span>{label}</span>
    </>
  );
  if (to) {
    return (
      <Link to={to} className={className} role="menuitem" data-testid={testId} onClick={() => onClick?.()}>
        {content}
      </Link>
    );
  }
  return (
    <button
      type="button"
      className={className}
      role="menuitem"
      data-testid={testId}
      disabled={disabled}
      onClick={() => onClick?.()}
    >
      {content}
    </button>
  );
}
