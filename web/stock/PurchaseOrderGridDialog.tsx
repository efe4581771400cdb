// The quantities of one product's variants typed in a size × colour table, handed to the order.
import { useMemo, useState } from 'react';
import type { Product } from '../catalogue';
import { AmountInput, Modal } from '../core/components';
import { quantityText } from '../core/quantity';
import { QuantityInput } from './fields';
import { gridAxes, gridCell, gridLines, gridModels, gridPieces, type GridLine } from './rules';

export interface PurchaseOrderGridDialogProps {
  open: boolean;
  products: Product[];
  onClose: () => void;
  onApply: (lines: GridLine[]) => void;
  labels?: { first: string; second: string };
  // The order's currency, in which the grid's cost is typed.
  currencyCode?: string;
}

export const DEFAULT_GRID_LABELS = { first: 'Taille', second: 'Couleur' };

export function PurchaseOrderGridDialog({ open, products, onClose, onApply, labels = DEFAULT_GRID_LABELS, currencyCode = 'GNF' }: PurchaseOrderGridDialogProps) {
  const models = useMemo(() => gridModels(products), [products]);
  const [modelId, setModelId] = useState('');
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [cost, setCost] = useState('0');
  const model = models.find((m) => m.id === modelId);
  const axes = model ? gridAxes(model) : { sizes: [], colors: [] };
  const lines = gridLines(model, typed, cost);
  const pieces = gridPieces(lines);
  const first = labels.first.toLowerCase();
  const second = labels.second.toLowerCase();

  function close() {
    setModelId('');
    setTyped({});
    setCost('0');
    onClose();
  }

  return (
    <Modal
      open={open}
      onClose={close}
      title="Commande par grille"
      size="lg"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={close}>
            Annuler
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={lines.length === 0}
            onClick={() => {
              onApply(lines);
              close();
            }}
          >
            {'Ajouter ' + (pieces > 0n ? quantityText(pieces) + ' pièce(s)' : 'au bon')}
          </button>
        </>
      }
    >
      <div className="row g-3 mb-3">
        <div className="col-md-7">
          <label className="form-label" htmlFor="grid-model">
            Modèle
          </label>
          <select
            id="grid-model"
            className="form-select"
            value={modelId}
            onChange={(e) => {
              setModelId(e.target.value);
              setTyped({});
            }}
          >
            <option value="">— choisir un modèle —</option>
            {models.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </div>
        <div className="col-md-5">
          <label className="form-label" htmlFor="grid-cost">
            {'Coût unitaire (' + currencyCode + ')'}
          </label>
          <AmountInput id="grid-cost" value={cost} onChange={setCost} />
        </div>
      </div>
      {model ? (
        <div className="table-responsive">
          <table className="table table-sm table-bordered align-middle text-center mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">{labels.first}</th>
                {axes.colors.map((c) => (
                  <th scope="col" key={c}>
                    {c || '—'}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {axes.sizes.map((size) => (
                <tr key={size}>
                  <th scope="row">{size || '—'}</th>
                  {axes.colors.map((color) => {
                    const v = gridCell(model, size, color);
                    return (
                      <td key={color}>
                        {v ? (
                          <QuantityInput
                            className="form-control form-control-sm text-center mx-auto"
                            label={(size || '—') + ' · ' + (color || '—')}
                            min="0"
                            placeholder="0"
                            value={typed[v.id] ?? ''}
                            onChange={(text) => setTyped((t) => ({ ...t, [v.id]: text }))}
                          />
                        ) : (
                          <span className="text-muted">—</span>
                        )}
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : (
        <p className="text-muted mb-0">
          {models.length === 0
            ? 'Aucun modèle avec ' + first + ' ou ' + second + ' : créez-les avec la grille de variantes.'
            : 'Choisissez un modèle pour saisir les quantités par ' + first + ' et ' + second + '.'}
        </p>
      )}
    </Modal>
  );
}
