// Hands goods of a paid sale over to the customer, all of them or part, in as many steps as needed.
// Opened by the register after payment and by the sales history.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Modal } from '../core/components';
import {
  clampQuantity,
  formatQuantity,
  NO_QUANTITY,
  quantityOf,
  quantityText,
  readQuantity,
  remainingQuantity,
  type Quantity,
} from '../core/quantity';
import { postHandover } from './api';
import type { Sale, SaleItem } from './records';

export interface HandoverModalProps {
  sale: Sale | null;
  onClose: () => void;
  onDone: (sale: Sale) => void;
}

export function remainingOf(item: Pick<SaleItem, 'quantity' | 'delivered_qty'>): Quantity {
  return remainingQuantity(quantityOf(item.quantity), quantityOf(item.delivered_qty));
}

// What a typed quantity is kept as: a quantity between 0 and what remains.
export function handoverText(typed: string, remaining: Quantity): string {
  return quantityText(clampQuantity(readQuantity(typed) ?? NO_QUANTITY, NO_QUANTITY, remaining));
}

export function HandoverModal({ sale, onClose, onDone }: HandoverModalProps) {
  const [quantities, setQuantities] = useState<Record<string, string>>({});
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);

  useEffect(() => {
    setError('');
    const preset: Record<string, string> = {};
    for (const item of sale?.items ?? []) {
      const left = remainingOf(item);
      if (left > NO_QUANTITY) preset[item.id] = quantityText(left);
    }
    setQuantities(preset);
  }, [sale]);

  if (!sale) return null;
  const lines = sale.items.filter((i) => remainingOf(i) > NO_QUANTITY);
  const chosen = lines.filter((i) => (readQuantity(quantities[i.id] ?? '') ?? NO_QUANTITY) > NO_QUANTITY);

  const send = async () => {
    setSending(true);
    setError('');
    try {
      const body = chosen.map((i) => ({ sale_item_id: i.id, quantity: quantities[i.id] }));
      onDone(await postHandover(sale.id, body));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal
      open
      onClose={onClose}
      title={'Remise au client — ' + (sale.receipt_number ?? '')}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-success" disabled={sending || chosen.length === 0} onClick={() => void send()}>
            {sending ? 'Enregistrement…' : 'Remettre ces articles'}
          </button>
        </>
      }
    >
      <div data-testid="handover-modal">
        {error && <Alert tone="danger">{error}</Alert>}
        {lines.length === 0 ? (
          <p className="mb-0">Tout a déjà été remis à ce client.</p>
        ) : (
          <>
            <p>Indiquez ce que le client emporte maintenant. Le reste pourra être remis plus tard, en une ou plusieurs fois.</p>
            <table className="table table-sm align-middle mb-0">
              <thead>
                <tr>
                  <th>Article</th>
                  <th className="text-end">Reste à remettre</th>
                  <th className="text-end">Remis maintenant</th>
                </tr>
              </thead>
              <tbody>
                {lines.map((item) => {
                  const left = remainingOf(item);
                  return (
                    <tr key={item.id}>
                      <td>{item.label}</td>
                      <td className="text-end">{formatQuantity(left)}</td>
                      <td className="text-end">
                        <input
                          type="number"
                          min={0}
                          max={quantityText(left)}
                          step="any"
                          className="form-control form-control-sm ms-auto"
                          style={{ width: 96 }}
                          aria-label={'Quantité remise — ' + item.label}
                          value={quantities[item.id] ?? '0'}
                          onChange={(e) => {
                            const text = handoverText(e.target.value, left);
                            setQuantities((q) => ({ ...q, [item.id]: text }));
                          }}
                        />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </>
        )}
      </div>
    </Modal>
  );
}
