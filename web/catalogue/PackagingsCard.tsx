// "Conditionnements": the packagings of one variant at a time, edited as a local list that only
// "Enregistrer" saves, with the copy from another variant. The server checks the list.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { AmountInput, Card, CheckField, Notices, Select, TextInput } from '../core/components';
import { fetchPackagings, replacePackagings } from './api';
import { RemoveButton, RowsPending, useVariantRows } from './cardParts';
import type { Variant } from './records';
import {
  EMPTY_PACKAGING_ROW,
  NOTHING_TO_COPY_TEXT,
  copiedText,
  copyPackagings,
  derivedPricePlaceholder,
  packagingRow,
  packagingsBody,
  variantPrice,
  type CustomPrice,
} from './packagingRules';

const PRICES: { key: CustomPrice; header: string }[] = [
  { key: 'display_price', header: 'Prix affiché perso.' },
  { key: 'floor_price', header: 'Prix plancher perso.' },
  { key: 'cost_price', header: 'Prix coûtant perso.' },
];

export function PackagingsCard({ variants, stockUnit }: { variants: Variant[]; stockUnit: string }) {
  const [chosenId, setChosenId] = useState(variants[0]?.id ?? '');
  const [saving, setSaving] = useState(false);
  const [sourceId, setSourceId] = useState('');
  const [withPrices, setWithPrices] = useState(false);
  // A variant that left the list (deleted, moved) gives way to the first one.
  const current = variants.find((v) => v.id === chosenId) ?? variants[0];
  const variantId = current?.id ?? '';
  const { loaded, rows, setRows, setRow, removeRow, error, setError, success, setSuccess } = useVariantRows(
    variantId,
    fetchPackagings,
    packagingRow,
  );
  useEffect(() => setSourceId(''), [variantId]);

  if (!current) return null;

  async function onCopy() {
    const source = variants.find((v) => v.id === sourceId);
    if (!source) return;
    setError('');
    setSuccess('');
    try {
      const list = await fetchPackagings(source.id);
      if (list.length === 0) {
        setError(NOTHING_TO_COPY_TEXT);
        return;
      }
      setRows((all) => copyPackagings(all, list, withPrices));
      setSuccess(copiedText(list.length, source.name));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function onSave() {
    setSaving(true);
    setError('');
    setSuccess('');
    try {
      const saved = await replacePackagings(variantId, packagingsBody(rows));
      setRows(saved.map(packagingRow));
      setSuccess('Conditionnements enregistrés.');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  }

  const others = variants.filter((v) => v.id !== variantId);

  return (
    <Card title="Conditionnements" className="mb-3">
      <p className="text-muted small">
        Le stock est tenu en <strong>{stockUnit}</strong>. Exemple : « Palette », facteur 50 = 50 {stockUnit}. Sans prix
        personnalisé, le prix est celui de la variante × le facteur.
      </p>
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="mb-3">
        <label className="form-label" htmlFor="packagings-variant">
          Variante
        </label>
        <Select
          id="packagings-variant"
          className="form-select-sm"
          value={variantId}
          options={variants.map((v) => ({ value: v.id, label: v.name }))}
          onChange={setChosenId}
        />
      </div>
      {variants.length > 1 && (
        <div className="bg-light rounded p-2 mb-3" data-testid="packagings-copy">
          <label className="form-label fs-13 mb-1" htmlFor="packagings-source">
            Copier les conditionnements d'une autre variante
          </label>
          <div className="d-flex gap-2 align-items-center flex-wrap">
            <Select
              id="packagings-source"
              className="form-select-sm w-auto"
              value={sourceId}
              options={[{ value: '', label: '— choisir la variante source —' }, ...others.map((v) => ({ value: v.id, label: v.name }))]}
              onChange={setSourceId}
            />
            <CheckField id="packagings-copy-prices" small label="Copier aussi les prix personnalisés" checked={withPrices} onChange={setWithPrices} />
            <button type="button" className="btn btn-sm btn-soft-primary" disabled={sourceId === '' || !loaded} onClick={() => void onCopy()}>
              Copier ici
            </button>
          </div>
        </div>
      )}
      {!loaded ? (
        <RowsPending error={error} />
      ) : rows.length === 0 ? (
        <p className="text-muted">Aucun conditionnement. La variante se vend uniquement en {stockUnit}.</p>
      ) : (
        <div className="table-responsive">
          <table className="table table-sm align-middle">
            <thead className="table-light">
              <tr>
                <th scope="col">Nom</th>
                <th scope="col">Unité affichée</th>
                <th scope="col">Facteur (× unité de base)</th>
                {PRICES.map((p) => (
                  <th scope="col" key={p.key}>
                    {p.header}
                  </th>
                ))}
                <th scope="col">Référence</th>
                <th scope="col">
                  <span className="visually-hidden">Retirer</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r, i) => (
                <tr key={i} data-testid="packaging-row">
                  <td>
                    <TextInput className="form-control-sm" aria-label="Nom" placeholder="Palette" value={r.name} onChange={(v) => setRow(i, { name: v })} />
                  </td>
                  <td>
                    <TextInput
                      className="form-control-sm"
                      aria-label="Unité affichée"
                      placeholder="palette"
                      value={r.unit_label}
                      onChange={(v) => setRow(i, { unit_label: v })}
                    />
                  </td>
                  <td>
                    <input
                      type="number"
                      min={0}
                      step="any"
                      className="form-control form-control-sm"
                      aria-label="Facteur (× unité de base)"
                      placeholder="50"
                      value={r.factor}
                      onChange={(e) => setRow(i, { factor: e.target.value })}
                    />
                  </td>
                  {PRICES.map((p) => (
                    <td key={p.key}>
                      <AmountInput
                        className="form-control form-control-sm"
                        label={p.header}
                        placeholder={derivedPricePlaceholder(r.factor, variantPrice(current, p.key))}
                        value={r[p.key]}
                        onChange={(v) => setRow(i, { [p.key]: v })}
                      />
                    </td>
                  ))}
                  <td className="text-center">
                    <input
                      type="checkbox"
                      className="form-check-input"
                      title="Conditionnement de référence (unité de base)"
                      aria-label="Conditionnement de référence (unité de base)"
                      checked={r.is_base}
                      onChange={(e) => setRow(i, { is_base: e.target.checked })}
                    />
                  </td>
                  <td>
                    <RemoveButton title="Retirer" onClick={() => removeRow(i)} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className="d-flex gap-2">
        <button type="button" className="btn btn-sm btn-light" disabled={!loaded} onClick={() => setRows((all) => [...all, EMPTY_PACKAGING_ROW])}>
          <i className="ri-add-line me-1" />
          Ajouter un conditionnement
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={saving || !loaded} onClick={() => void onSave()}>
          Enregistrer
        </button>
      </div>
    </Card>
  );
}
