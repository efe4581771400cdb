// A new customer order, made as a quote: the customer, the depot, lines of sellable variants with an
// optional packaging and negotiated price, a discount spread into the prices. The server prices a
// preview after each pause of the typing; a reply older than the latest request is dropped.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, PageTitle, SearchSelect, type SearchSelectOption } from '../core/components';
import { formatGnf } from '../core/format';
import { createOrder, fetchDistributionCustomers, fetchProducts, fetchStores, previewOrder } from './api';
import type { DiscountType, DistributionCustomer, NamedStore, OrderPreview } from './records';
import {
  CREATION_INCOMPLETE,
  defaultUnitPrice,
  discountBody,
  EMPTY_ORDER_LINE,
  isPositive,
  orderLineBody,
  packagingOf,
  previewAmounts,
  previewRequest,
  priceHelp,
  priceText,
  variantOptions,
  type OrderLineForm,
  type VariantOption,
} from './rules';

export const PREVIEW_PAUSE_MS = 300;

let lineCount = 0;
const newLine = (): FormLine => ({ ...EMPTY_ORDER_LINE, uid: ++lineCount });

interface PreviewState {
  reply: OrderPreview;
  positions: number[];
}

// A line of the form; it renders again only when its own props change, so that a keystroke in one
// line of a long order costs that line alone.
interface FormLine extends OrderLineForm {
  uid: number;
}

const LineRow = memo(function LineRow(props: {
  index: number;
  line: FormLine;
  options: ReadonlyMap<string, VariantOption>;
  searchOptions: SearchSelectOption[];
  amount: string | null;
  removable: boolean;
  onLine: (index: number, line: FormLine) => void;
  onRemove: (index: number) => void;
}) {
  const { line, index } = props;
  const onChange = (next: FormLine) => props.onLine(index, next);
  const option = props.options.get(line.variant_id);
  const packaging = packagingOf(option, line);
  const fallback = defaultUnitPrice(option, packaging);
  const n = index + 1;
  return (
    <div className="row g-2 align-items-start border-bottom pb-2 mb-2" data-testid="order-line">
      <div className="col-md-5">
        <SearchSelect
          value={line.variant_id}
          options={props.searchOptions}
          placeholder="Rechercher un produit…"
          id={'order-line-variant-' + n}
          onChange={(variant_id) => onChange({ ...line, variant_id, packaging_id: null, unit_price: '' })}
        />
      </div>
      <div className="col-md-2">
        <div className="input-group">
          <input
            type="number"
            className="form-control"
            min={0.001}
            step="any"
            aria-label={'Quantité, ligne ' + n}
            value={line.quantity}
            onChange={(e) => onChange({ ...line, quantity: e.target.value })}
          />
          {option && <span className="input-group-text">{option.unit}</span>}
        </div>
        {option && option.packagings.length > 0 && (
          <select
            className="form-select mt-1"
            aria-label={'Conditionnement, ligne ' + n}
            value={line.packaging_id ?? ''}
            onChange={(e) => onChange({ ...line, packaging_id: e.target.value || null })}
          >
            <option value="">{option.unit} (base)</option>
            {option.packagings.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        )}
      </div>
      <div className="col-md-4">
        <AmountInput
          value={line.unit_price}
          onChange={(unit_price) => onChange({ ...line, unit_price })}
          placeholder={fallback === null ? 'Prix unitaire' : priceText(fallback)}
          label={'Prix unitaire, ligne ' + n}
        />
        {option && <div className="form-text">{priceHelp(option, line)}</div>}
        {props.amount !== null && (
          <div className="small fw-semibold" data-testid="order-line-amount">
            Montant : {formatGnf(props.amount)}
          </div>
        )}
      </div>
      <div className="col-md-1 text-end">
        {props.removable && (
          <button type="button" className="btn btn-outline-danger" aria-label={'Supprimer la ligne ' + n} onClick={() => props.onRemove(index)}>
            <i className="ri-delete-bin-line" aria-hidden="true" />
          </button>
        )}
      </div>
    </div>
  );
});

function Totals({ preview, error }: { preview: PreviewState | null; error: string }) {
  const p = preview?.reply;
  return (
    <table className="table table-sm w-auto ms-auto text-end mb-0" data-testid="order-total">
      <tbody>
        {p && isPositive(p.discount_amount) && (
          <>
            <tr>
              <th scope="row">Sous-total</th>
              <td>{formatGnf(p.subtotal)}</td>
            </tr>
            <tr>
              <th scope="row">Remise</th>
              <td className="text-danger">− {formatGnf(p.discount_amount)}</td>
            </tr>
          </>
        )}
        <tr>
          <th scope="row">Total</th>
          <td className="fw-bold" data-testid="order-total-amount">
            {p ? formatGnf(p.total_amount) : '—'}
          </td>
        </tr>
        {p && isPositive(p.vat_amount) && (
          <>
            <tr>
              <th scope="row">TVA</th>
              <td>{formatGnf(p.vat_amount)}</td>
            </tr>
            <tr>
              <th scope="row">Total TTC</th>
              <td>{formatGnf(p.total_with_vat)}</td>
            </tr>
          </>
        )}
        {error && (
          <tr>
            <td colSpan={2} className="small text-danger">
              {error}
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}

export function DistributionOrderCreatePage() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [customers, setCustomers] = useState<DistributionCustomer[]>([]);
  const [options, setOptions] = useState<VariantOption[]>([]);
  const [customerId, setCustomerId] = useState('');
  const [storeId, setStoreId] = useState('');
  const [onCredit, setOnCredit] = useState(true);
  const [lines, setLines] = useState<FormLine[]>(() => [newLine()]);
  const [discountType, setDiscountType] = useState<DiscountType>('percent');
  const [discountValue, setDiscountValue] = useState('');
  const [preview, setPreview] = useState<PreviewState | null>(null);
  const [previewError, setPreviewError] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const sequence = useRef(0);
  const wanted = params.get('customer');

  useEffect(() => {
    let live = true;
    Promise.all([fetchStores(), fetchProducts(), fetchDistributionCustomers()]).then(
      ([s, products, c]) => {
        if (!live) return;
        setStores(s);
        setOptions(variantOptions(products, true));
        setCustomers(c);
        if (wanted && c.some((x) => x.id === wanted)) setCustomerId(wanted);
      },
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [wanted]);

  // One preview per pause: a change within the pause starts it again, and only the latest
  // request's reply is kept.
  useEffect(() => {
    const ask = previewRequest(lines);
    const turn = ++sequence.current;
    if (ask.lines.length === 0) {
      setPreview(null);
      setPreviewError('');
      return;
    }
    const discount = discountBody(discountType, discountValue);
    const timer = setTimeout(() => {
      previewOrder(ask.lines, discount).then(
        (reply) => {
          if (turn !== sequence.current) return;
          setPreview({ reply, positions: ask.positions });
          setPreviewError('');
        },
        (e: unknown) => {
          if (turn !== sequence.current) return;
          setPreview(null);
          setPreviewError(errorMessage(e));
        },
      );
    }, PREVIEW_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [lines, discountType, discountValue]);

  const searchOptions = useMemo(() => options.map((o) => ({ value: o.id, label: o.label })), [options]);
  const optionsById = useMemo(() => new Map(options.map((o) => [o.id, o])), [options]);
  const setLine = useCallback((index: number, line: FormLine) => setLines((was) => was.map((l, i) => (i === index ? line : l))), []);
  const removeLine = useCallback((index: number) => setLines((was) => was.filter((_, i) => i !== index)), []);
  // Each line's amount read from the preview in one pass, not searched for line by line.
  const amounts = useMemo(() => previewAmounts(preview, lines.length), [preview, lines.length]);
  const customerOptions = useMemo(
    () => customers.map((c) => ({ value: c.id, label: c.name, hint: c.customer_type === 'b2b' ? 'Grossiste' : 'Détail' })),
    [customers],
  );

  async function submit() {
    setError('');
    const sent = lines.filter((l) => l.variant_id !== '');
    if (!customerId || !storeId || sent.length === 0) {
      setError(CREATION_INCOMPLETE);
      return;
    }
    setBusy(true);
    try {
      const discount = discountBody(discountType, discountValue);
      await createOrder({
        customer_id: customerId,
        store_id: storeId,
        on_credit: onCredit,
        ...(discount ? { discount } : {}),
        lines: sent.map(orderLineBody),
      });
      navigate('/distribution/orders');
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  }

  return (
    <>
      <PageTitle title="Nouvelle commande" pageTitle="Ventes" parentTo="/distribution/orders" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <Card
        title="Nouvelle commande"
        actions={
          <Link to="/distribution/orders" className="btn btn-sm btn-light">
            Retour
          </Link>
        }
      >
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <div className="row g-3 align-items-end mb-3">
            <div className="col-md-5">
              <label className="form-label" htmlFor="order-customer">
                Client
              </label>
              <SearchSelect id="order-customer" value={customerId} options={customerOptions} placeholder="Rechercher un client…" onChange={setCustomerId} />
            </div>
            <div className="col-md-4">
              <label className="form-label" htmlFor="order-store">
                Dépôt
              </label>
              <select id="order-store" className="form-select" value={storeId} onChange={(e) => setStoreId(e.target.value)}>
                <option value="">— Dépôt —</option>
                {stores.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </div>
            <div className="col-md-3">
              <div className="form-check">
                <input id="orderCredit" type="checkbox" className="form-check-input" checked={onCredit} onChange={(e) => setOnCredit(e.target.checked)} />
                <label className="form-check-label" htmlFor="orderCredit">
                  À crédit
                </label>
              </div>
            </div>
          </div>
          {lines.map((line, index) => (
            <LineRow
              key={line.uid}
              index={index}
              line={line}
              options={optionsById}
              searchOptions={searchOptions}
              amount={amounts[index]}
              removable={lines.length > 1}
              onLine={setLine}
              onRemove={removeLine}
            />
          ))}
          <button type="button" className="btn btn-sm btn-light mb-3" onClick={() => setLines((was) => [...was, newLine()])}>
            + Ajouter une ligne
          </button>
          <div className="row g-2 align-items-center mb-3" data-testid="order-discount-row">
            <div className="col-auto">
              <span className="form-label mb-0">Remise</span>
            </div>
            <div className="col-auto">
              <select className="form-select" aria-label="Type de remise" value={discountType} onChange={(e) => setDiscountType(e.target.value as DiscountType)}>
                <option value="percent">%</option>
                <option value="amount">GNF</option>
              </select>
            </div>
            <div className="col-auto">
              <input
                type="number"
                className="form-control"
                min={0}
                placeholder="0"
                aria-label="Valeur de la remise"
                value={discountValue}
                onChange={(e) => setDiscountValue(e.target.value)}
              />
            </div>
            {discountBody(discountType, discountValue) && (
              <div className="col-12 text-muted small">Répartie dans les prix de toutes les lignes : livraisons, factures et dette du client suivent.</div>
            )}
          </div>
          <Totals preview={preview} error={previewError} />
          <div className="d-flex gap-2 mt-3">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              Créer le devis
            </button>
            <Link to="/distribution/orders" className="btn btn-light">
              Annuler
            </Link>
          </div>
        </form>
      </Card>
    </>
  );
}
