// The top bar's three synchronisation indicators (network, waiting, refused), each with its panel.
import { useRef, useState, type ReactNode } from 'react';
import { usePressOutside } from '../core/components/usePressOutside';
import { plural, SYNC_NETWORK_STATES, useSyncStatus, type SyncStatus } from './syncStatus';

export const REASONS_SHOWN = 5;

export function counterBadge(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

export function otherChangesText(n: number): string {
  const s = n > 1 ? 's' : '';
  return `${n} autre${s} modification${s} (clients, catalogue…)`;
}

// Made on first use: only the desktop shows the last exchange, and a date format is costly to make
// while the frame's code is read.
let lastSyncFormat: Intl.DateTimeFormat | undefined;

function lastSyncText(iso: string | null): string {
  if (!iso) return 'jamais';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return 'jamais';
  lastSyncFormat ??= new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });
  return lastSyncFormat.format(date).replace(',', '');
}

interface IndicatorProps {
  testId: string;
  icon: string;
  label: string;
  badge?: { count: number; tone: 'primary' | 'danger' };
  children: ReactNode;
}

function Indicator({ testId, icon, label, badge, children }: IndicatorProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  usePressOutside(box, open, () => setOpen(false));
  const badgeText = badge ? counterBadge(badge.count) : null;
  return (
    <div className="dropdown topbar-head-dropdown ms-1 header-item" ref={box} data-testid={testId}>
      <button
        type="button"
        className="btn btn-icon btn-topbar btn-ghost-secondary rounded-circle position-relative"
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <i className={icon + ' fs-22'} />
        {badgeText && (
          <span className={`position-absolute topbar-badge fs-10 translate-middle badge rounded-pill bg-${badge!.tone}`}>
            {badgeText}
          </span>
        )}
      </button>
      {open && (
        <div className="dropdown-menu dropdown-menu-end show p-3" data-bs-popper="static" style={{ minWidth: 300 }}>
          {children}
        </div>
      )}
    </div>
  );
}

// The indicators for a given status; `SyncIndicators` feeds them from the live hook.
export function SyncIndicatorsView({ status, canRetry }: { status: SyncStatus; canRetry: boolean }) {
  const network = SYNC_NETWORK_STATES[status.network];
  const total = status.pendingSales + status.pendingOther;
  const pendingLabel = total > 0 ? total + " en attente d'envoi" : 'Tout est envoyé';
  return (
    <>
      <Indicator testId="sync-network" icon={network.icon} label={network.label}>
        <h6 className="mb-1">{network.label}</h6>
        <p className="text-muted mb-0 small">{network.detail}</p>
      </Indicator>
      <Indicator
        testId="sync-pending"
        icon="ri-upload-cloud-2-line"
        label={pendingLabel}
        badge={{ count: total, tone: 'primary' }}
      >
        <h6 className="mb-2">À envoyer au serveur ({total})</h6>
        {total === 0 ? (
          <p className="text-success mb-2">
            <i className="ri-check-line me-1" />
            Tout est envoyé.
          </p>
        ) : (
          <ul className="mb-2 ps-3">
            {status.pendingSales > 0 && <li>{plural(status.pendingSales, 'vente')}</li>}
            {status.pendingOther > 0 && (
              <li>{otherChangesText(status.pendingOther)}</li>
            )}
          </ul>
        )}
        {status.desktop && <p className="small text-muted mb-2">Dernier échange : {lastSyncText(status.lastSync)}</p>}
        {status.message && <p className="small mb-2" data-testid="sync-message">{status.message}</p>}
        <button
          type="button"
          className="btn btn-primary btn-sm w-100"
          disabled={status.busy || status.network === 'offline'}
          onClick={() => void status.syncNow()}
        >
          {status.busy ? 'Synchronisation…' : 'Synchroniser maintenant'}
        </button>
      </Indicator>
      {status.refused > 0 && (
        <Indicator
          testId="sync-refused"
          icon="ri-error-warning-line text-danger"
          label={status.refused + ' à examiner'}
          badge={{ count: status.refused, tone: 'danger' }}
        >
          <h6 className="mb-2">Refusés par le serveur ({status.refused})</h6>
          <ul className="mb-2 ps-3 small">
            {status.reasons.slice(0, REASONS_SHOWN).map((reason, i) => (
              <li key={i}>{reason}</li>
            ))}
          </ul>
          {status.desktop && canRetry && (
            <button type="button" className="btn btn-outline-danger btn-sm w-100" disabled={status.busy} onClick={() => void status.retry()}>
              Réessayer
            </button>
          )}
        </Indicator>
      )}
    </>
  );
}

export function SyncIndicators({ canRetry }: { canRetry: boolean }) {
  const status = useSyncStatus();
  return <SyncIndicatorsView status={status} canRetry={canRetry} />;
}
