// The page of a role whose screens show without the back-office frame (the field agent): a bar with
// who is signed in and the way out, above the screen.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { labelOf, ROLE_LABELS, useAuth } from '../core/auth';

export function FramelessFrame({ children }: { children: ReactNode }) {
  const { user, logout } = useAuth();
  const navigate = useNavigate();
  return (
    <>
      <header className="d-flex align-items-center gap-2 px-3 py-2 border-bottom bg-white" data-testid="frameless-bar">
        <span className="flex-grow-1 min-w-0 text-truncate">
          <span className="fw-semibold">{user?.full_name}</span>
          {user && <span className="text-muted small ms-2">{labelOf(ROLE_LABELS, user.role)}</span>}
        </span>
        <button
          type="button"
          className="btn btn-outline-secondary"
          style={{ minHeight: 40 }}
          onClick={() => {
            logout();
            navigate('/login', { replace: true });
          }}
        >
          <i className="ri-logout-box-r-line me-1" aria-hidden="true" />
          Se déconnecter
        </button>
      </header>
      <main>{children}</main>
    </>
  );
}
