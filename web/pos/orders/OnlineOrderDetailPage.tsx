// One order of the web shop: its lines, payments and summary; while it is open the staff prepare
// it (stock out, marked paid) or cancel it, each once.
import axios from 'axios';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useParams } from 'react-router-dom';
import { errorMessage } from '../../core/api';
import { Card, Notices, PageTitle } from '../../core/components';
import { formatDateTime, formatGnf, formatQty } from '../../core/format';
import { PAYMENT_METHOD_LABELS, SALE_STATUS_BADGES, SALE_STATUS_LABELS, badgeOf, labelOf } from '../../core/vocabulary';
import { isOpenSale, type Sale } from '../records';
import { cancelOnlineOrder, fetchOnlineOrder, fulfillOnlineOrder } from './api';
import { orderReference } from './rules';

interface OrderAction {
  question: string;
  done: string;
  call: (id: string) => Promise<Sale>;
}

const PREPARE: OrderAction = {
  question: 'Préparer la commande et déduire le stock ?',
  done: 'Commande préparée et marquée comme payée.',
  call: fulfillOnlineOrder,
};

const CANCEL: OrderAction = { question: 'Annuler cette commande ?', done: 'Commande annulée.', call: cancelOnlineOrder };

const title = <PageTitle title="Commande en ligne" pageTitle="Ventes" parentTo="/online/orders" />;
const back = (
  <Link to="/online/orders" className="btn btn-light">
    <i className="ri-arrow-left-line me-1" />
    Retour
  </Link>
);

export function OnlineOrderDetailPage() {
  const { id = '' } = useParams();
  const [order, setOrder] = useState<Sale | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  // Set before the confirmation: a double click, or a click while a call is out, sends nothing more.
  const running = useRef(false);

  const load = useCallback(async (orderId: string) => {
    try {
      setOrder(await fetchOnlineOrder(orderId));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    setError('');
    setOrder(null);
    void load(id);
  }, [id, load]);

  const run = async (action: OrderAction) => {
    if (running.current) return;
    running.current = true;
    try {
      if (!window.confirm(action.question)) return;
      setBusy(true);
      setError('');
      setSuccess('');
      try {
        setOrder(await action.call(id));
        setSuccess(action.done);
      } catch (e) {
        setError(errorMessage(e));
        // Handled meanwhile elsewhere: show the order as it now stands.
        if (axios.isAxiosError(e) && e.response?.status === 409) await load(id);
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  if (!order && error)
    return (
      <>
        {title}
        <div className="alert alert-danger">{error}</div>
        {back}
      </>
    );
  if (!order)
    return (
      <>
        {title}
        <div className="text-center py-5">
          <span className="spinner-border text-primary" role="status" aria-label="Chargement" />
        </div>
      </>
    );

  return (
    <>
      {title}
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="d-flex gap-2 mb-3">
        {back}
        {isOpenSale(order) && (
          <>
            <button type="button" className="btn btn-success" disabled={busy} onClick={() => void run(PREPARE)}>
              <i className="ri-checkbox-circle-line me-1" />
              Préparer
            </button>
            <button type="button" className="btn btn-soft-danger" disabled={busy} onClick={() => void run(CANCEL)}>
              <i className="ri-close-circle-line me-1" />
              Annuler
            </button>
          </>
        )}
      </div>
      <div className="row">
        <div className="col-lg-8">
          <Card title="Articles">
            <table className="table table-sm align-middle mb-0">
              <thead>
                <tr>
                  <th>Article</th>
                  <th className="text-center">Qté</th>
                  <th className="text-end">Prix unitaire</th>
                  <th className="text-end">Total</th>
                </tr>
              </thead>
              <tbody>
                {order.items.map((item) => (
                  <tr key={item.id}>
                    <td>{item.label}</td>
                    <td className="text-center">{formatQty(item.quantity)}</td>
                    <td className="text-end">{formatGnf(item.unit_price)}</td>
                    <td className="text-end">{formatGnf(item.line_total)}</td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <th colSpan={3}>Total</th>
                  <th className="text-end">{formatGnf(order.total_amount)}</th>
                </tr>
              </tfoot>
            </table>
          </Card>
          {order.payments.length > 0 && (
            <Card title="Paiements">
              <table className="table table-sm align-middle mb-0">
                <thead>
                  <tr>
                    <th>Méthode</th>
                    <th>Référence</th>
                    <th className="text-end">Montant</th>
                  </tr>
                </thead>
                <tbody>
                  {order.payments.map((p) => (
                    <tr key={p.id}>
                      <td>{labelOf(PAYMENT_METHOD_LABELS, p.method)}</td>
                      <td>{p.external_reference ?? '-'}</td>
                      <td className="text-end">{formatGnf(p.amount)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </Card>
          )}
        </div>
        <div className="col-lg-4">
          <Card title="Récapitulatif">
            <dl className="row mb-0" data-testid="order-summary">
              <dt className="col-5">Référence</dt>
              <dd className="col-7">{orderReference(order)}</dd>
              <dt className="col-5">Statut</dt>
              <dd className="col-7">
                <span className={'badge ' + badgeOf(SALE_STATUS_BADGES, order.status)}>{labelOf(SALE_STATUS_LABELS, order.status)}</span>
              </dd>
              <dt className="col-5">Date</dt>
              <dd className="col-7">{formatDateTime(order.created_at)}</dd>
              <dt className="col-5">Total</dt>
              <dd className="col-7">{formatGnf(order.total_amount)}</dd>
              <dt className="col-5">Payé</dt>
              <dd className="col-7">{formatGnf(order.paid_amount)}</dd>
              <dt className="col-5">Reste dû</dt>
              <dd className="col-7">{formatGnf(order.balance_due)}</dd>
            </dl>
          </Card>
        </div>
      </div>
    </>
  );
}
