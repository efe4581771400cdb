// The payment block under the cart of an open sale, and the panel that replaces it once the sale
// is final. Both take only props: the register owns the calls and the state.
import { Link } from 'react-router-dom';
import { AmountInput } from '../core/components';
import { formatGnf } from '../core/format';
import { formatMoneyGnf, parseMoney, ZERO } from '../core/money';
import { DELIVERY_CHOICE_LABELS, labelOf, PAYMENT_METHOD_LABELS } from '../core/vocabulary';
import { changeAfterPayment, changeFor, PAYMENT_METHOD_ICONS, PAYMENT_METHODS, quickCashAmounts, quickLabel } from './payments';
import type { CreditNote, DeliveryChoice, PaymentMethod, Sale } from './records';

export interface PaymentBlockProps {
  sale: Sale;
  busy: boolean;
  method: PaymentMethod;
  amount: string;
  creditNotes: readonly CreditNote[];
  creditNoteId: string | null;
  delivery: DeliveryChoice;
  canCheckout: boolean;
  onMethod: (method: PaymentMethod) => void;
  onAmount: (amount: string) => void;
  onCreditNote: (id: string) => void;
  onDelivery: (delivery: DeliveryChoice) => void;
  onPay: () => void;
  onCheckout: () => void;
}

export function PaymentBlock(props: PaymentBlockProps) {
  const { sale, busy, method, amount, creditNotes, delivery } = props;
  const due = parseMoney(sale.balance_due) ?? ZERO;
  const typed = parseMoney(amount);
  const change = method === 'cash' && amount !== '' ? changeFor(amount, sale.balance_due) : ZERO;
  const methods = PAYMENT_METHODS.filter((m) => m !== 'credit_note' || creditNotes.length > 0);

  return (
    <div className="mt-3" data-testid="payment-block">
      <div className="d-flex flex-wrap gap-1 mb-2" role="group" aria-label="Moyen de paiement">
        {methods.map((m) => (
          <button
            key={m}
            type="button"
            className={'btn btn-sm ' + (m === method ? 'btn-primary' : 'btn-outline-secondary')}
            aria-pressed={m === method}
            onClick={() => props.onMethod(m)}
          >
            <i className={PAYMENT_METHOD_ICONS[m] + ' me-1'} />
            {m === 'cash' ? 'Espèces' : labelOf(PAYMENT_METHOD_LABELS, m)}
          </button>
        ))}
      </div>
      {method === 'credit_note' && (
        <select
          className="form-select form-select-sm mb-2"
          aria-label="Avoir"
          value={props.creditNoteId ?? ''}
          onChange={(e) => props.onCreditNote(e.target.value)}
        >
          {creditNotes.map((n) => (
            <option key={n.id} value={n.id}>
              {n.credit_note_number + ' — solde ' + formatGnf(n.balance)}
            </option>
          ))}
        </select>
      )}
      <div className="input-group input-group-sm mb-2">
        <AmountInput value={amount} onChange={props.onAmount} placeholder="Montant reçu" />
        <button
          type="button"
          className="btn btn-outline-secondary"
          title="Montant exact"
          aria-label="Montant exact"
          onClick={() => props.onAmount(sale.balance_due)}
        >
          <i className="ri-equalizer-line" />
        </button>
      </div>
      {method === 'cash' && sale.items.length > 0 && (
        <div className="d-flex flex-wrap gap-1 mb-2">
          {quickCashAmounts(sale.balance_due).map((a) => (
            <button key={a} type="button" className="btn btn-sm btn-light" onClick={() => props.onAmount(String(a))}>
              {quickLabel(a)}
            </button>
          ))}
        </div>
      )}
      {change > ZERO && (
        <div className="mb-2">
          Monnaie à rendre : <strong data-testid="change-before">{formatMoneyGnf(change)}</strong>
        </div>
      )}
      <button
        type="button"
        className="btn btn-success btn-sm w-100 mb-2"
        disabled={busy || typed === null || typed <= ZERO}
        onClick={props.onPay}
      >
        {method === 'credit' ? 'Porter au compte crédit' : 'Enregistrer le paiement'}
      </button>
      <div data-testid="delivery-choice" className="mb-2">
        <div className="btn-group btn-group-sm w-100" role="group" aria-label="Marchandise">
          {(['now', 'later'] as const).map((d) => (
            <button
              key={d}
              type="button"
              className={'btn ' + (d === delivery ? 'btn-secondary' : 'btn-outline-secondary')}
              aria-pressed={d === delivery}
              onClick={() => props.onDelivery(d)}
            >
              {labelOf(DELIVERY_CHOICE_LABELS, d)}
            </button>
          ))}
        </div>
        {delivery === 'later' && (
          <div className="small text-muted mt-1">
            Le stock ne sortira qu'à la remise (en une ou plusieurs fois) ou à la livraison.
          </div>
        )}
      </div>
      <button
        type="button"
        className="btn btn-primary w-100"
        title="Raccourci : F2"
        disabled={!props.canCheckout || busy}
        onClick={props.onCheckout}
      >
        {due > ZERO ? 'Reste ' + formatGnf(sale.balance_due) : 'Encaisser (F2)'}
      </button>
    </div>
  );
}

export interface AfterPaymentProps {
  sale: Sale;
  // The home-delivery form is a back-office screen: a cashier is not sent there.
  canDeliver: boolean;
  onHandover: () => void;
  onReceipt: () => void;
  onInvoice: () => void;
  onNewSale: () => void;
}

export function AfterPayment({ sale, canDeliver, onHandover, onReceipt, onInvoice, onNewSale }: AfterPaymentProps) {
  const change = changeAfterPayment(sale);
  return (
    <div className="mt-3 d-flex flex-column gap-2" data-testid="after-payment">
      {sale.status === 'paid' ? (
        <>
          {change > ZERO && (
            <div className="alert alert-warning py-2 mb-0">
              Monnaie à rendre : <strong data-testid="change-after">{formatMoneyGnf(change)}</strong>
            </div>
          )}
          <span className="badge bg-success fs-6 align-self-start">Vente encaissée</span>
          {sale.customer_id && sale.customer_loyalty_points !== null && (
            <div className="alert alert-info py-2 mb-0">
              <strong>{sale.customer_name}</strong> — solde : <strong>{sale.customer_loyalty_points} points</strong>
            </div>
          )}
          {sale.stock_mode === 'on_delivery' && !sale.fully_delivered && (
            <div className="alert alert-warning py-2 mb-0" data-testid="to-collect-notice">
              Marchandise <strong>à retirer ou à livrer plus tard</strong> ({sale.delivery_pct ?? 0} % remis).
            </div>
          )}
          <div className="d-flex flex-wrap gap-2">
            {!sale.fully_delivered && (
              <button
                type="button"
                className="btn btn-sm btn-success"
                title="Le client emporte tout ou partie de ses achats maintenant"
                onClick={onHandover}
              >
                Remise au comptoir
              </button>
            )}
            <button type="button" className="btn btn-sm btn-outline-secondary" title="Ticket de caisse (imprimante thermique)" onClick={onReceipt}>
              Ticket
            </button>
            <button type="button" className="btn btn-sm btn-outline-secondary" title="Facture A4 (en-tête légal, TVA)" onClick={onInvoice}>
              Facture
            </button>
            {canDeliver && !sale.fully_delivered && (
              <Link
                className="btn btn-sm btn-outline-primary"
                title="Livraison à domicile de cette vente"
                to={'/delivery/new?sale=' + encodeURIComponent(sale.id)}
              >
                Livrer
              </Link>
            )}
          </div>
        </>
      ) : (
        <span className="badge bg-danger fs-6 align-self-start">Vente annulée</span>
      )}
      <button type="button" className="btn btn-primary" onClick={onNewSale}>
        Nouvelle vente
      </button>
    </div>
  );
}
