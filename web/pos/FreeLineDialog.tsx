// The free line dialog: a service or an article outside the catalogue, optionally with the expense
// the shop made for it. Takes only props; the register sends the line.
import { AmountInput, Field, Modal } from '../core/components';
import { billedText, freeLineReady, type FreeLineForm } from './freeLine';
import type { ExpenseCategory, TreasuryAccount } from './records';

export interface FreeLineDialogProps {
  open: boolean;
  form: FreeLineForm;
  categories: readonly ExpenseCategory[];
  accounts: readonly TreasuryAccount[];
  saving: boolean;
  onChange: (patch: Partial<FreeLineForm>) => void;
  onClose: () => void;
  onSubmit: () => void;
}

export function FreeLineDialog({ open, form, categories, accounts, saving, onChange, onClose, onSubmit }: FreeLineDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Ligne libre (service ou produit hors catalogue)"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="button" className="btn btn-primary" disabled={!freeLineReady(form) || saving} onClick={onSubmit}>
            {saving ? '...' : 'Ajouter au panier'}
          </button>
        </>
      }
    >
      <div className="modal-body">
        <p className="text-muted small">
          Service ou produit hors catalogue (transport, achat pour le client…) : facturé sans toucher au stock.
        </p>
        <Field label="Libellé" htmlFor="free-line-label">
          <input
            id="free-line-label"
            className="form-control"
            placeholder="Ex. Transport, Veste achetée pour le client"
            value={form.label}
            onChange={(e) => onChange({ label: e.target.value })}
            autoFocus
          />
        </Field>
        <div className="row">
          <Field label="Qté" htmlFor="free-line-quantity" col={4}>
            <input
              id="free-line-quantity"
              type="number"
              min={0}
              step="any"
              className="form-control"
              value={form.quantity}
              onChange={(e) => onChange({ quantity: e.target.value })}
            />
          </Field>
          <Field label="Prix facturé au client" htmlFor="free-line-price" col={8}>
            <AmountInput id="free-line-price" value={form.unit_price} onChange={(unit_price) => onChange({ unit_price })} />
          </Field>
        </div>
        {categories.length > 0 && (
          <div className="form-check mb-3">
            <input
              id="free-line-expense"
              type="checkbox"
              className="form-check-input"
              checked={form.recordExpense}
              onChange={(e) => onChange({ recordExpense: e.target.checked })}
            />
            <label className="form-check-label" htmlFor="free-line-expense">
              J'ai payé ceci moi-même (enregistrer une dépense)
            </label>
          </div>
        )}
        {categories.length > 0 && form.recordExpense && (
          <>
            <Field label="Catégorie de dépense" htmlFor="free-line-category">
              <select
                id="free-line-category"
                className="form-select"
                value={form.expense_category_id}
                onChange={(e) => onChange({ expense_category_id: e.target.value })}
              >
                <option value="">— choisir —</option>
                {[...categories]
                  .sort((a, b) => a.name.localeCompare(b.name, 'fr'))
                  .map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
              </select>
            </Field>
            <Field label="Compte débité" htmlFor="free-line-account">
              <select
                id="free-line-account"
                className="form-select"
                value={form.expense_account_id}
                onChange={(e) => onChange({ expense_account_id: e.target.value })}
              >
                <option value="">— aucun (non suivi en trésorerie) —</option>
                {[...accounts]
                  .sort((a, b) => a.name.localeCompare(b.name, 'fr'))
                  .map((a) => (
                    <option key={a.id} value={a.id}>
                      {a.name}
                    </option>
                  ))}
              </select>
            </Field>
            <Field label="Montant réellement payé (si différent du prix facturé)" htmlFor="free-line-expense-amount">
              <AmountInput
                id="free-line-expense-amount"
                value={form.expense_amount}
                onChange={(expense_amount) => onChange({ expense_amount })}
                placeholder={billedText(form)}
              />
            </Field>
          </>
        )}
      </div>
    </Modal>
  );
}
