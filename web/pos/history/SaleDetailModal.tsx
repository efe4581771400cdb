// One sale of the history: its numbers, payments and lines, and for a paid sale the receipt, the
// hand-over, the invoice, a return and the refund.
import { Fragment } from 'react';
import { Modal } from '../../core/components';
import { formatDateTime, formatGnf, formatQty } from '../../core/format';
import { compareMoney, parseMoney, ZERO } from '../../core/money';
import { PAYMENT_METHOD_LABELS, SALE_CHANNEL_LABELS, labelOf } from '../../core/vocabulary';
import type { Sale } from '../records';
import { CloseOnOutsideClick } from './CloseOnOutsideClick';
import { canRefund, hasReturnable, saleName } from './rules';
import { ReturnBadge, StatusBadge } from './badges';

export interface SaleDetailModalProps {
  sale: Sale | null;
  open: boolean;
  storeName: string;
  onClose: () => void;
  onReceipt: () => void;
  onHandover: () => void;
  onInvoice: () => void;
  onReturn: () => void;
  onRefund: () => void;
}

function below(price: string, displayed: string): boolean {
  return compareMoney(parseMoney(price) ?? ZERO, parseMoney(displayed) ?? ZERO) < 0;
}

export function SaleDetailModal({ sale, open, storeName, onClose, onReceipt, onHandover, onInvoice, onReturn, onRefund }: SaleDetailModalProps) {
  if (!sale) return null;
  const paid = sale.status === 'paid';
  const discounted = (parseMoney(sale.discount_amount) ?? ZERO) > ZERO;
  const title = (
    <span className="d-flex flex-wrap align-items-center gap-2">
      <span className="me-2">{'Vente ' + saleName(sale)}</span>
      {paid && (
        <>
          <button type="button" className="btn btn-sm btn-outline-secondary" title="Ticket de caisse thermique" onClick={onReceipt}>
            <i className="ri-printer-line me-1" />
            Ticket
          </button>
          {!sale.fully_delivered && (
            <button
              type="button"
              className="btn btn-sm btn-outline-success"
              title="Le client emporte ses achats"
              data-testid="detail-handover"
              onClick={onHandover}
            >
              <i className="ri-hand-coin-line me-1" />
              Remise
            </button>
          )}
          <button type="button" className="btn btn-sm btn-outline-secondary" title="Facture A4 (PDF)" onClick={onInvoice}>
            <i className="ri-file-pdf-line me-1" />
            Facture
          </button>
          {hasReturnable(sale) && (
            <button type="button" className="btn btn-sm btn-outline-warning" title="Retour partiel de marchandises + avoir" onClick={onReturn}>
              <i className="ri-arrow-go-back-line me-1" />
              Retour
            </button>
          )}
          {canRefund(sale) && (
            <button type="button" className="btn btn-sm btn-outline-danger" onClick={onRefund}>
              <i className="ri-refund-2-line me-1" />
              Rembourser
            </button>
          )}
        </>
      )}
    </span>
  );

  return (
    <Modal open={open} onClose={onClose} size="lg" title={title}>
      <div className="modal-body" data-testid="sale-detail">
        <CloseOnOutsideClick onClose={onClose} />
        <div className="row">
          <div className="col-md-6">
            <dl className="row mb-3">
              <dt className="col-5">Ticket</dt>
              <dd className="col-7">{sale.receipt_number ?? '—'}</dd>
              {sale.invoice_number && (
                <>
                  <dt className="col-5">Facture</dt>
                  <dd className="col-7">{sale.invoice_number}</dd>
                </>
              )}
              <dt className="col-5">Date</dt>
              <dd className="col-7">{formatDateTime(sale.created_at)}</dd>
              <dt className="col-5">Magasin</dt>
              <dd className="col-7">{storeName}</dd>
              <dt className="col-5">Canal</dt>
              <dd className="col-7">{labelOf(SALE_CHANNEL_LABELS, sale.channel)}</dd>
              <dt className="col-5">Statut</dt>
              <dd className="col-7 d-flex gap-1">
                <StatusBadge status={sale.status} />
                {sale.has_returns && <ReturnBadge />}
              </dd>
            </dl>
          </div>
          <div className="col-md-6">
            <dl className="row mb-3" data-testid="detail-payments">
              {sale.payments.map((p) => (
                <Fragment key={p.id}>
                  <dt className="col-6 fw-normal">{labelOf(PAYMENT_METHOD_LABELS, p.method)}</dt>
                  <dd className="col-6 text-end">{formatGnf(p.amount)}</dd>
                </Fragment>
              ))}
              {discounted && (
                <>
                  <dt className="col-6 fw-normal">Remise</dt>
                  <dd className="col-6 text-end">{'− ' + formatGnf(sale.discount_amount)}</dd>
                </>
              )}
              <dt className="col-6">Total</dt>
              <dd className="col-6 text-end fw-bold">{formatGnf(sale.total_amount)}</dd>
            </dl>
          </div>
        </div>
        <table className="table table-sm align-middle mb-0">
          <thead>
            <tr>
              <th>Article</th>
              <th className="text-end">Qté</th>
              <th className="text-end">P.U. affiché</th>
              <th className="text-end">P.U. vendu</th>
              <th className="text-end">Total</th>
            </tr>
          </thead>
          <tbody>
            {sale.items.map((item) => (
              <tr key={item.id}>
                <td>{item.label}</td>
                <td className="text-end">{formatQty(item.quantity)}</td>
                <td className="text-end text-muted">{formatGnf(item.unit_display_price)}</td>
                <td className={'text-end' + (below(item.unit_price, item.unit_display_price) ? ' text-warning' : '')}>
                  {formatGnf(item.unit_price)}
                </td>
                <td className="text-end">{formatGnf(item.line_total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Modal>
  );
}
