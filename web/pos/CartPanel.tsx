// The cart of the register: its lines with their quantity controls, then the totals and the
// payments recorded. Takes only props, so that its states can be rendered on their own.
import type { ReactNode } from 'react';
import { formatGnf, formatQty } from '../core/format';
import { labelOf, PAYMENT_METHOD_LABELS } from '../core/vocabulary';
import type { VariantInfoLookup } from './catalogue/RegisterCatalogue';
import { isOpenSale, type Sale, type SaleItem } from './records';
import { articleCount, stepQuantity, typedQuantity } from './rules';

export interface CartPanelProps {
  sale: Sale | null;
  busy: boolean;
  variantInfo: VariantInfoLookup;
  drafts: Readonly<Record<string, string>>;
  onDraft: (itemId: string, text: string | null) => void;
  onQuantity: (itemId: string, quantity: number) => void;
  // The blocks that other features put in the cart: a line's price (with its editor), beside the
  // title, under the lines, at the end.
  linePrice?: (item: SaleItem) => ReactNode;
  headerExtra?: ReactNode;
  afterLines?: ReactNode;
  footer?: ReactNode;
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
  footer,
}: CartPanelProps) {
  const items = sale?.items ?? [];
  const open = isOpenSale(sale);
  const due = sale ? Number(sale.balance_due) : 0;

  return (
    <div className="d-flex flex-column h-100" data-testid="cart">
      <div className="d-flex align-items-center gap-2 p-3 border-bottom">
        <h5 className="mb-0 flex-grow-1">Panier</h5>
        {items.length > 0 && (
          <span className="badge bg-primary-subtle text-primary" data-testid="cart-count">
            {articleCount(items.map((i) => i.quantity))}
          </span>
        )}
        {headerExtra}
      </div>
      <div className="flex-grow-1 overflow-auto p-2">
        {items.length === 0 ? (
          <div className="text-center text-muted py-5">
            <i className="ri-shopping-cart-line fs-1 d-block" />
            <div className="fw-semibold">Panier vide</div>
            <div className="small">Cliquez sur un produit</div>
          </div>
        ) : (
          <ul className="list-unstyled mb-0">
            {items.map((item) => (
              <li key={item.id} className="d-flex align-items-center gap-2 py-2 border-bottom" data-testid="cart-line">
                <div className="flex-grow-1 min-w-0">
                  <div className="fw-semibold text-truncate" title={item.label}>
                    {item.label}
                    {item.is_misc && <span className="badge bg-info-subtle text-info ms-1">libre</span>}
                  </div>
                  {linePrice ? linePrice(item) : <div className="small text-muted">{formatGnf(item.unit_price)} / u</div>}
                </div>
                {!open ? (
                  <span className="fw-semibold" data-testid="line-quantity">
                    {formatQty(item.quantity)}
                  </span>
                ) : decimalLine(item, variantInfo) ? (
                  <input
                    type="number"
                    step="any"
                    min={0}
                    className="form-control form-control-sm"
                    style={{ width: 72 }}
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
                  <div className="btn-group btn-group-sm" role="group">
                    <button
                      type="button"
                      className="btn btn-outline-secondary"
                      aria-label={'Une de moins : ' + item.label}
                      disabled={busy}
                      onClick={() => onQuantity(item.id, stepQuantity(item.quantity, -1))}
                    >
                      −
                    </button>
                    <span className="btn btn-light disabled px-2" data-testid="line-quantity">
                      {formatQty(item.quantity)}
                    </span>
                    <button
                      type="button"
                      className="btn btn-outline-secondary"
                      aria-label={'Une de plus : ' + item.label}
                      disabled={busy}
                      onClick={() => onQuantity(item.id, stepQuantity(item.quantity, 1))}
                    >
                      +
                    </button>
                  </div>
                )}
                <div className="text-end fw-semibold text-nowrap" style={{ minWidth: 96 }} data-testid="line-total">
                  {formatGnf(item.line_total)}
                </div>
                {open && (
                  <button
                    type="button"
                    className="btn btn-sm btn-link text-danger p-0"
                    title="Retirer"
                    aria-label={'Retirer ' + item.label}
                    disabled={busy}
                    onClick={() => onQuantity(item.id, 0)}
                  >
                    <i className="ri-delete-bin-line" />
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="border-top p-3">
        {open && afterLines}
        {sale && (
          <dl className="row mb-0 small" data-testid="cart-totals">
            {Number(sale.discount_amount) > 0 && (
              <>
                <dt className="col-6 fw-normal">Remise</dt>
                <dd className="col-6 text-end mb-1">− {formatGnf(sale.discount_amount)}</dd>
              </>
            )}
            <dt className="col-6 fs-5">Total</dt>
            <dd className="col-6 text-end fs-5 fw-bold mb-1" data-testid="sale-total">
              {formatGnf(sale.total_amount)}
            </dd>
            {Number(sale.paid_amount) > 0 && (
              <>
                <dt className="col-6 fw-normal">Payé</dt>
                <dd className="col-6 text-end mb-1">{formatGnf(sale.paid_amount)}</dd>
              </>
            )}
            {open && due > 0 && (
              <>
                <dt className="col-6 fw-normal">Reste à payer</dt>
                <dd className="col-6 text-end mb-1 text-danger">{formatGnf(sale.balance_due)}</dd>
              </>
            )}
            {sale.payments.map((p) => (
              <div key={p.id} className="col-12 d-flex justify-content-between text-muted">
                <span>{labelOf(PAYMENT_METHOD_LABELS, p.method)}</span>
                <span>{formatGnf(p.amount)}</span>
              </div>
            ))}
          </dl>
        )}
        {footer}
      </div>
    </div>
  );
}
