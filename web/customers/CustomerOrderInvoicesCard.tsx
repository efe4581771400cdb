// The invoices and credit notes of the customer's orders, each with its PDF. Hidden while there is
// nothing to show and nothing went wrong.
import { useEffect, useState } from 'react';
import { Link } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, Card, RowActionItem, RowActions } from '../core/components';
import { openDocumentBlob } from '../core/documents';
import { formatGnf } from '../core/format';
import { fetchCustomerOrderInvoices, fetchOrderInvoicePdf } from './api';
import { invoiceStatusLook, type OrderInvoice } from '../distribution';

export const DOCUMENT_UNAVAILABLE = "Impossible d'ouvrir le document.";
const MINUS = '\u2212';

let dateFormat: Intl.DateTimeFormat | undefined;

function dayOf(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '-';
  dateFormat ??= new Intl.DateTimeFormat('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });
  return dateFormat.format(date);
}

function StatusOf({ status }: { status: string }) {
  const look = invoiceStatusLook(status);
  return <span className={look.className}>{look.label}</span>;
}

function OrderCell({ invoice }: { invoice: OrderInvoice }) {
  if (!invoice.order_id) return <>—</>;
  return <Link to={'/distribution/orders/' + encodeURIComponent(invoice.order_id)}>{invoice.order_reference ?? '—'}</Link>;
}

export function CustomerOrderInvoicesCard({ customerId }: { customerId: string }) {
  const [invoices, setInvoices] = useState<OrderInvoice[]>([]);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    setInvoices([]);
    setError('');
    fetchCustomerOrderInvoices(customerId).then(
      (list) => live && setInvoices(list),
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [customerId]);

  async function openPdf(invoice: OrderInvoice) {
    setError('');
    try {
      openDocumentBlob(await fetchOrderInvoicePdf(invoice.id));
    } catch {
      setError(DOCUMENT_UNAVAILABLE);
    }
  }

  if (!error && invoices.length === 0) return null;
  return (
    <Card title={'Factures et avoirs de commande (' + invoices.length + ')'}>
      {error && (
        <Alert tone="danger" className="py-2 small" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <div className="table-responsive">
        <table className="table table-sm align-middle mb-0">
          <thead className="table-light">
            <tr>
              <th scope="col">Pièce</th>
              <th scope="col">Commande</th>
              <th scope="col">Date</th>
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
            {invoices.map((invoice) => {
              const credit = invoice.kind === 'credit_note';
              return (
                <tr key={invoice.id}>
                  <td className="fw-semibold">{invoice.number}</td>
                  <td>
                    <OrderCell invoice={invoice} />
                  </td>
                  <td>{dayOf(invoice.issued_at)}</td>
                  <td className="text-end">{credit ? MINUS + ' ' + formatGnf(invoice.total_amount) : formatGnf(invoice.total_amount)}</td>
                  <td className="text-end">{credit ? '—' : formatGnf(invoice.outstanding)}</td>
                  <td>
                    <StatusOf status={invoice.payment_status} />
                  </td>
                  <td className="text-end">
                    <RowActions>
                      <RowActionItem
                        icon="ri-file-pdf-line"
                        label="Télécharger le PDF"
                        tone="primary"
                        onClick={() => void openPdf(invoice)}
                      />
                    </RowActions>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
