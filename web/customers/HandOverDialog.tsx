// The counter hand-over of an invoice whose goods leave on delivery: what is handed over now, line by
// line; the rest stays to deliver. The page holds the quantities, its busy flag and its error.
import { Alert, Modal } from '../core/components';
import { formatQty } from '../core/format';
import { handOverItems, type InvoicingDocument } from './invoicing';

export interface HandOverDialogProps {
  doc: InvoicingDocument | null;
  quantities: Readonly<Record<string, string>>;
  onChange: (itemId: string, text: string) => void;
  busy: boolean;
  error: string;
  onDismissError: () => void;
  onConfirm: () => void;
  onClose: () => void;
}

export function HandOverDialog({ doc, quantities, onChange, busy, error, onDismissError, onConfirm, onClose }: HandOverDialogProps) {
  return (
    <Modal
      open={!!doc}
      onClose={onClose}
      title={'Remise au comptoir — ' + (doc?.invoice_number ?? '')}
      footer={
        <>
          <button type="button" className="btn btn-outline-secondary" onClick={onClose}>Annuler</button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={onConfirm}>Remettre et sortir du stock</button>
        </>
      }
    >
      {error && <Alert tone="danger" onClose={onDismissError}>{error}</Alert>}
      <p className="text-muted">Quantités remises maintenant (le reste reste à livrer). Un bon de livraison est émis.</p>
      <table className="table table-sm align-middle">
        <thead className="table-light">
          <tr>
            <th>Article</th>
            <th className="text-end">Reste</th>
            <th style={{ width: 130 }}>Remis</th>
          </tr>
        </thead>
        <tbody>
          {doc &&
            handOverItems(doc).map((item) => (
              <tr key={item.id}>
                <td>{item.label}</td>
                <td className="text-end">{formatQty(item.remaining_qty)}</td>
                <td>
                  <input type="number" min={0} max={item.remaining_qty} step="any" className="form-control form-control-sm"
                    aria-label={'Remis — ' + item.label} value={quantities[item.id] ?? ''}
                    onChange={(e) => onChange(item.id, e.target.value)} />
                </td>
              </tr>
            ))}
        </tbody>
      </table>
    </Modal>
  );
}
