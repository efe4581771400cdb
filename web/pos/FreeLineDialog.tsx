// The free line dialog: a service or an article outside the catalogue, optionally with the expense
// the shop made for it. Takes only props; the register sends the line.
import { AmountInput, CheckField, Field, Modal, SelectField, TextField } from '../core/components';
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

// The choices of a list, in French alphabetical order.
const byName = (items: readonly { id: string; name: string }[]) =>
  [...items].sort((a, b) => a.name.localeCompare(b.name, 'fr')).map((item) => ({ value: item.id, label: item.name }));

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
        <TextField
          label="Libellé"
          id="free-line-label"
          placeholder="Ex. Transport, Veste achetée pour le client"
          value={form.label}
          onChange={(label) => onChange({ label })}
          autoFocus
        />
        <div className="row">
          <TextField
            label="Qté"
            id="free-line-quantity"
            col={4}
            type="number"
            min={0}
            step="any"
            value={form.quantity}
            onChange={(quantity) => onChange({ quantity })}
          />
          <Field label="Prix facturé au client" htmlFor="free-line-price" col={8}>
            <AmountInput id="free-line-price" value={form.unit_price} onChange={(unit_price) => onChange({ unit_price })} />
          </Field>
        </div>
        {categories.length > 0 && (
          <CheckField
            id="free-line-expense"
            label="J'ai payé ceci moi-même (enregistrer une dépense)"
            checked={form.recordExpense}
            onChange={(recordExpense) => onChange({ recordExpense })}
          />
        )}
        {categories.length > 0 && form.recordExpense && (
          <>
            <SelectField
              label="Catégorie de dépense"
              id="free-line-category"
              value={form.expense_category_id}
              options={[{ value: '', label: '— choisir —' }, ...byName(categories)]}
              onChange={(expense_category_id) => onChange({ expense_category_id })}
            />
            <SelectField
              label="Compte débité"
              id="free-line-account"
              value={form.expense_account_id}
              options={[{ value: '', label: '— aucun (non suivi en trésorerie) —' }, ...byName(accounts)]}
              onChange={(expense_account_id) => onChange({ expense_account_id })}
            />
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
