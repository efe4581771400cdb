import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { formatGnf } from '../../core/format';
import { formatMoneyGnf, multiplyMoney, parseMoney } from '../../core/money';
import { quantityText, readQuantity, type Quantity } from '../../core/quantity';
import { useAuth } from '../../core/auth';
import { trapTab, useDialogFocus } from '../../core/components';
import type { Product } from '../../catalogue';
import { SizeColorGrid } from './SizeColorGrid';
import { quantityMinimum, stepDown, stepUp, typedQuantity, type StockInfo } from './rules';
import type { VariantInfo, VariantInfoLookup } from './RegisterCatalogue';

export interface VariantDialogState {
  product: Product;
  variantId: string;
  quantity: Quantity;
  packagingId: string | null;
}

export interface VariantModalProps {
  state: VariantDialogState;
  onChange: (state: VariantDialogState) => void;
  onClose: () => void;
  onAdd: (variantId: string, quantity: Quantity, packagingId: string | null) => void;
  stock: ReadonlyMap<string, StockInfo>;
  info: VariantInfoLookup;
  busy: boolean;
}

function weighedTotal(price: string, quantity: Quantity): string {
  const unit = parseMoney(price);
  const total = unit === null ? null : multiplyMoney(unit, quantity);
  return total === null ? '—' : formatMoneyGnf(total);
}

const NO_INFO: VariantInfo = { precision: 0, unit: '', packagings: [], floorPrice: null, negotiable: false };

export function VariantModal({ state, onChange, onClose, onAdd, stock, info, busy }: VariantModalProps) {
  const { user } = useAuth();
  const { product, variantId, quantity, packagingId } = state;
  const variant = product.variants.find((v) => v.id === variantId) ?? product.variants[0];
  const vi = info.get(variant.id) ?? NO_INFO;
  const precision = vi.precision > 0 ? vi.precision : 0;
  const packaging = vi.packagings.find((p) => p.id === packagingId) ?? null;
  const [typed, setTyped] = useState<string>(quantityText(quantity));
  // The field shows what the buttons set, and keeps what is being typed ("1." stays "1.").
  const [typedFor, setTypedFor] = useState(quantity);
  if (typedFor !== quantity) {
    setTypedFor(quantity);
    if (readQuantity(typed) !== quantity) setTyped(quantityText(quantity));
  }

  const box = useRef<HTMLDivElement>(null);
  const container = useRef<HTMLDivElement>(null);
  // The register sends the focus back to its search when the dialog closes, for the next scan.
  useDialogFocus(true, box, container, false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        closeRef.current();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const grid = product.variants.some((v) => v.size || v.color);
  const labels = {
    first: user?.attribute_labels?.first || 'Taille',
    second: user?.attribute_labels?.second || 'Couleur',
  };
  const select = (id: string) => onChange({ ...state, variantId: id, packagingId: null });
  const setQuantity = (q: Quantity) => onChange({ ...state, quantity: q });
  const unitLabel = packaging ? ' (' + packaging.unit_label + ')' : vi.unit ? '(' + vi.unit + ')' : '';

  return createPortal(
    <div ref={container}>
      <div className="modal-backdrop fade show" />
      <div
        ref={box}
        className="modal fade show"
        style={{ display: 'block' }}
        role="dialog"
        aria-modal="true"
        aria-label={product.name}
        tabIndex={-1}
        onKeyDown={(event) => trapTab(event, box.current)}
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <div className="modal-dialog modal-dialog-centered">
          <div className="modal-content border-0 shadow">
            <div className="modal-header p-3 bg-light">
              <h5 className="modal-title">
                <i className="ri-price-tag-3-line me-2" />
                {product.name}
              </h5>
              <button type="button" className="btn-close" aria-label="Fermer" onClick={onClose} />
            </div>
            <div className="modal-body">
              <p className="text-muted mb-2">Sélectionner une variante</p>
              {grid ? (
                <SizeColorGrid
                  variants={product.variants}
                  stockOf={(id) => stock.get(id)?.qty ?? null}
                  selectedId={variant.id}
                  onSelect={select}
                  labels={labels}
                />
              ) : (
                <div className="d-flex flex-wrap gap-2">
                  {product.variants.map((v) => (
                    <button
                      key={v.id}
                      type="button"
                      className={'btn btn-sm ' + (v.id === variant.id ? 'btn-primary' : 'btn-outline-secondary')}
                      aria-pressed={v.id === variant.id}
                      onClick={() => select(v.id)}
                    >
                      {v.name} <strong>{formatGnf(v.display_price)}</strong>
                    </button>
                  ))}
                </div>
              )}
              {vi.packagings.length > 0 && (
                <div className="mt-3">
                  <label className="form-label" htmlFor="pos-variant-packaging">
                    Conditionnement
                  </label>
                  <select
                    id="pos-variant-packaging"
                    className="form-select form-select-sm"
                    value={packagingId ?? ''}
                    onChange={(event) => onChange({ ...state, packagingId: event.target.value || null })}
                  >
                    <option value="">{'Unité de base (' + vi.unit + ')'}</option>
                    {vi.packagings.map((p) => (
                      <option key={p.id} value={p.id}>
                        {p.name + ' (' + p.factor + ' ' + vi.unit + ')'}
                      </option>
                    ))}
                  </select>
                </div>
              )}
              <div className="mt-3">
                <label className="form-label" htmlFor="pos-variant-quantity">
                  {'Quantité ' + unitLabel}
                </label>
                <div className="input-group input-group-sm" style={{ maxWidth: 220 }}>
                  <button type="button" className="btn btn-outline-secondary" onClick={() => setQuantity(stepDown(quantity, precision))}>
                    −
                  </button>
                  <input
                    id="pos-variant-quantity"
                    type="number"
                    className="form-control text-center"
                    min={quantityText(quantityMinimum(precision))}
                    step={precision > 0 ? 'any' : 1}
                    value={typed}
                    onChange={(event) => {
                      setTyped(event.target.value);
                      setQuantity(typedQuantity(event.target.value, precision));
                    }}
                    onBlur={() => setTyped(quantityText(quantity))}
                  />
                  <button type="button" className="btn btn-outline-secondary" onClick={() => setQuantity(stepUp(quantity, precision))}>
                    +
                  </button>
                </div>
              </div>
              {product.sold_by_weight && (
                <p className="mt-3 mb-0" data-testid="weighed-total">
                  {'Prix : ' + formatGnf(variant.display_price) + ' / ' + (vi.unit || 'unité') + ' · Total :'}{' '}
                  <strong>{weighedTotal(variant.display_price, quantity)}</strong>
                </p>
              )}
            </div>
            <div className="modal-footer">
              <button type="button" className="btn btn-light" onClick={onClose}>
                Annuler
              </button>
              <button
                type="button"
                className="btn btn-primary"
                disabled={busy}
                onClick={() => {
                  onClose();
                  onAdd(variant.id, quantity, packaging ? packaging.id : null);
                }}
              >
                Ajouter au panier
              </button>
            </div>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
