// The payment block under the cart of an open sale, and the panel that replaces it once the sale
// is final. Both take only props: the register owns the calls and the state.
import { useEffect, useRef } from 'react';
import { Link } from 'react-router-dom';
import { AmountInput } from '../core/components';
import { formatGnf } from '../core/format';
import { formatMoneyGnf, parseMoney, ZERO, type Money } from '../core/money';
import { DELIVERY_CHOICE_LABELS, labelOf, PAYMENT_METHOD_LABELS } from '../core/vocabulary';
import { changeAfterPayment, fieldAmount, changeFor, PAYMENT_METHOD_ICONS, PAYMENT_METHODS, quickCashAmounts, quickLabel } from './payments';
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

// The change to give back, large enough to read across the counter.
export function ChangeDue({ change, testId }: { change: Money; testId: string }) {
  return (
    <div className="alert alert-warning py-2 mb-0 pos-change">
      <div className="small fw-semibold">Monnaie à rendre</div>
      <strong className="fs-2 lh-sm" data-testid={testId}>
        {formatMoneyGnf(change)}
      </strong>
    </div>
  );
}

export function PaymentBlock(props: PaymentBlockProps) {
  const { sale, busy, method, amount, creditNotes, delivery } = props;
  const due = parseMoney(sale.balance_due) ?? ZERO;
  const typed = parseMoney(amount);
  const change = method === 'cash' && amount !== '' ? changeFor(amount, sale.balance_due) : ZERO;
  const methods = PAYMENT_METHODS.filter((m) => m !== 'credit_note' || creditNotes.length > 0);
  const box = useRef<HTMLDivElement>(null);
  const checkoutButton = useRef<HTMLButtonElement>(null);
  // Set when the payment button is pressed: once the call is over the focus goes to the next step
  // (checkout when nothing is left to pay, else the amount), not to the page.
  const paying = useRef(false);
  useEffect(() => {
    if (busy || !paying.current) return;
    paying.current = false;
    if (props.canCheckout) checkoutButton.current?.focus();
    else box.current?.querySelector<HTMLInputElement>('input[inputmode="decimal"]')?.focus();
  }, [busy, props.canCheckout]);

  return (
    <div className="pos-payment" data-testid="payment-block" ref={box}>
      <div className="pos-methods mb-2" role="group" aria-label="Moyen de paiement">
        {methods.map((m) => (
          <button
            key={m}
            type="button"
            className={'btn pos-touch ' + (m === method ? 'btn-primary' : 'btn-outline-secondary')}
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
          className="form-select mb-2 pos-touch"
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
      <div className="input-group mb-2">
        <AmountInput value={amount} onChange={props.onAmount} placeholder="Montant reçu" label="Montant reçu" className="form-control pos-touch" />
        <button
          type="button"
          className="btn btn-outline-secondary pos-touch"
          title="Montant exact"
          aria-label="Montant exact"
          disabled={busy}
          onClick={() => props.onAmount(fieldAmount(sale.balance_due))}
        >
          <i className="ri-equalizer-line" />
        </button>
      </div>
      {method === 'cash' && sale.items.length > 0 && (
        <div className="d-flex flex-wrap gap-1 mb-2">
          {quickCashAmounts(sale.balance_due).map((a) => (
            <button
              key={a}
              type="button"
              className="btn btn-light border pos-touch"
              disabled={busy}
              onClick={() => props.onAmount(String(a))}
            >
              {quickLabel(a)}
            </button>
          ))}
        </div>
      )}
      {change > ZERO && (
        <div className="mb-2 fs-5">
          Monnaie à rendre : <strong data-testid="change-before">{formatMoneyGnf(change)}</strong>
        </div>
      )}
      <button
        type="button"
        className="btn btn-success w-100 mb-2 pos-touch"
        aria-disabled={busy || typed === null || typed <= ZERO}
        onClick={() => {
          if (busy || typed === null || typed <= ZERO) return;
          paying.current = true;
          props.onPay();
        }}
      >
        {method === 'credit' ? 'Porter au compte crédit' : 'Enregistrer le paiement'}
      </button>
      <div data-testid="delivery-choice" className="mb-2">
        <div className="btn-group w-100" role="group" aria-label="Marchandise">
          {(['now', 'later'] as const).map((d) => (
            <button
              key={d}
              type="button"
              className={'btn pos-touch ' + (d === delivery ? 'btn-secondary' : 'btn-outline-secondary')}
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
        ref={checkoutButton}
        type="button"
        className="btn btn-primary btn-lg w-100 pos-touch"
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
    <div className="pos-payment d-flex flex-column gap-2" data-testid="after-payment">
      {sale.status === 'paid' ? (
        <>
          {change > ZERO && <ChangeDue change={change} testId="change-after" />}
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
                className="btn btn-success pos-touch"
                title="Le client emporte tout ou partie de ses achats maintenant"
                onClick={onHandover}
              >
                Remise au comptoir
              </button>
            )}
            <button type="button" className="btn btn-outline-secondary pos-touch" title="Ticket de caisse (imprimante thermique)" onClick={onReceipt}>
              Ticket
            </button>
            <button type="button" className="btn btn-outline-secondary pos-touch" title="Facture A4 (en-tête légal, TVA)" onClick={onInvoice}>
              Facture
            </button>
            {canDeliver && !sale.fully_delivered && (
              <Link
                className="btn btn-outline-primary pos-touch"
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
      <button type="button" className="btn btn-primary btn-lg pos-touch" onClick={onNewSale}>
        Nouvelle vente
      </button>
    </div>
  );
}
