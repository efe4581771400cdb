// The invoices and credit notes of an order, and the two ways to invoice it: its delivery notes not
// invoiced yet, or the whole order before anything left. Each new invoice opens as a PDF. Its
// messages and busy flag are its own.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { fetchOrderInvoices, invoiceDeliveries, invoiceWholeOrder, orderDocuments } from './api';
import { invoiceStatusLook } from './labels';
import { Badge, type PdfOpener } from './parts';
import type { OrderInvoice, SalesOrder } from './records';
import { frDate, invoicesCardShown, wholeOrderInvoicing } from './rules';

const WHOLE_ORDER_QUESTION =
  "Facturer la totalité de la commande maintenant ? Les livraisons suivantes n'émettront plus de facture ; en cas d'annulation, un avoir sera émis.";

export interface OrderInvoicesCardProps {
  order: SalesOrder;
  refreshKey: number;
  openPdf: PdfOpener;
  onInvoiced: () => void;
}

export function OrderInvoicesCard({ order, refreshKey, openPdf, onInvoiced }: OrderInvoicesCardProps) {
  const [invoices, setInvoices] = useState<OrderInvoice[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const orderId = order.id;

  useEffect(() => {
    let live = true;
    fetchOrderInvoices(orderId).then(
      (list) => live && setInvoices(list),
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [orderId, refreshKey]);

  async function invoice(call: (id: string) => Promise<OrderInvoice>) {
    setBusy(true);
    setError('');
    try {
      const made = await call(orderId);
      setInvoices(await fetchOrderInvoices(orderId));
      onInvoiced();
      openPdf(orderDocuments.invoice(made.id));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  if (!invoicesCardShown(order, invoices)) return null;
  const whole = wholeOrderInvoicing(order, invoices);
  return (
    <Card title={'Factures (' + invoices.length + ')'}>
      {error && (
        <Alert tone="danger" className="py-2 small" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {whole && (
        <div className="alert alert-info d-flex flex-wrap align-items-center gap-2">
          <span className="flex-grow-1">Facture de la totalité de la commande : prix et créance figés, stock sorti aux livraisons.</span>
          <button
            type="button"
            className="btn btn-sm btn-primary"
            disabled={busy}
            onClick={() => {
              if (window.confirm(WHOLE_ORDER_QUESTION)) void invoice(invoiceWholeOrder);
            }}
          >
            {busy ? 'Facturation…' : 'Facturer la totalité'}
          </button>
        </div>
      )}
      {order.has_uninvoiced_deliveries && (
        <div className="alert alert-warning d-flex flex-wrap align-items-center gap-2">
          <span className="flex-grow-1">Des bons de livraison ne sont pas encore facturés.</span>
          <button type="button" className="btn btn-sm btn-warning" disabled={busy} onClick={() => void invoice(invoiceDeliveries)}>
            {busy ? 'Facturation…' : 'Facturer les livraisons'}
          </button>
        </div>
      )}
      {order.has_legacy_invoice && (
        <div className="d-flex flex-wrap align-items-center gap-2 mb-3">
          <span className="text-muted flex-grow-1">
            Livraisons antérieures aux factures figées : couvertes par la facture
            {order.invoice_number ? ' ' + order.invoice_number : ' unique de la commande'}.
          </span>
          <button type="button" className="btn btn-sm btn-light" onClick={() => openPdf(orderDocuments.legacyInvoice(orderId))}>
            <i className="ri-file-pdf-line me-1" aria-hidden="true" />
            Facture PDF
          </button>
        </div>
      )}
      {invoices.length > 0 && (
        <div className="table-responsive">
          <table className="table table-sm align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Facture</th>
                <th scope="col">Date</th>
                <th scope="col">Échéance</th>
                <th scope="col" className="text-end">
                  Montant
                </th>
                <th scope="col" className="text-end">
                  Reste dû
                </th>
                <th scope="col">État</th>
                <th scope="col">
                  <span className="visually-hidden">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {invoices.map((i) => {
                const credit = i.kind === 'credit_note';
                return (
                  <tr key={i.id}>
                    <td>
                      <strong>{i.number}</strong>
                      {i.kind === 'upfront' && <span className="badge bg-primary-subtle text-primary ms-2">Totalité</span>}
                    </td>
                    <td>{frDate(i.issued_at)}</td>
                    <td>{frDate(i.due_date)}</td>
                    <td className="text-end">{(credit ? '− ' : '') + formatGnf(i.total_amount)}</td>
                    <td className="text-end">{credit ? '—' : formatGnf(i.outstanding)}</td>
                    <td>
                      <Badge look={invoiceStatusLook(i.payment_status)} />
                    </td>
                    <td className="text-end">
                      <RowActions>
                        <RowActionItem icon="ri-file-pdf-line" tone="primary" label="Télécharger le PDF" onClick={() => openPdf(orderDocuments.invoice(i.id))} />
                      </RowActions>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}
