// The return of part of a paid sale against a credit note: how much of each line comes back (at most
// what is left to return), how the credit note is settled, and why.
import { Alert, Modal, SelectField, TextField } from '../../core/components';
import { REFUND_MODE_LABELS, type RefundMode } from '../../core/vocabulary';
import type { Sale } from '../records';
import { CloseOnOutsideClick } from './CloseOnOutsideClick';
import type { TreasuryAccount } from './records';
import { ReturnLines } from './ReturnLines';
import { refundModesFor, saleName } from './rules';

export interface ReturnForm {
  quantities: Record<string, string>;
  reason: string;
  mode: RefundMode;
  accountId: string;
}

export const EMPTY_RETURN: ReturnForm = { quantities: {}, reason: '', mode: 'none', accountId: '' };

export interface ReturnModalProps {
  sale: Sale | null;
  open: boolean;
  form: ReturnForm;
  accounts: readonly TreasuryAccount[];
  loading: boolean;
  // Why the return was refused, said in the dialog rather than on the page behind it.
  error?: string;
  onErrorClose?: () => void;
  onChange: (form: ReturnForm) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function ReturnModal({ sale, open, form, accounts, loading, error, onErrorClose, onChange, onSubmit, onClose }: ReturnModalProps) {
  if (!sale || !open) return null;
  const set = (patch: Partial<ReturnForm>) => onChange({ ...form, ...patch });
  const blocked = loading || (form.mode === 'cash' && form.accountId === '');
  return (
    <Modal
      open
      onClose={onClose}
      size="lg"
      title={'Retour — vente ' + saleName(sale)}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-warning" disabled={blocked} onClick={onSubmit}>
            Valider le retour
          </button>
        </>
      }
    >
      <div className="modal-body" data-testid="return-modal">
        <CloseOnOutsideClick onClose={onClose} />
        {error && (
          <Alert tone="danger" onClose={onErrorClose}>
            {error}
          </Alert>
        )}
        <ReturnLines
          items={sale.items}
          column="Qté retournée"
          withPrice
          quantities={form.quantities}
          onChange={(id, text) => set({ quantities: { ...form.quantities, [id]: text } })}
        />
        <div className="row">
          <SelectField
            col={6}
            label="Traitement"
            id="return-mode"
            value={form.mode}
            options={refundModesFor(sale).map((mode) => ({ value: mode, label: REFUND_MODE_LABELS[mode] }))}
            onChange={(mode) => set({ mode })}
          />
          {form.mode === 'cash' && (
            <SelectField
              col={6}
              label="Compte de trésorerie"
              id="return-account"
              value={form.accountId}
              options={[{ value: '', label: '—' }, ...accounts.map((a) => ({ value: a.id, label: a.name }))]}
              onChange={(accountId) => set({ accountId })}
            />
          )}
          {!sale.customer_id && (
            <p className="col-12 small text-muted" data-testid="return-walk-in">
              Vente sans client : un avoir doit être au nom d'un client, ce retour est remboursé en espèces.
            </p>
          )}
          <TextField col={12} label="Motif" id="return-reason" value={form.reason} onChange={(reason) => set({ reason })} />
        </div>
      </div>
    </Modal>
  );
}
