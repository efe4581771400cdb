// The register's banners about sales made without the local server: the information text (with
// the ticket of the last queued sale), the sales waiting for synchronisation, and the refused ones.
import { DISCARD_CONFIRM, pendingText, refusedHeading, refusedRowText, type QueuedSale } from './offline';

export interface OfflineSaleBannersProps {
  info: string;
  lastOffline: QueuedSale | null;
  pending: number;
  rejected: readonly QueuedSale[];
  onPrint: (sale: QueuedSale) => void;
  onCloseInfo: () => void;
  onSync: () => void;
  onRetry: (reference: string) => void;
  onDiscard: (reference: string) => void;
  // Why the last discard was refused, shown on its row.
  discardError?: { reference: string; message: string } | null;
}

export function OfflineSaleBanners({
  info,
  lastOffline,
  pending,
  rejected,
  onPrint,
  onCloseInfo,
  onSync,
  onRetry,
  onDiscard,
  discardError = null,
}: OfflineSaleBannersProps) {
  return (
    <>
      {info && (
        <div className="alert alert-info alert-dismissible rounded-0 mb-0 py-2" role="status" data-testid="register-info">
          <i className="ri-cloud-line me-1" />
          {info}
          {lastOffline && (
            <button type="button" className="btn btn-sm btn-outline-info ms-2 py-0" onClick={() => onPrint(lastOffline)}>
              <i className="ri-printer-line me-1" />
              Ticket
            </button>
          )}
          <button type="button" className="btn-close py-2" aria-label="Fermer le message" onClick={onCloseInfo} />
        </div>
      )}
      {pending > 0 && (
        <div className="alert alert-warning rounded-0 mb-0 py-2 d-flex align-items-center gap-2" data-testid="offline-pending">
          <span className="flex-grow-1">{pendingText(pending)}</span>
          <button type="button" className="btn btn-sm btn-warning py-0" onClick={onSync}>
            Synchroniser
          </button>
        </div>
      )}
      {rejected.length > 0 && (
        <div className="alert alert-danger rounded-0 mb-0 py-2" data-testid="offline-refused">
          <div className="fw-semibold mb-1">{refusedHeading(rejected.length)}</div>
          {rejected.map((sale) => (
            <div key={sale.client_reference} className="d-flex flex-wrap align-items-center gap-2 small" data-testid="offline-refused-row">
              <span className="flex-grow-1">
                <code>{sale.client_reference}</code>
                {refusedRowText(sale)}
              </span>
              <button type="button" className="btn btn-sm btn-outline-danger py-0" onClick={() => onRetry(sale.client_reference)}>
                Renvoyer
              </button>
              <button
                type="button"
                className="btn btn-sm btn-danger py-0"
                aria-label="Supprimer"
                title="Supprimer"
                onClick={() => {
                  if (window.confirm(DISCARD_CONFIRM)) onDiscard(sale.client_reference);
                }}
              >
                <i className="ri-delete-bin-line" />
              </button>
              {discardError?.reference === sale.client_reference && (
                <div className="w-100 fw-semibold" role="alert" data-testid="offline-discard-error">
                  {discardError.message}
                </div>
              )}
            </div>
          ))}
        </div>
      )}
    </>
  );
}
