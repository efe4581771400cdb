// The return of part of a paid sale against a credit note: how much of each line comes back (at most
// what is left to return), how the credit note is settled, and why.
import { Field, Modal } from '../../core/components';
import { formatGnf, formatQty } from '../../core/format';
import { REFUND_MODE_LABELS, type RefundMode } from '../../core/vocabulary';
import type { Sale } from '../records';
import { CloseOnOutsideClick } from './CloseOnOutsideClick';
import type { TreasuryAccount } from './records';
import { LineQuantityInput } from './LineQuantityInput';
import { refundModesFor, returnableQty, saleName } from './rules';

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
  onChange: (form: ReturnForm) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function ReturnModal({ sale, open, form, accounts, loading, onChange, onSubmit, onClose }: ReturnModalProps) {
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
        <table className="table table-sm align-middle">
          <thead>
            <tr>
              <th>Article</th>
              <th className="text-end">Vendu</th>
              <th className="text-end">P.U.</th>
              <th className="text-end">Qté retournée</th>
            </tr>
          </thead>
          <tbody>
            {sale.items.map((item) => {
              const left = returnableQty(item);
              return (
                <tr key={item.id}>
                  <td>{item.label}</td>
                  <td className="text-end">{formatQty(item.quantity)}</td>
                  <td className="text-end">{formatGnf(item.unit_price)}</td>
                  <td className="text-end">
                    <LineQuantityInput
                      label={'Qté retournée — ' + item.label}
                      max={left}
                      value={form.quantities[item.id] ?? ''}
                      onChange={(text) => set({ quantities: { ...form.quantities, [item.id]: text } })}
                    />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <div className="row">
          <Field col={6} label="Traitement" htmlFor="return-mode">
            <select
              id="return-mode"
              className="form-select"
              value={form.mode}
              onChange={(e) => set({ mode: e.target.value as RefundMode })}
            >
              {refundModesFor(sale).map((mode) => (
                <option key={mode} value={mode}>
                  {REFUND_MODE_LABELS[mode]}
                </option>
              ))}
            </select>
          </Field>
          {form.mode === 'cash' && (
            <Field col={6} label="Compte de trésorerie" htmlFor="return-account">
              <select id="return-account" className="form-select" value={form.accountId} onChange={(e) => set({ accountId: e.target.value })}>
                <option value="">—</option>
                {accounts.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name}
                  </option>
                ))}
              </select>
            </Field>
          )}
          <Field col={12} label="Motif" htmlFor="return-reason">
            <input id="return-reason" className="form-control" value={form.reason} onChange={(e) => set({ reason: e.target.value })} />
          </Field>
        </div>
      </div>
    </Modal>
  );
}
