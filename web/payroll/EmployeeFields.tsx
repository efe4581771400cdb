// The fields of the employee forms of the payroll page (creation and edit share them).
import { AmountInput, Field } from '../core/components';
import { CONTRACTS, PAY_METHODS, type NamedStore, type PayrollUser } from './records';
import { isDayWorker, type EmployeeForm } from './rules';

export interface EmployeeFieldsProps<F extends EmployeeForm> {
  prefix: string;
  form: F;
  onChange: (form: F) => void;
  stores: readonly NamedStore[];
  users: readonly PayrollUser[];
  // The creation form hints the matricule; the edit form shows it plain.
  creating: boolean;
}

export function EmployeeFields<F extends EmployeeForm>({ prefix, form, onChange, stores, users, creating }: EmployeeFieldsProps<F>) {
  const set = (key: keyof EmployeeForm) => (value: string) => onChange({ ...form, [key]: value });
  const text = (key: keyof EmployeeForm, label: string, placeholder?: string, hint?: string) => (
    <Field label={label} htmlFor={prefix + key} hint={hint}>
      <input
        id={prefix + key}
        className="form-control"
        value={form[key] as string}
        placeholder={placeholder}
        onChange={(e) => set(key)(e.target.value)}
      />
    </Field>
  );
  const select = (key: keyof EmployeeForm, label: string, options: readonly { v: string; l: string }[], none?: string) => (
    <Field label={label} htmlFor={prefix + key}>
      <select id={prefix + key} className="form-select" value={form[key] as string} onChange={(e) => set(key)(e.target.value)}>
        {none !== undefined && <option value="">{none}</option>}
        {options.map((o) => (
          <option key={o.v} value={o.v}>
            {o.l}
          </option>
        ))}
      </select>
    </Field>
  );
  return (
    <>
      {text('name', 'Nom')}
      {creating ? text('matricule', 'Matricule', 'Auto', 'Vide : attribué automatiquement.') : text('matricule', 'Matricule')}
      {text('role_label', 'Fonction')}
      {text('phone', 'Téléphone')}
      {select('contract_type', 'Contrat', CONTRACTS)}
      {isDayWorker(form.contract_type) ? (
        <Field label="Taux journalier (GNF)" htmlFor={prefix + 'daily_rate'}>
          <AmountInput id={prefix + 'daily_rate'} value={form.daily_rate} onChange={set('daily_rate')} />
        </Field>
      ) : (
        <Field label="Salaire de base (GNF)" htmlFor={prefix + 'base_salary'}>
          <AmountInput id={prefix + 'base_salary'} value={form.base_salary} onChange={set('base_salary')} />
        </Field>
      )}
      {text('cnss_number', 'N° CNSS')}
      {select('pay_method', 'Mode de paiement', PAY_METHODS)}
      {text('pay_details', 'Coordonnées paiement', 'N° compte / mobile')}
      {select(
        'store_id',
        'Dépôt',
        stores.map((s) => ({ v: s.id, l: s.name })),
        '— aucun —',
      )}
      {select(
        'user_id',
        'Utilisateur lié',
        users.map((u) => ({ v: u.id, l: u.full_name })),
        '— aucun —',
      )}
    </>
  );
}
