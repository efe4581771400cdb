// The alerts bell of the top bar: polls the local server every minute and lists what it reports.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchNotifications } from '../coreApi';
import { NotificationsDialog } from './NotificationsDialog';
import { usePressOutside } from '../components/usePressOutside';
import {
  NOTIFICATION_LEVELS,
  NOTIFICATIONS_POLL_MS,
  badgeText,
  notificationLevel,
  type Notification,
} from './notifications';

export function NotificationsBell() {
  const [items, setItems] = useState<Notification[]>([]);

  const load = useCallback(async () => {
    try {
      setItems(await fetchNotifications());
    } catch {
      setItems([]);
    }
  }, []);

  useEffect(() => {
    void load();
    const timer = window.setInterval(() => void load(), NOTIFICATIONS_POLL_MS);
    return () => window.clearInterval(timer);
  }, [load]);

  return <BellMenu items={items} onRefresh={load} />;
}

// The bell, its drop-down and the dialog, for a given list of alerts.
export function BellMenu({ items, onRefresh }: { items: Notification[]; onRefresh: () => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);

  usePressOutside(boxRef, open, () => setOpen(false));

  return (
    <div className="dropdown topbar-head-dropdown ms-1 header-item" ref={boxRef}>
      <button
        type="button"
        className="btn btn-icon btn-topbar btn-ghost-secondary rounded-circle position-relative"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {/* Named by its text, so the count it shows is part of its name. */}
        <span className="visually-hidden">Alertes</span>
        <i className="bx bx-bell fs-22" />
        {items.length > 0 && (
          <span className="position-absolute topbar-badge fs-10 translate-middle badge rounded-pill bg-danger" data-testid="notifications-badge">
            {badgeText(items.length)}
            <span className="visually-hidden">alertes</span>
          </span>
        )}
      </button>
      {open && (
        <div className="dropdown-menu dropdown-menu-end show p-0 notifications-dropdown" data-bs-popper="static" data-testid="notifications-dropdown">
          <h6 className="m-0 px-3 py-2 border-bottom">Alertes ({items.length})</h6>
          <div className="notifications-list">
            {items.length === 0 ? (
              <div className="text-center text-muted p-4">
                <i className="ri-checkbox-circle-line fs-24 d-block mb-1" />
                Aucune alerte.
              </div>
            ) : (
              items.map((n, i) => {
                const level = NOTIFICATION_LEVELS[notificationLevel(n)];
                return (
                  <div key={i} className="d-flex gap-2 px-3 py-2 border-bottom">
                    <span className={`notification-dot rounded-circle mt-2 ${level.dot}`} />
                    <div>
                      <div className="fw-semibold">
                        <i className={`${level.icon} me-1`} />
                        {n.title}
                      </div>
                      <small className="text-muted">{n.message}</small>
                    </div>
                  </div>
                );
              })
            )}
          </div>
          <div className="p-2 text-center border-top">
            <button
              type="button"
              className="btn btn-link btn-sm"
              data-testid="notifications-see-all"
              onClick={() => {
                setOpen(false);
                setDialogOpen(true);
              }}
            >
              Voir toutes les notifications
            </button>
          </div>
        </div>
      )}
      <NotificationsDialog open={dialogOpen} onClose={() => setDialogOpen(false)} items={items} onRefresh={onRefresh} />
    </div>
  );
}
