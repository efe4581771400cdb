// The cart of the register: its lines with their quantity controls, then the totals and the
// payments recorded. Takes only props, so that its states can be rendered on their own.
import type { ReactNode } from 'react';
import { formatGnf, formatQty } from '../core/format';
import { NO_QUANTITY, type Quantity } from '../core/quantity';
import { labelOf, PAYMENT_METHOD_LABELS } from '../core/vocabulary';
import type { VariantInfoLookup } from './catalogue/RegisterCatalogue';
import { isOpenSale, type Sale, type SaleItem } from './records';
import { articleCount, stepQuantity, typedQuantity, unitOf } from './rules';

export interface CartPanelProps {
  sale: Sale | null;
  busy: boolean;
  variantInfo: VariantInfoLookup;
  drafts: Readonly<Record<string, string>>;
  onDraft: (itemId: string, text: string | null) => void;
  onQuantity: (itemId: string, quantity: Quantity) => void;
  // The blocks that other features put in the cart: a line's price (with its editor), beside the
  // title, under the lines.
  linePrice?: (item: SaleItem) => ReactNode;
  headerExtra?: ReactNode;
  afterLines?: ReactNode;
}

function decimalLine(item: SaleItem, info: VariantInfoLookup): boolean {
  const v = item.variant_id ? info.get(item.variant_id) : undefined;
  return !item.is_misc && v !== undefined && v.precision > 0;
}

export function CartPanel({
  sale,
  busy,
  variantInfo,
  drafts,
  onDraft,
  onQuantity,
  linePrice,
  headerExtra,
  afterLines,
}: CartPanelProps) {
  const items = sale?.items ?? [];
  const open = isOpenSale(sale);
  const due = sale ? Number(sale.balance_due) : 0;

  return (
    <div className="pos-cart" data-testid="cart">
      <div className="d-flex align-items-center gap-2 px-3 py-1 border-bottom">
        <h2 className="h5 mb-0 flex-grow-1">Panier</h2>
        {items.length > 0 && (
          <span className="badge bg-primary-subtle text-primary" data-testid="cart-count">
            {articleCount(items.map((i) => ({ quantity: i.quantity, weighed: decimalLine(i, variantInfo) })))}
          </span>
        )}
        {headerExtra}
      </div>
      <div className="pos-cart-lines px-2" data-testid="cart-lines">
        {items.length === 0 ? (
          <div className="text-center text-muted py-5">
            <i className="ri-shopping-cart-line fs-1 d-block" />
            <div className="fw-semibold">Panier vide</div>
            <div className="small">Cliquez sur un produit</div>
          </div>
        ) : (
          <ul className="list-unstyled mb-0">
            {items.map((item) => (
              <li key={item.id} className="pos-cart-line border-bottom" data-testid="cart-line">
                <div className="pos-cart-line-name fw-semibold text-truncate" title={item.label}>
                  {item.label}
                  {item.is_misc && <span className="badge bg-info-subtle text-info ms-1">libre</span>}
                </div>
                <div className="pos-cart-line-price">
                  {linePrice ? (
                    linePrice(item)
                  ) : (
                    <div className="small text-muted">
                      {formatGnf(item.unit_price)} / {unitOf(item, item.variant_id ? variantInfo.get(item.variant_id) : undefined)}
                    </div>
                  )}
                </div>
                {!open ? (
                  <span className="pos-qty fw-semibold" data-testid="line-quantity">
                    {formatQty(item.quantity)}
                  </span>
                ) : decimalLine(item, variantInfo) ? (
                  <input
                    type="number"
                    step="any"
                    min={0}
                    className="form-control pos-qty pos-qty-input"
                    style={{ width: 84 }}
                    aria-label={'Quantité de ' + item.label}
                    value={drafts[item.id] ?? String(item.quantity)}
                    disabled={busy}
                    onChange={(e) => onDraft(item.id, e.target.value)}
                    onBlur={(e) => {
                      onDraft(item.id, null);
                      const next = typedQuantity(e.target.value, item.quantity);
                      if (next !== null) onQuantity(item.id, next);
                    }}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') e.currentTarget.blur();
                    }}
                  />
                ) : (
                  // While a call runs the buttons say so but stay enabled: a disabled button drops the
                  // keyboard focus, and the next Enter would then do nothing.
                  <div className="pos-qty" role="group" aria-label={'Quantité de ' + item.label}>
                    <button
                      type="button"
                      className="btn btn-outline-secondary pos-touch"
                      aria-label={'Une de moins : ' + item.label}
                      aria-disabled={busy}
                      onClick={() => !busy && onQuantity(item.id, stepQuantity(item.quantity, -1))}
                    >
                      −
                    </button>
                    <span className="pos-qty-value" data-testid="line-quantity">
                      {formatQty(item.quantity)}
                    </span>
                    <button
                      type="button"
                      className="btn btn-outline-secondary pos-touch"
                      aria-label={'Une de plus : ' + item.label}
                      aria-disabled={busy}
                      onClick={() => !busy && onQuantity(item.id, stepQuantity(item.quantity, 1))}
                    >
                      +
                    </button>
                  </div>
                )}
                <div className="pos-cart-line-total fw-semibold" data-testid="line-total">
                  {formatGnf(item.line_total)}
                </div>
                {open && (
                  <button
                    type="button"
                    className="btn btn-outline-danger pos-touch pos-cart-line-remove"
                    title="Retirer"
                    aria-label={'Retirer ' + item.label}
                    disabled={busy}
                    onClick={() => onQuantity(item.id, NO_QUANTITY)}
                  >
                    <i className="ri-delete-bin-line" />
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="border-top px-3 py-2">
        {open && afterLines}
        {sale && (
          <dl className="pos-totals mb-0 small" data-testid="cart-totals">
            {Number(sale.discount_amount) > 0 && (
              <div>
                <dt>Remise</dt>
                <dd>− {formatGnf(sale.discount_amount)}</dd>
              </div>
            )}
            <div className="fs-5">
              <dt>Total</dt>
              <dd className="fw-bold" data-testid="sale-total">
                {formatGnf(sale.total_amount)}
              </dd>
            </div>
            {Number(sale.paid_amount) > 0 && (
              <div>
                <dt>Payé</dt>
                <dd>{formatGnf(sale.paid_amount)}</dd>
              </div>
            )}
            {open && due > 0 && (
              <div>
                <dt>Reste à payer</dt>
                <dd className="text-danger fw-semibold">{formatGnf(sale.balance_due)}</dd>
              </div>
            )}
            {sale.payments.map((p) => (
              <div key={p.id} className="pos-totals-payment">
                <dt>{labelOf(PAYMENT_METHOD_LABELS, p.method)}</dt>
                <dd>{formatGnf(p.amount)}</dd>
              </div>
            ))}
          </dl>
        )}
      </div>
    </div>
  );
}
