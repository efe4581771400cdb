// "Tarifs grossistes (B2B)": the quantity tiers of one variant, edited locally and saved whole.
// The server sorts and checks them.
import { useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, Card, Notices, SearchSelect } from '../core/components';
import { formatGnf } from '../core/format';
import { fetchTiers, replaceTiers } from './api';
import { RemoveButton, RowsPending, useVariantRows } from './cardParts';
import type { Variant } from './records';
import { CLEAR_TIERS_QUESTION, tierRow, tiersBody, tiersSavedText, type TierRow } from './packagingRules';

export function WholesaleTiersCard({ variants }: { variants: Variant[] }) {
  const [chosenId, setChosenId] = useState(variants[0]?.id ?? '');
  const [saving, setSaving] = useState(false);
  const current = variants.find((v) => v.id === chosenId) ?? variants[0];
  const variantId = current?.id ?? '';
  const options = useMemo(
    () => variants.map((v) => ({ value: v.id, label: v.name, hint: 'affiché ' + formatGnf(v.display_price) })),
    [variants],
  );

  const { loaded, rows, setRows, setRow, removeRow, error, setError, success, setSuccess } = useVariantRows(variantId, fetchTiers, tierRow);

  if (!current) return null;

  async function onSave() {
    if (rows.length === 0 && !window.confirm(CLEAR_TIERS_QUESTION)) return;
    setSaving(true);
    setError('');
    setSuccess('');
    try {
      const saved = await replaceTiers(variantId, tiersBody(rows));
      setRows(saved.map(tierRow));
      setSuccess(tiersSavedText(saved));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  }

  return (
    <Card title="Tarifs grossistes (B2B)" className="mb-3">
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="mb-3">
        <label className="form-label" htmlFor="tiers-variant">
          Variante
        </label>
        <SearchSelect
          id="tiers-variant"
          size="sm"
          value={variantId}
          options={options}
          placeholder="Rechercher une variante…"
          onChange={(id) => id && setChosenId(id)}
        />
      </div>
      {!loaded ? (
        <RowsPending error={error} />
      ) : rows.length === 0 ? (
        <p className="text-muted">Aucun palier.</p>
      ) : (
        <table className="table table-sm align-middle">
          <thead className="table-light">
            <tr>
              <th scope="col">Quantité min.</th>
              <th scope="col">Prix unitaire (GNF)</th>
              <th scope="col">
                <span className="visually-hidden">Retirer</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => (
              <tr key={i} data-testid="tier-row">
                <td>
                  <input
                    type="number"
                    min={0}
                    step="any"
                    className="form-control form-control-sm"
                    aria-label="Quantité min."
                    value={r.min_quantity}
                    onChange={(e) => setRow(i, { min_quantity: e.target.value })}
                  />
                </td>
                <td>
                  <AmountInput
                    className="form-control form-control-sm"
                    label="Prix unitaire (GNF)"
                    value={r.unit_price}
                    onChange={(v) => setRow(i, { unit_price: v })}
                  />
                </td>
                <td>
                  <RemoveButton title="Retirer" onClick={() => removeRow(i)} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="d-flex gap-2">
        <button
          type="button"
          className="btn btn-sm btn-light"
          disabled={!loaded}
          onClick={() => setRows((all) => [...all, { min_quantity: '', unit_price: '' } as TierRow])}
        >
          <i className="ri-add-line me-1" />
          Ajouter un palier
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={saving || !loaded} onClick={() => void onSave()}>
          Enregistrer
        </button>
      </div>
    </Card>
  );
}
