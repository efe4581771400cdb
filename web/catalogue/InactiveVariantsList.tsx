// The deactivated variants of a product, behind a check box, each with its reactivation. Fetched
// on opening and whenever the number of active variants changes.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, CheckField, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { fetchVariants, updateVariant } from './api';
import type { Product, Variant } from './records';

export interface InactiveVariantsListProps {
  product: Product;
  activeCount: number;
  onReactivated: () => Promise<void>;
}

export function InactiveVariantsList({ product, activeCount, onReactivated }: InactiveVariantsListProps) {
  const [inactive, setInactive] = useState<Variant[]>([]);
  const [shown, setShown] = useState(false);
  const [error, setError] = useState('');
  const [reactivating, setReactivating] = useState<string | null>(null);
  const productInactive = product.is_active === false;

  const load = useCallback(async () => {
    try {
      const all = await fetchVariants(product.id, true);
      setInactive(all.filter((v) => v.is_active === false));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [product.id]);

  useEffect(() => {
    void load();
  }, [load, activeCount]);

  async function onReactivate(v: Variant) {
    setReactivating(v.id);
    setError('');
    try {
      await updateVariant(v.id, { is_active: true });
      await load();
      await onReactivated();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setReactivating(null);
    }
  }

  if (inactive.length === 0) return error ? <Alert tone="danger" onClose={() => setError('')}>{error}</Alert> : null;

  return (
    <div className="mb-3" data-testid="inactive-variants">
      <CheckField
        id="show-inactive-variants"
        label={`Afficher les variantes désactivées (${inactive.length})`}
        checked={shown}
        onChange={setShown}
      />
      {shown && (
        <>
          {error && (
            <Alert tone="danger" onClose={() => setError('')}>
              {error}
            </Alert>
          )}
          {productInactive && (
            <div className="alert alert-warning py-2">
              Ce produit est désactivé : réactivez-le (bouton modifier) avant de réactiver une variante.
            </div>
          )}
          <table className="table table-sm table-secondary align-middle mb-0">
            <thead>
              <tr>
                <th scope="col">Nom</th>
                <th scope="col">SKU</th>
                <th scope="col" className="text-end">Affiché</th>
                <th scope="col">
                  <span className="visually-hidden">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {inactive.map((v) => (
                <tr key={v.id}>
                  <td>
                    {v.name} <span className="badge bg-secondary">Désactivée</span>
                  </td>
                  <td>{v.sku || '—'}</td>
                  <td className="text-end">{formatGnf(v.display_price)}</td>
                  <td className="text-end">
                    <RowActions>
                      <RowActionItem
                        icon="ri-refresh-line"
                        label="Réactiver"
                        tone="success"
                        disabled={reactivating === v.id || productInactive}
                        onClick={() => void onReactivate(v)}
                      />
                    </RowActions>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </div>
  );
}
