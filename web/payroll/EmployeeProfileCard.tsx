// The card "Fiche employé" of the employee page, and its edit dialog.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, CheckField, Field, Modal } from '../core/components';
import { badgeClass } from '../core/format';
import { fetchStores, updateEmployee } from './api';
import { CONTRACTS, PAY_METHODS, choiceLabel, type Employee, type NamedStore } from './records';
import { frDate, payText, profileBody, profileFormOf, type ProfileForm } from './rules';

export interface EmployeeProfileCardProps {
  employee: Employee;
  onSaved: () => void;
}

export function EmployeeProfileCard({ employee, onSaved }: EmployeeProfileCardProps) {
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [form, setForm] = useState<ProfileForm>(() => profileFormOf(employee));

  useEffect(() => {
    fetchStores().then(setStores, () => setStores([]));
  }, []);

  async function save() {
    setBusy(true);
    setError('');
    try {
      await updateEmployee(employee.id, profileBody(form));
      setOpen(false);
      onSaved();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const set = (key: keyof ProfileForm) => (value: string) => setForm({ ...form, [key]: value });
  const text = (key: keyof ProfileForm, label: string) => (
    <Field label={label} htmlFor={'prof-' + key}>
      <input id={'prof-' + key} className="form-control" value={form[key] as string} onChange={(e) => set(key)(e.target.value)} />
    </Field>
  );
  const pairs: [string, React.ReactNode][] = [
    ['Matricule', employee.matricule || '—'],
    [
      'Statut',
      employee.is_active ? <span className={'badge ' + badgeClass('success')}>Actif</span> : <span className={'badge ' + badgeClass('secondary')}>Inactif</span>,
    ],
    ['Fonction', employee.role_label || '—'],
    ['Contrat', choiceLabel(CONTRACTS, employee.contract_type)],
    ['Téléphone', employee.phone || '—'],
    ['Embauche', frDate(employee.hire_date)],
    ['Rémunération', payText(employee)],
    [
      'Paiement',
      <>
        {choiceLabel(PAY_METHODS, employee.pay_method)}
        {employee.pay_details && <div className="small text-muted">{employee.pay_details}</div>}
      </>,
    ],
    ['Magasin', stores.find((s) => s.id === employee.store_id)?.name ?? '—'],
    ['CNSS', employee.cnss_number || '—'],
    ['Compte utilisateur lié', employee.user_id ? 'Oui' : 'Aucun'],
  ];

  return (
    <>
      <Card
        title="Fiche employé"
        actions={
          <button
            type="button"
            className="btn btn-sm btn-soft-primary"
            onClick={() => {
              setError('');
              setForm(profileFormOf(employee));
              setOpen(true);
            }}
          >
            Modifier
          </button>
        }
      >
        <dl className="row mb-0">
          {pairs.map(([label, value]) => (
            <div className="col-12 d-flex justify-content-between border-bottom py-1" key={label}>
              <dt className="text-muted fw-normal">{label}</dt>
              <dd className="mb-0 text-end">{value}</dd>
            </div>
          ))}
        </dl>
      </Card>
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        title="Modifier l'employé"
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setOpen(false)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || form.name.trim() === ''} onClick={() => void save()}>
              Enregistrer
            </button>
          </>
        }
      >
        <div className="modal-body">
          {error && (
            <Alert tone="danger" onClose={() => setError('')}>
              {error}
            </Alert>
          )}
          {text('name', 'Nom *')}
          {text('matricule', 'Matricule')}
          {text('phone', 'Téléphone')}
          {text('role_label', 'Fonction')}
          <Field label="Contrat" htmlFor="prof-contract">
            <select id="prof-contract" className="form-select" value={form.contract_type} onChange={(e) => set('contract_type')(e.target.value)}>
              {CONTRACTS.map((c) => (
                <option key={c.v} value={c.v}>
                  {c.l}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Magasin" htmlFor="prof-store">
            <select id="prof-store" className="form-select" value={form.store_id} onChange={(e) => set('store_id')(e.target.value)}>
              <option value="">— aucun —</option>
              {stores.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Salaire de base (GNF)" htmlFor="prof-base">
            <AmountInput id="prof-base" value={form.base_salary} onChange={set('base_salary')} />
          </Field>
          <Field label="Tarif journalier (GNF)" htmlFor="prof-daily">
            <AmountInput id="prof-daily" value={form.daily_rate} onChange={set('daily_rate')} />
          </Field>
          <Field label="Mode de paiement" htmlFor="prof-method">
            <select id="prof-method" className="form-select" value={form.pay_method} onChange={(e) => set('pay_method')(e.target.value)}>
              {PAY_METHODS.map((c) => (
                <option key={c.v} value={c.v}>
                  {c.l}
                </option>
              ))}
            </select>
          </Field>
          {text('pay_details', 'Détails de paiement')}
          {text('cnss_number', 'CNSS')}
          <CheckField id="emp-active" label="Employé actif" checked={form.is_active} onChange={(v) => setForm({ ...form, is_active: v })} />
        </div>
      </Modal>
    </>
  );
}
