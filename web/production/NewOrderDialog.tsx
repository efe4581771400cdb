// A new production order: a recipe, a store and a quantity.
import { useState } from 'react';
import { Alert, Modal, SearchSelect } from '../core/components';
import type { Bom, NamedStore } from './records';
import { fieldNumber, positiveQuantity, quantityNumber } from './rules';

export interface NewOrderDialogProps {
  // Kept mounted while closed, so that the recipe and the store chosen stay for the next order.
  open: boolean;
  boms: readonly Bom[];
  stores: readonly NamedStore[];
  busy: boolean;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  // Resolves true once created: the quantity goes back to 1, recipe and store stay.
  onSubmit: (body: { bom_id: string; store_id: string; planned_quantity: number }) => Promise<boolean>;
}

export function NewOrderDialog({ open, boms, stores, busy, error, onError, onClose, onSubmit }: NewOrderDialogProps) {
  const [bom, setBom] = useState('');
  const [store, setStore] = useState('');
  const [quantity, setQuantity] = useState('1');

  async function submit() {
    onError('');
    if (bom === '' || store === '') {
      onError('Choisissez une nomenclature et un magasin.');
      return;
    }
    if (await onSubmit({ bom_id: bom, store_id: store, planned_quantity: quantityNumber(positiveQuantity(fieldNumber(quantity))) })) setQuantity('1');
  }

  const byName = [...stores].sort((a, b) => a.name.localeCompare(b.name, 'fr'));
  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Nouvel ordre de fabrication"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void submit()}>
            Créer l'ordre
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
        <div className="mb-3">
          <label className="form-label" htmlFor="order-bom">
            Nomenclature
          </label>
          <SearchSelect id="order-bom" value={bom} onChange={setBom} options={boms.map((b) => ({ value: b.id, label: b.name }))} placeholder="Rechercher une nomenclature…" />
        </div>
        <div className="mb-3">
          <label className="form-label" htmlFor="order-store">
            Magasin
          </label>
          <select id="order-store" className="form-select" value={store} onChange={(e) => setStore(e.target.value)}>
            <option value="">— Magasin —</option>
            {byName.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </div>
        <div className="mb-3">
          <label className="form-label" htmlFor="order-quantity">
            Quantité
          </label>
          <input id="order-quantity" type="number" min={0.001} step="any" className="form-control" value={quantity} onChange={(e) => setQuantity(e.target.value)} />
        </div>
      </div>
    </Modal>
  );
}
