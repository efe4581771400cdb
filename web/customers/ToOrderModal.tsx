// A proforma of a professional customer turned into a customer order, delivered in several times. Its
// choice, busy flag and error are its own and stay from one opening to the next while the page is open.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, Modal } from '../core/components';
import { formatGnf } from '../core/format';
import { postToOrder } from './api';
import type { InvoicingDocument } from './invoicing';

export interface ToOrderModalProps {
  doc: InvoicingDocument | null;
  onClose: () => void;
}

export function ToOrderModal({ doc, onClose }: ToOrderModalProps) {
  const navigate = useNavigate();
  const [onCredit, setOnCredit] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  async function create() {
    if (!doc) return;
    setBusy(true);
    setError('');
    try {
      const order = await postToOrder(doc.id, onCredit);
      onClose();
      navigate('/distribution/orders/' + order);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Modal
      open={!!doc}
      onClose={onClose}
      title={'Transformer en commande — ' + (doc?.proforma_number ?? '')}
      footer={
        <>
          <button type="button" className="btn btn-outline-secondary" onClick={onClose}>Annuler</button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void create()}>
            {busy ? 'Transformation…' : 'Créer la commande'}
          </button>
        </>
      }
    >
      {error && <Alert tone="danger" onClose={() => setError('')}>{error}</Alert>}
      <p>Montant : {formatGnf(doc?.total_amount ?? '0')}</p>
      <p className="text-muted small">Pour une marchandise livrée en plusieurs fois : stock et créance suivent chaque bon de livraison.</p>
      <div className="form-check">
        <input className="form-check-input" type="radio" id="to-order-cash" checked={!onCredit} onChange={() => setOnCredit(false)} />
        <label className="form-check-label" htmlFor="to-order-cash">Réglée au comptant (règlements enregistrés sur la commande)</label>
      </div>
      <div className="form-check">
        <input className="form-check-input" type="radio" id="to-order-credit" checked={onCredit} onChange={() => setOnCredit(true)} />
        <label className="form-check-label" htmlFor="to-order-credit">
          À crédit (dette inscrite à chaque livraison, dans la limite du plafond du client)
        </label>
      </div>
    </Modal>
  );
}
