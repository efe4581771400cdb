// The share of a batch among the employees who made it; each share gives a production bonus.
import { Alert, Modal } from '../core/components';
import { formatQuantity } from '../core/quantity';
import type { Batch, EmployeePick } from './records';
import { batchTotal, round3, shareSum, type ShareRow } from './rules';

export interface ShareDialogProps {
  batch: Batch;
  rows: ShareRow[];
  // Until the batch's shares are read, saving would replace them with nothing: it waits for them.
  loaded: boolean;
  employees: readonly EmployeePick[];
  saving: boolean;
  error: string;
  onError: (message: string) => void;
  onChange: (rows: ShareRow[]) => void;
  onClose: () => void;
  onSave: () => void;
}

export function ShareDialog({ batch, rows, loaded, employees, saving, error, onError, onChange, onClose, onSave }: ShareDialogProps) {
  const total = batchTotal(batch);
  const sum = shareSum(rows);
  const over = sum > total;
  const secondary = round3(batch.secondary_quantity);
  const active = employees.filter((e) => e.is_active).sort((a, b) => a.name.localeCompare(b.name, 'fr'));
  const set = (i: number, patch: Partial<ShareRow>) => onChange(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  return (
    <Modal
      open
      size="lg"
      onClose={onClose}
      title={'Répartition — lot ' + batch.batch_code}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-primary" disabled={saving || !loaded} onClick={onSave}>
            {saving ? 'Enregistrement…' : 'Enregistrer'}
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
        <p>
          {'Répartit les ' +
            formatQuantity(total) +
            ' articles du lot (' +
            formatQuantity(round3(batch.quantity)) +
            ' produit fini' +
            (secondary > 0n ? ' + ' + formatQuantity(secondary) + ' co-produit(s)' : '') +
            ') entre les employées contributrices. Chaque ligne génère une prime de production (quantité × taux).'}
        </p>
        {rows.length > 0 && (
          <div className="row g-2 small text-muted" aria-hidden="true">
            <div className="col-md-7">Employée</div>
            <div className="col-md-4">Quantité</div>
          </div>
        )}
        {rows.map((r, i) => (
          <div className="row g-2 align-items-center mb-2" key={i} data-testid="share-row">
            <div className="col-md-7">
              <label className="form-label visually-hidden" htmlFor={'share-employee-' + i}>
                Employée
              </label>
              <select id={'share-employee-' + i} className="form-select" value={r.employee_id} onChange={(e) => set(i, { employee_id: e.target.value })}>
                <option value="">— choisir —</option>
                {active.map((e) => (
                  <option key={e.id} value={e.id}>
                    {e.name}
                  </option>
                ))}
              </select>
            </div>
            <div className="col-md-4">
              <label className="form-label visually-hidden" htmlFor={'share-quantity-' + i}>
                Quantité
              </label>
              <input
                id={'share-quantity-' + i}
                type="number"
                min={0}
                className="form-control"
                placeholder="Quantité"
                value={r.quantity}
                onChange={(e) => set(i, { quantity: e.target.value })}
              />
            </div>
            <div className="col-md-1">
              <button type="button" className="btn btn-outline-danger btn-sm" aria-label={'Retirer la ligne ' + (i + 1)} onClick={() => onChange(rows.filter((_, j) => j !== i))}>
                <i className="ri-delete-bin-line" />
              </button>
            </div>
          </div>
        ))}
        <button type="button" className="btn btn-sm btn-outline-primary" onClick={() => onChange([...rows, { employee_id: '', quantity: '' }])}>
          + Ajouter une employée
        </button>
        <div className={'mt-3' + (over ? ' text-danger' : '')} data-testid="share-sum">
          {'Réparti : ' + formatQuantity(sum) + ' / ' + formatQuantity(total) + (over ? ' — dépasse les articles du lot' : '')}
        </div>
      </div>
    </Modal>
  );
}
