// The user menu of the top bar: profile, device settings, lock, sign-out and About.
import { useRef, useState, type ComponentType } from 'react';
import { useNavigate } from 'react-router-dom';
import { labelOf, lockNow, ROLE_LABELS, useAuth } from '../auth';
import { isDesktopShell } from '../desktop';
import type { User } from '../records';
import { AboutDialog } from './AboutDialog';
import { AppVersion } from './AppVersion';
import { DeviceSettingsDialog } from './DeviceSettingsDialog';
import { usePressOutside } from '../components/usePressOutside';

export function userInitials(fullName: string | null | undefined): string {
  const words = (fullName ?? '').trim().split(/\s+/).filter(Boolean);
  const initials = words
    .slice(0, 2)
    .map((w) => w[0])
    .join('')
    .toUpperCase();
  return initials || '?';
}

type Dialog = 'profile' | 'device' | 'about' | null;

interface Props {
  user: User;
  ProfileDialog: ComponentType<{ open: boolean; onClose: () => void }>;
  TicketPrinterPanel?: ComponentType;
}

export function UserMenu({ user, ProfileDialog, TicketPrinterPanel }: Props) {
  const { logout } = useAuth();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);

  usePressOutside(boxRef, open, () => setOpen(false));

  // A plain list of buttons under a disclosure: the arrows move between them, Escape closes it and
  // gives the focus back to the button.
  const onPanelKey = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      setOpen(false);
      toggleRef.current?.focus();
      return;
    }
    if (!['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(event.key)) return;
    const items = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('.dropdown-item')];
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const next =
      event.key === 'Home' ? 0 : event.key === 'End' ? items.length - 1 : event.key === 'ArrowDown' ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next].focus();
  };

  const pick = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  return (
    <div className="dropdown ms-sm-3 header-item topbar-user" ref={boxRef}>
      <button
        ref={toggleRef}
        type="button"
        className="btn"
        aria-expanded={open}
        aria-controls="user-menu-panel"
        data-testid="user-menu-button"
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(event) => {
          // Down from the button opens the list on its first entry.
          if (event.key !== 'ArrowDown') return;
          event.preventDefault();
          setOpen(true);
          window.requestAnimationFrame(() => boxRef.current?.querySelector<HTMLButtonElement>('.dropdown-item')?.focus());
        }}
      >
        <span className="d-flex align-items-center">
          <span className="header-profile-user avatar-title rounded-circle">
            {userInitials(user.full_name)}
          </span>
          <span className="text-start ms-xl-2 d-none d-xl-block">
            <span className="user-name-text">{user.full_name}</span>
            <span className="user-name-sub-text">{labelOf(ROLE_LABELS, user.role)}</span>
          </span>
        </span>
      </button>
      {open && (
        <div
          id="user-menu-panel"
          className="dropdown-menu dropdown-menu-end show"
          data-bs-popper="static"
          data-testid="user-menu"
          onKeyDown={onPanelKey}
        >
          <div className="dropdown-header h6">Bienvenue {user.full_name} !</div>
          <button type="button" className="dropdown-item" onClick={pick(() => setDialog('profile'))}>
            <i className="ri-account-circle-line text-muted fs-16 align-middle me-1" />
            Mon profil
          </button>
          <button type="button" className="dropdown-item" onClick={pick(() => setDialog('device'))}>
            <i className="ri-computer-line text-muted fs-16 align-middle me-1" />
            Réglages du poste
          </button>
          {isDesktopShell() && (
            <button
              type="button"
              className="dropdown-item"
             
              onClick={pick(lockNow)}
            >
              <i className="ri-lock-2-line text-muted fs-16 align-middle me-1" />
              Verrouiller
            </button>
          )}
          <button
            type="button"
            className="dropdown-item"
           
            onClick={pick(() => {
              logout();
              navigate('/login', { replace: true });
            })}
          >
            <i className="ri-logout-box-r-line text-muted fs-16 align-middle me-1" />
            Deconnexion
          </button>
          <div className="dropdown-divider" />
          <button type="button" className="dropdown-item" onClick={pick(() => setDialog('about'))}>
            <i className="ri-information-line text-muted fs-16 align-middle me-1" />
            À propos
            <small className="d-block text-muted">
              <AppVersion />
            </small>
          </button>
        </div>
      )}
      <ProfileDialog open={dialog === 'profile'} onClose={() => setDialog(null)} />
      <DeviceSettingsDialog open={dialog === 'device'} onClose={() => setDialog(null)} TicketPrinterPanel={TicketPrinterPanel} />
      <AboutDialog open={dialog === 'about'} onClose={() => setDialog(null)} />
    </div>
  );
}
