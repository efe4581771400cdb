// The sale's customer in the register's top bar (search and attach, or the chip with its pricing),
// and the discount control under the cart. Both take only props.
import { AmountInput } from '../core/components';
import { formatGnf } from '../core/format';
import { parseMoney, ZERO } from '../core/money';
import { customerDetails } from './customerSearch';
import type { Customer, Sale } from './records';

export interface SaleCustomerProps {
  sale: Sale;
  busy: boolean;
  searchOpen: boolean;
  text: string;
  results: readonly Customer[];
  onOpen: () => void;
  onClose: () => void;
  onType: (text: string) => void;
  onAttach: (customerId: string | null) => void;
}

export function SaleCustomer({ sale, busy, searchOpen, text, results, onOpen, onClose, onType, onAttach }: SaleCustomerProps) {
  if (sale.customer_id) {
    const points = sale.customer_loyalty_points ?? 0;
    const discount = parseMoney(sale.discount_amount) ?? ZERO;
    return (
      <span className="d-inline-flex align-items-center gap-1 badge bg-info-subtle text-info fs-6" data-testid="sale-customer">
        <i className="ri-user-star-line" />
        {sale.customer_name}
        {points > 0 && <span className="fw-normal">{points} pts</span>}
        {sale.pricing_mode === 'wholesale' && (
          <span className="badge bg-warning text-dark" title="Client professionnel : prix de gros et paliers par quantité">
            Tarif gros
          </span>
        )}
        {discount > ZERO && <span className="badge bg-success">Remise B2B − {formatGnf(sale.discount_amount)}</span>}
        <button
          type="button"
          className="btn btn-link btn-sm p-0 text-info"
          title="Retirer le client"
          aria-label="Retirer le client"
          disabled={busy}
          onClick={() => onAttach(null)}
        >
          <i className="ri-close-line" />
        </button>
      </span>
    );
  }
  if (!searchOpen)
    return (
      <button type="button" className="btn btn-sm btn-outline-info" disabled={busy} onClick={onOpen}>
        <i className="ri-user-add-line me-1" />
        Client fidélisé
      </button>
    );
  return (
    <div className="position-relative d-flex align-items-center gap-1">
      <input
        type="search"
        className="form-control form-control-sm"
        style={{ width: 220 }}
        placeholder="Nom ou téléphone…"
        aria-label="Rechercher un client"
        value={text}
        onChange={(e) => onType(e.target.value)}
        autoFocus
      />
      <button type="button" className="btn btn-sm btn-light" aria-label="Fermer la recherche de client" onClick={onClose}>
        ✕
      </button>
      {results.length > 0 && (
        <ul
          className="list-group position-absolute shadow overflow-auto"
          style={{ top: '100%', left: 0, width: 260, maxHeight: 240, zIndex: 1050 }}
          data-testid="customer-results"
        >
          {results.map((c) => {
            const details = customerDetails(c);
            return (
              <li key={c.id} className="list-group-item list-group-item-action p-2">
                <button type="button" className="btn btn-link text-start text-body p-0 w-100" disabled={busy} onClick={() => onAttach(c.id)}>
                  <div className="fw-semibold">{c.full_name}</div>
                  <div className="small text-muted d-flex gap-1 align-items-center">
                    {c.phone}
                    {details.b2b && <span className="badge bg-warning-subtle text-warning">{details.b2b}</span>}
                    {details.points && <span>{details.points}</span>}
                  </div>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export interface DiscountControlProps {
  open: boolean;
  amount: string;
  busy: boolean;
  onOpen: () => void;
  onAmount: (amount: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function DiscountControl({ open, amount, busy, onOpen, onAmount, onSubmit, onClose }: DiscountControlProps) {
  if (!open)
    return (
      <button type="button" className="btn btn-sm btn-link px-0 mb-2" onClick={onOpen}>
        <i className="ri-percent-line me-1" />
        Appliquer une remise
      </button>
    );
  return (
    <div className="input-group input-group-sm mb-2" data-testid="discount-editor">
      <span className="input-group-text">Remise GNF</span>
      <AmountInput
        className="form-control"
        value={amount}
        onChange={onAmount}
        placeholder="0"
        autoFocus
      />
      <button type="button" className="btn btn-success" aria-label="Appliquer la remise" disabled={busy || amount === ''} onClick={onSubmit}>
        ✓
      </button>
      <button type="button" className="btn btn-light" aria-label="Fermer la remise" onClick={onClose}>
        ✕
      </button>
    </div>
  );
}
