// What an order owes and what was paid, and the money it records: cash payments of an order sold
// for cash, repayments into the customer's account for one sold on credit, and the refund of an
// overpayment (the dialog, opened by the page or by this card's button). Messages and the busy
// flag are the order page's.
import { useEffect, useState } from 'react';
import { AmountInput } from '../core/components';
import { formatGnf } from '../core/format';
import { amountInputText } from '../core/money';
import type { OrderPayment, OrderSettlement, SalesOrder, TreasuryAccount } from './records';
import { EMPTY_MONEY_FORM, isPositive, type MoneyForm, type RefundForm } from './rules';
import { Overlay } from './parts';

export interface MoneyActions {
  busy: boolean;
  pay: (form: MoneyForm) => Promise<boolean>;
  repay: (form: MoneyForm) => Promise<boolean>;
  openRefund: () => void;
}

function AccountSelect({ id, value, accounts, onChange, label }: { id: string; value: string; accounts: TreasuryAccount[]; onChange: (v: string) => void; label: string }) {
  return (
    <div className="col-md-4">
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      <select id={id} className="form-select" value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">— sans trace de caisse —</option>
        {accounts.map((a) => (
          <option key={a.id} value={a.id}>
            {a.name}
          </option>
        ))}
      </select>
    </div>
  );
}

function MoneyRow(props: {
  prefix: string;
  amountLabel: string;
  submitLabel: string;
  form: MoneyForm;
  accounts: TreasuryAccount[];
  busy: boolean;
  onChange: (form: MoneyForm) => void;
  onSubmit: () => void;
}) {
  const { prefix, form, onChange } = props;
  return (
    <form
      className="row g-2 align-items-end"
      onSubmit={(e) => {
        e.preventDefault();
        props.onSubmit();
      }}
    >
      <div className="col-md-3">
        <label className="form-label" htmlFor={prefix + '-amount'}>
          {props.amountLabel}
        </label>
        <AmountInput id={prefix + '-amount'} value={form.amount} onChange={(amount) => onChange({ ...form, amount })} />
      </div>
      <AccountSelect id={prefix + '-account'} label="Compte de trésorerie" value={form.account_id} accounts={props.accounts} onChange={(account_id) => onChange({ ...form, account_id })} />
      <div className="col-md-4">
        <label className="form-label" htmlFor={prefix + '-note'}>
          Note
        </label>
        <input id={prefix + '-note'} className="form-control" value={form.note} onChange={(e) => onChange({ ...form, note: e.target.value })} />
      </div>
      <div className="col-md-1">
        <button type="submit" className="btn btn-primary w-100" disabled={props.busy || form.amount === ''} aria-label={props.submitLabel}>
          +
        </button>
      </div>
    </form>
  );
}

function Figure({ label, amount }: { label: string; amount: string }) {
  return (
    <div className="col">
      <div className="text-muted small">{label}</div>
      <div className="fs-4 fw-bold">{formatGnf(amount)}</div>
    </div>
  );
}

export interface OrderSettlementCardProps {
  order: SalesOrder;
  settlement: OrderSettlement;
  payments: OrderPayment[];
  accounts: TreasuryAccount[];
  actions: MoneyActions;
}

export function OrderSettlementCard({ order, settlement, payments, accounts, actions }: OrderSettlementCardProps) {
  const [cash, setCash] = useState<MoneyForm>(EMPTY_MONEY_FORM);
  const [repay, setRepay] = useState<MoneyForm>(EMPTY_MONEY_FORM);
  const cancelled = order.status === 'cancelled';

  // An empty repayment takes what this order still owes on the customer's account.
  useEffect(() => {
    setRepay((was) => (was.amount === '' ? { ...was, amount: amountInputText(settlement.credit_outstanding) } : was));
  }, [settlement]);

  async function submitCash() {
    if (cash.amount === '') return;
    if (await actions.pay(cash)) setCash((was) => ({ ...was, amount: '', note: '' }));
  }

  async function submitRepay() {
    if (repay.amount === '') return;
    if (await actions.repay(repay)) setRepay((was) => ({ ...was, amount: '', note: '' }));
  }

  return (
    <div className="card">
      <div className="card-header">
        <h5 className="card-title mb-0">Règlement de la commande</h5>
      </div>
      <div className="card-body">
        <div className="row mb-3" data-testid="settlement-figures">
          <Figure label="Dû (facturé et livré)" amount={settlement.amount_due} />
          <Figure label="Payé comptant" amount={settlement.cash_paid} />
          {order.on_credit && <Figure label="Reste dû (ardoise)" amount={settlement.credit_outstanding} />}
        </div>
        {cancelled && <div className="alert alert-secondary">Commande annulée.</div>}
        {isPositive(order.refund_due) && (
          <div className="alert alert-warning d-flex flex-wrap align-items-center gap-2">
            <span className="flex-grow-1">
              Trop-perçu à rembourser au client : <strong>{formatGnf(order.refund_due)}</strong>
            </span>
            <button type="button" className="btn btn-sm btn-warning" disabled={actions.busy} onClick={actions.openRefund}>
              Rembourser
            </button>
          </div>
        )}
        {!order.on_credit && !cancelled && (
          <MoneyRow prefix="pay" amountLabel="Montant reçu" submitLabel="Enregistrer le règlement" form={cash} accounts={accounts} busy={actions.busy} onChange={setCash} onSubmit={() => void submitCash()} />
        )}
        {order.on_credit && !cancelled && (
          <>
            <MoneyRow prefix="repay" amountLabel="Montant remboursé" submitLabel="Enregistrer le remboursement" form={repay} accounts={accounts} busy={actions.busy} onChange={setRepay} onSubmit={() => void submitRepay()} />
            <div className="form-text">
              Imputé d'abord au reste dû de cette commande ({formatGnf(settlement.credit_outstanding)}), puis au solde du client.
            </div>
          </>
        )}
        {!order.on_credit && (
          <div className="mt-3">
            {payments.length === 0 ? (
              <div className="text-muted">Aucun règlement enregistré.</div>
            ) : (
              <table className="table table-sm align-middle mb-0" data-testid="order-payments">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Date</th>
                    <th scope="col">Réf.</th>
                    <th scope="col">Note</th>
                    <th scope="col" className="text-end">
                      Montant
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {payments.map((p) => (
                    <tr key={p.id}>
                      <td>{p.payment_date}</td>
                      <td>{p.reference || '—'}</td>
                      <td>{p.note || '—'}</td>
                      <td className="text-end fw-bold">{formatGnf(p.amount)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

export interface RefundDialogProps {
  form: RefundForm;
  accounts: TreasuryAccount[];
  busy: boolean;
  error: string;
  onCloseError: () => void;
  onChange: (form: RefundForm) => void;
  onClose: () => void;
  onSubmit: () => void;
}

export function RefundDialog({ form, accounts, busy, error, onCloseError, onChange, onClose, onSubmit }: RefundDialogProps) {
  return (
    <Overlay
      title="Remboursement au client"
      zIndex={1060}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Reporter plus tard
          </button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={onSubmit}>
            {busy ? 'Enregistrement…' : 'Confirmer le remboursement'}
          </button>
        </>
      }
    >
      {error && (
        <div className="alert alert-danger alert-dismissible" role="alert">
          {error}
          <button type="button" className="btn-close" aria-label="Fermer le message" onClick={onCloseError} />
        </div>
      )}
      <p>
        Montant suggéré : <strong>{formatGnf(form.suggested)}</strong>
      </p>
      <div className="mb-3">
        <label className="form-label" htmlFor="refund-amount">
          Montant à rembourser
        </label>
        <AmountInput id="refund-amount" value={form.amount} onChange={(amount) => onChange({ ...form, amount })} />
      </div>
      <fieldset className="mb-3">
        <legend className="form-label fs-6">Mode</legend>
        <div className="form-check">
          <input className="form-check-input" type="radio" name="refund-mode" id="mode-credit" value="credit" checked={form.mode === 'credit'} onChange={() => onChange({ ...form, mode: 'credit' })} />
          <label className="form-check-label" htmlFor="mode-credit">
            Avoir crédit (reporté au solde B2B)
          </label>
        </div>
        <div className="form-check">
          <input className="form-check-input" type="radio" name="refund-mode" id="mode-cash" value="cash" checked={form.mode === 'cash'} onChange={() => onChange({ ...form, mode: 'cash' })} />
          <label className="form-check-label" htmlFor="mode-cash">
            Remboursement espèces
          </label>
        </div>
      </fieldset>
      {form.mode === 'cash' && (
        <div className="mb-3">
          <label className="form-label" htmlFor="refund-account">
            Compte de trésorerie (sortie d'argent)
          </label>
          <select id="refund-account" className="form-select" value={form.account_id} onChange={(e) => onChange({ ...form, account_id: e.target.value })}>
            <option value="">— sans trace de caisse —</option>
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </select>
        </div>
      )}
      <div className="mb-0">
        <label className="form-label" htmlFor="refund-note">
          Note (optionnel)
        </label>
        <input id="refund-note" className="form-control" placeholder="Motif du remboursement…" value={form.note} onChange={(e) => onChange({ ...form, note: e.target.value })} />
      </div>
    </Overlay>
  );
}
