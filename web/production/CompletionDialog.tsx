// The completion of an order: the quantity made, and what each component and by-product really
// came to, filled from the recipe; only the corrections are sent.
import { useState } from 'react';
import { Alert, Modal } from '../core/components';
import { formatQuantity } from '../core/quantity';
import type { Bom, CompletionBody, ProductionOrder } from './records';
import { corrections, expectedFields, expectedQuantities, fieldNumber, type Expected } from './rules';

export interface CompletionDialogProps {
  order: ProductionOrder;
  recipe: Bom | undefined;
  busy: boolean;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  onSubmit: (body: CompletionBody) => void;
}

function unique(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

export function CompletionDialog({ order, recipe, busy, error, onError, onClose, onSubmit }: CompletionDialogProps) {
  const componentIds = unique(recipe?.components.map((c) => c.variant_id) ?? []);
  const byProductIds = unique(recipe?.by_products.map((b) => b.variant_id) ?? []);
  const fill = (produced: string) => {
    const expected = expectedQuantities(recipe, fieldNumber(produced));
    return { fields: expectedFields(expected?.components, componentIds), byFields: expectedFields(expected?.byProducts, byProductIds) };
  };
  const [produced, setProduced] = useState(String(order.planned_quantity));
  const [filled, setFilled] = useState(() => fill(String(order.planned_quantity)));
  const expected = expectedQuantities(recipe, fieldNumber(produced));

  function changeProduced(text: string) {
    setProduced(text);
    setFilled(fill(text));
  }

  function record() {
    const q = fieldNumber(produced);
    if (!(q > 0)) {
      onError('La quantité produite doit être positive.');
      return;
    }
    const now = expectedQuantities(recipe, q);
    onSubmit({
      produced_quantity: String(q),
      consumptions: now ? corrections(filled.fields, now.components) : [],
      by_products: now ? corrections(filled.byFields, now.byProducts) : [],
    });
  }

  const table = (title: string, amountHeader: string, ids: string[], lines: readonly { variant_id: string; label?: string }[], values: Record<string, string>, wanted: Expected | undefined, key: 'fields' | 'byFields') => (
    <table className="table table-sm align-middle">
      <thead>
        <tr>
          <th>{title}</th>
          <th>{amountHeader}</th>
          <th>Recette</th>
        </tr>
      </thead>
      <tbody>
        {ids.map((id) => {
          const label = lines.find((l) => l.variant_id === id)?.label ?? id;
          const want = wanted?.get(id);
          return (
            <tr key={id}>
              <td>{label}</td>
              <td>
                <input
                  type="number"
                  min={0}
                  step="any"
                  className="form-control form-control-sm"
                  aria-label={amountHeader + ' — ' + label}
                  value={values[id] ?? ''}
                  onChange={(e) => setFilled((f) => ({ ...f, [key]: { ...f[key], [id]: e.target.value } }))}
                />
              </td>
              <td className="text-muted">{want === undefined ? '—' : formatQuantity(want)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );

  return (
    <Modal
      open
      onClose={onClose}
      title={'Fabrication — ' + order.reference}
      size="lg"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-success" disabled={busy} onClick={record}>
            Enregistrer la fabrication
          </button>
        </>
      }
    >
      <div className="modal-body">
        {error && (
          <Alert tone="danger" onClose={() => onError('')}>
            {error}
          </Alert>
        )}
        <p className="mb-2">{'Produit fini : ' + (recipe?.output_label || '—')}</p>
        <div className="mb-3">
          <label className="form-label" htmlFor="completion-produced">
            Quantité produite
          </label>
          <input id="completion-produced" type="number" min={0} step="any" className="form-control" value={produced} onChange={(e) => changeProduced(e.target.value)} />
          <div className="form-text">Modifier la quantité recalcule les ingrédients selon la recette.</div>
        </div>
        {table('Ingrédient', 'Quantité consommée', componentIds, recipe?.components ?? [], filled.fields, expected?.components, 'fields')}
        {byProductIds.length > 0 && (
          <>
            <h6>Co-produits obtenus</h6>
            {table('Co-produit', 'Quantité obtenue', byProductIds, recipe?.by_products ?? [], filled.byFields, expected?.byProducts, 'byFields')}
          </>
        )}
      </div>
    </Modal>
  );
}
