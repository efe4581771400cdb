// Every current alert, filtered by urgency, type and text, each leading to the screen concerned.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Modal } from '../components';
import {
  NOTIFICATION_LEVELS,
  distinctTypeLabels,
  filterNotifications,
  notificationLevel,
  notificationLink,
  notificationTypeLabel,
  type Notification,
  type NotificationFilters,
  type NotificationLevel,
} from './notifications';

interface Props {
  open: boolean;
  onClose: () => void;
  items: Notification[];
  onRefresh: () => Promise<void>;
}

const LEVEL_BUTTONS: { level: NotificationFilters['level']; label: string }[] = [
  { level: 'all', label: 'Toutes' },
  { level: 'danger', label: NOTIFICATION_LEVELS.danger.label },
  { level: 'warning', label: NOTIFICATION_LEVELS.warning.label },
  { level: 'info', label: NOTIFICATION_LEVELS.info.label },
];

export function NotificationsDialog({ open, onClose, items, onRefresh }: Props) {
  const navigate = useNavigate();
  // Kept while the frame stays mounted, across closings of the dialog.
  const [filters, setFilters] = useState<NotificationFilters>({ level: 'all', type: 'all', search: '' });
  const [refreshing, setRefreshing] = useState(false);

  const typeLabels = distinctTypeLabels(items);
  const kept = filterNotifications(items, filters);
  const countOf = (level: NotificationFilters['level']) =>
    level === 'all' ? items.length : items.filter((n) => notificationLevel(n) === level).length;

  const refresh = async () => {
    setRefreshing(true);
    try {
      await onRefresh();
    } finally {
      setRefreshing(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={`Notifications (${items.length})`}
      footer={
        <button type="button" className="btn btn-light" onClick={onClose}>
          Fermer
        </button>
      }
    >
      <div className="modal-body" data-testid="notifications-dialog">
        <div className="d-flex flex-wrap align-items-center gap-2 mb-3">
          <div className="btn-group btn-group-sm" role="group" aria-label="Urgence">
            {LEVEL_BUTTONS.map(({ level, label }) => (
              <button
                key={level}
                type="button"
                className={`btn ${filters.level === level ? 'btn-primary' : 'btn-outline-primary'}`}
                aria-pressed={filters.level === level}
                onClick={() => setFilters((f) => ({ ...f, level }))}
              >
                {label} ({countOf(level)})
              </button>
            ))}
          </div>
          {typeLabels.length > 1 && (
            <select
              className="form-select form-select-sm w-auto"
              aria-label="Type d'alerte"
              value={filters.type}
              onChange={(e) => setFilters((f) => ({ ...f, type: e.target.value }))}
            >
              <option value="all">Tous les types</option>
              {typeLabels.map((label) => (
                <option key={label} value={label}>
                  {label}
                </option>
              ))}
            </select>
          )}
          <input
            type="search"
            className="form-control form-control-sm"
            style={{ width: 220 }}
            placeholder="Rechercher…"
            aria-label="Rechercher une notification"
            value={filters.search}
            onChange={(e) => setFilters((f) => ({ ...f, search: e.target.value }))}
          />
          <button
            type="button"
            className="btn btn-sm btn-soft-secondary ms-auto"
            title="Actualiser"
            aria-label="Actualiser"
            disabled={refreshing}
            onClick={() => void refresh()}
          >
            <i className="ri-refresh-line" />
          </button>
        </div>
        {kept.length === 0 ? (
          <div className="text-center text-muted py-4">
            <i className="ri-checkbox-circle-line fs-24 d-block mb-1" />
            {items.length === 0 ? 'Aucune notification.' : 'Aucune notification ne correspond à ces filtres.'}
          </div>
        ) : (
          <div className="notifications-dialog-list" data-testid="notifications-dialog-list">
            {kept.map((n, i) => {
              const level: NotificationLevel = notificationLevel(n);
              const link = notificationLink(n);
              return (
                <div key={i} className="d-flex gap-2 py-2 border-bottom" data-testid="notification-row">
                  <span className={`notification-dot rounded-circle mt-2 ${NOTIFICATION_LEVELS[level].dot}`} />
                  <div className="flex-grow-1">
                    <div className="fw-semibold">
                      <i className={`${NOTIFICATION_LEVELS[level].icon} me-1`} />
                      {n.title} <span className="badge bg-light text-body ms-1">{notificationTypeLabel(n)}</span>
                    </div>
                    <div className="text-muted small">{n.message}</div>
                  </div>
                  {link && (
                    <button
                      type="button"
                      className="btn btn-sm btn-soft-primary align-self-center"
                      onClick={() => {
                        onClose();
                        navigate(link.to);
                      }}
                    >
                      {link.label}
                    </button>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </Modal>
  );
}
