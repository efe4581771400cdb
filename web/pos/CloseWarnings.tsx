// The closing dialog's warnings: sales still queued on this device, and open sales holding payments.
import { formatDateTime, formatGnf } from '../core/format';
import type { OpenPaidSale } from './records';

export function queuedSalesWarning(count: number): string {
  return count === 1
    ? '1 vente hors ligne n\'est pas encore envoyée… Synchronisez avant de clôturer : reçue après la clôture, elle sera comptée à part dans le rapport Z.'
    : count + ' ventes hors ligne ne sont pas encore envoyées… Synchronisez avant de clôturer : reçues après la clôture, elles seront comptées à part dans le rapport Z.';
}

// What the closing dialog warns of.
export interface CloseChecks {
  queued: number;
  openPaid: OpenPaidSale[];
}

export function CloseWarnings({ checks, syncing, onSync }: { checks: CloseChecks; syncing: boolean; onSync: () => void }) {
  return (
    <>
      {checks.queued > 0 && (
        <div className="alert alert-warning" role="alert" data-testid="close-queued-warning">
          <p className="mb-2">{queuedSalesWarning(checks.queued)}</p>
          <button type="button" className="btn btn-sm btn-warning" disabled={syncing} onClick={onSync}>
            <i className="ri-refresh-line me-1" />
            {syncing ? 'Synchronisation…' : 'Synchroniser maintenant'}
          </button>
        </div>
      )}
      {checks.openPaid.length > 0 && (
        <div className="alert alert-warning" role="alert" data-testid="close-open-paid-warning">
          <p className="mb-1">
            Des ventes non clôturées ont des paiements enregistrés : leur argent est compté à part dans le rapport Z tant
            qu'elles ne sont pas encaissées.
          </p>
          <ul className="mb-0">
            {checks.openPaid.map((sale) => (
              <li key={sale.id}>
                Vente n° {sale.id} du {formatDateTime(sale.created_at)} : {formatGnf(sale.paid)} payés sur {formatGnf(sale.total)}
              </li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}
