// One variant's pack card: collapsed to a line, expanded to its components with their sums and
// the search that adds one. The search filters the active catalogue in the page, fetched once per
// expansion, so a keystroke never waits for the server nor shows an older text's results.
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card } from '../core/components';
import { formatGnf } from '../core/format';
import { formatMoneyGnf } from '../core/money';
import { loadActiveCatalogue } from './activeCatalogue';
import { ExpandToggle, RemoveButton } from './cardParts';
import { addBundleItem, fetchBundleItems, removeBundleItem } from './api';
import type { BundleItem } from './records';
import {
  PACK_SEARCH_MIN,
  choiceLabel,
  collapsedPackText,
  componentCount,
  itemSubtotal,
  packQuantity,
  packTotal,
  searchComponents,
  type ComponentChoice,
  type PackCatalogue,
} from './packagingRules';

export interface BundleCardProps {
  variantId: string;
  label: string;
  isBundle: boolean;
}

export function BundleCard({ variantId, label, isBundle }: BundleCardProps) {
  const [expanded, setExpanded] = useState(isBundle);
  const [items, setItems] = useState<BundleItem[] | null>(null);
  const [error, setError] = useState('');
  const [text, setText] = useState('');
  const [results, setResults] = useState<ComponentChoice[]>([]);
  const [choice, setChoice] = useState<ComponentChoice | null>(null);
  const [quantity, setQuantity] = useState(1);
  const [adding, setAdding] = useState(false);
  // This expansion's catalogue, once asked and once in, and the text its results must answer when
  // it arrives. Once in, a keystroke's results are drawn inside the keystroke itself.
  const catalogue = useRef<Promise<PackCatalogue> | null>(null);
  const loaded = useRef<PackCatalogue | null>(null);
  const latest = useRef('');

  async function load() {
    try {
      setItems(await fetchBundleItems(variantId));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    catalogue.current = null;
    loaded.current = null;
    if (!expanded) return;
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [expanded, variantId]);

  function onSearch(typed: string) {
    if (choice) return;
    setText(typed);
    latest.current = typed;
    if (typed.length < PACK_SEARCH_MIN) {
      setResults([]);
      return;
    }
    if (loaded.current) {
      setResults(searchComponents(loaded.current, typed, variantId));
      return;
    }
    const asked = (catalogue.current ??= loadActiveCatalogue());
    asked.then(
      (cat) => {
        if (catalogue.current !== asked) return;
        loaded.current = cat;
        if (latest.current === typed) setResults(searchComponents(cat, typed, variantId));
      },
      () => {
        if (catalogue.current !== asked) return;
        catalogue.current = null;
        if (latest.current === typed) setResults([]);
      },
    );
  }

  function clearSearch() {
    setText('');
    latest.current = '';
    setResults([]);
    setChoice(null);
  }

  async function onAdd() {
    if (!choice) return;
    setError('');
    setAdding(true);
    try {
      await addBundleItem(variantId, choice.variant_id, quantity);
      clearSearch();
      setQuantity(1);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setAdding(false);
    }
  }

  async function onRemove(item: BundleItem) {
    setError('');
    try {
      await removeBundleItem(variantId, item.id);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  const title = (
    <>
      <i className="ri-gift-line me-1" aria-hidden="true" />
      Pack — {label}
      {items !== null && <span className="badge bg-primary-subtle text-primary ms-2">{componentCount(items.length)}</span>}
    </>
  );
  const toggle = <ExpandToggle expanded={expanded} onToggle={() => setExpanded((e) => !e)} collapsed={isBundle ? 'Voir composition' : 'Configurer en pack'} />;
  const searchId = 'pack-search-' + variantId;
  const quantityId = 'pack-qty-' + variantId;

  return (
    <Card title={title} actions={toggle} className="mb-3">
      {!expanded ? (
        <p className="text-muted mb-0">{collapsedPackText(isBundle, items?.length ?? 0)}</p>
      ) : (
        <>
          {error && (
            <Alert tone="danger" className="py-2 small" onClose={() => setError('')}>
              {error}
            </Alert>
          )}
          {items && items.length > 0 && (
            <div className="table-responsive">
              <table className="table table-sm align-middle">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Composant</th>
                    <th scope="col">SKU</th>
                    <th scope="col" className="text-center">
                      Qté
                    </th>
                    <th scope="col" className="text-end">
                      Prix unit.
                    </th>
                    <th scope="col" className="text-end">
                      Sous-total
                    </th>
                    <th scope="col">
                      <span className="visually-hidden">Retirer du pack</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {items.map((item) => (
                    <tr key={item.id} data-testid="pack-item">
                      <td className="fw-semibold">{item.component_name}</td>
                      <td>{item.component_sku || '—'}</td>
                      <td className="text-center">{item.quantity}</td>
                      <td className="text-end">{formatGnf(item.component_display_price)}</td>
                      <td className="text-end">{formatMoneyGnf(itemSubtotal(item))}</td>
                      <td className="text-end">
<RemoveButton title="Retirer du pack" icon="ri-delete-bin-line" onClick={() => void onRemove(item)} />
                      </td>
                    </tr>
                  ))}
                </tbody>
                <tfoot>
                  <tr>
                    <th scope="row" colSpan={4}>
                      Valeur totale des composants
                    </th>
                    <td className="text-end fw-semibold" data-testid="pack-total">
                      {formatMoneyGnf(packTotal(items))}
                    </td>
                    <td />
                  </tr>
                </tfoot>
              </table>
            </div>
          )}
          <div className="bg-light rounded p-2">
            <div className="fw-semibold mb-2">Ajouter un composant</div>
            <div className="row g-2 align-items-end">
              <div className="col-md-7 position-relative">
                <label className="form-label fs-13 mb-1" htmlFor={searchId}>
                  Rechercher un produit
                </label>
                <input
                  id={searchId}
                  className="form-control form-control-sm"
                  placeholder="Nom du produit…"
                  autoComplete="off"
                  value={choice ? choiceLabel(choice) : text}
                  onChange={(e) => onSearch(e.target.value)}
                />
                {!choice && results.length > 0 && (
                  <div className="list-group position-absolute w-100 shadow" style={{ maxHeight: 200, overflowY: 'auto', zIndex: 1050 }}>
                    {results.map((r) => (
                      <button
                        type="button"
                        key={r.variant_id}
                        className="list-group-item list-group-item-action d-flex gap-2 py-1"
                        onClick={() => {
                          setChoice(r);
                          setText('');
                          latest.current = '';
                          setResults([]);
                        }}
                      >
                        <span className="fw-semibold">{r.product_name}</span>
                        <span className="text-muted">— {r.variant_name}</span>
                        <span className="ms-auto">{formatGnf(r.display_price)}</span>
                      </button>
                    ))}
                  </div>
                )}
              </div>
              <div className="col-md-2">
                <label className="form-label fs-13 mb-1" htmlFor={quantityId}>
                  Quantité
                </label>
                <input
                  id={quantityId}
                  type="number"
                  min={1}
                  className="form-control form-control-sm"
                  value={quantity}
                  onChange={(e) => setQuantity(packQuantity(e.target.value))}
                />
              </div>
              <div className="col-md-3">
                <button type="button" className="btn btn-sm btn-primary w-100" disabled={!choice || adding} onClick={() => void onAdd()}>
                  Ajouter au pack
                </button>
              </div>
            </div>
            {choice && (
              <button type="button" className="btn btn-link btn-sm px-0" onClick={clearSearch}>
                Changer
              </button>
            )}
          </div>
        </>
      )}
    </Card>
  );
}
