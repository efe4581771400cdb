// "Fiche client": the customer's profile as a table, or its edit form. The form is no HTML form:
// its values go to the server as edited, and the server judges them.
import { useState, type ReactNode } from 'react';
import { AmountInput, Card, CheckField, Field, Select, SelectField, TextField, TextInput, labelOptions } from '../core/components';
import { formatGnf } from '../core/format';
import { amountInputText } from '../core/money';
import { PROFILE_TYPE_LABELS, type Customer, type CustomerUpdate, type Employee } from './records';
import {
  balanceTone,
  canSaveProfile,
  customerUpdateBody,
  editFields,
  hasCeiling,
  recruiterHelp,
  termsProfile,
  type CustomerEditFields,
} from './rules';
import { StatusBadge } from './StatusBadge';

const TYPE_OPTIONS = labelOptions(PROFILE_TYPE_LABELS);

export interface ProfileCardProps {
  customer: Customer;
  employees: readonly Employee[];
  recruiterMultiplier?: string;
  busy: boolean;
  // Clears the page's messages as the form opens.
  onEditStart: () => void;
  // True when the server took the change.
  onSave: (body: CustomerUpdate) => Promise<boolean>;
}

export function ProfileCard({ customer, employees, recruiterMultiplier, busy, onEditStart, onSave }: ProfileCardProps) {
  const [fields, setFields] = useState<CustomerEditFields | null>(null);

  function startEdit() {
    setFields(editFields(customer, amountInputText));
    onEditStart();
  }

  async function save() {
    if (!fields) return;
    if (await onSave(customerUpdateBody(fields))) setFields(null);
  }

  const actions = fields ? undefined : (
    <button type="button" className="btn btn-sm btn-soft-primary" onClick={startEdit}>
      <i className="ri-pencil-line me-1" />
      Modifier
    </button>
  );

  return (
    <Card title="Fiche client" actions={actions}>
      {fields ? (
        <EditForm
          fields={fields}
          employees={employees}
          recruiterMultiplier={recruiterMultiplier}
          busy={busy}
          onChange={setFields}
          onSave={() => void save()}
          onCancel={() => setFields(null)}
        />
      ) : (
        <ProfileTable customer={customer} employees={employees} />
      )}
    </Card>
  );
}

export function ProfileTable({ customer: c, employees }: { customer: Customer; employees: readonly Employee[] }) {
  const b2b = c.customer_type === 'b2b';
  const recruiter = c.recruited_by_employee_id;
  const rows: [string, ReactNode][] = [
    ['Téléphone', c.phone],
    ['Email', c.email ?? '-'],
    ['Segment', b2b ? PROFILE_TYPE_LABELS.b2b : PROFILE_TYPE_LABELS.retail],
    ['Adresse', c.address ?? '—'],
  ];
  if (b2b) {
    rows.push(['Interlocuteur', c.contact_name ?? '—'], ['Remise auto', c.discount_rate + ' %']);
    if (recruiter) rows.push(['Boutique recrutée par', employees.find((e) => e.id === recruiter)?.name ?? recruiter]);
  }
  rows.push(
    ['Plafond crédit', formatGnf(c.credit_limit)],
    ['Délai de paiement', termsProfile(c.payment_terms_days)],
    ['Encours', <span className={'fw-semibold ' + balanceTone(c.credit_balance)}>{formatGnf(c.credit_balance)}</span>],
    ['Crédit disponible', hasCeiling(c.credit_limit) ? formatGnf(c.credit_available) : 'Illimité'],
    ['Statut', <StatusBadge active={c.is_active} />],
  );
  return (
    <>
      <table className="table table-sm mb-0">
        <tbody>
          {rows.map(([label, value]) => (
            <tr key={label}>
              <th scope="row" className="fw-medium">
                {label}
              </th>
              <td className="text-end">{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {c.notes && <p className="text-muted mt-3 mb-0">{c.notes}</p>}
    </>
  );
}

interface EditFormProps {
  fields: CustomerEditFields;
  employees: readonly Employee[];
  recruiterMultiplier?: string;
  busy: boolean;
  onChange: (fields: CustomerEditFields) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function EditForm({ fields, employees, recruiterMultiplier, busy, onChange, onSave, onCancel }: EditFormProps) {
  const set = <K extends keyof CustomerEditFields>(key: K) => (value: CustomerEditFields[K]) => onChange({ ...fields, [key]: value });
  const b2b = fields.customer_type === 'b2b';
  const recruiters = [
    { value: '', label: '— aucune —' },
    ...employees.filter((e) => e.is_active).map((e) => ({ value: e.id, label: e.name })),
  ];
  // A recruiter no longer active keeps its place in the select, so the form does not change it unseen.
  if (fields.recruited_by_employee_id && !recruiters.some((r) => r.value === fields.recruited_by_employee_id)) {
    const gone = employees.find((e) => e.id === fields.recruited_by_employee_id);
    recruiters.push({ value: fields.recruited_by_employee_id, label: gone?.name ?? fields.recruited_by_employee_id });
  }

  return (
    <div className="row">
      <div className="col-12">
        <TextField label="Nom complet" id="cust-name" value={fields.full_name} onChange={set('full_name')} />
      </div>
      <TextField label="Téléphone" id="cust-phone" col={6} value={fields.phone} onChange={set('phone')} />
      <TextField label="Email" id="cust-email" type="email" col={6} value={fields.email} onChange={set('email')} />
      <SelectField label="Segment" id="cust-type" col={6} value={fields.customer_type} options={TYPE_OPTIONS} onChange={set('customer_type')} />
      <TextField label="Adresse" id="cust-address" col={6} value={fields.address} onChange={set('address')} />
      {b2b && (
        <>
          <Field label="Remise auto (%)" htmlFor="cust-rate" col={6}>
            <TextInput id="cust-rate" type="number" min={0} max={100} value={fields.discount_rate} onChange={set('discount_rate')} />
          </Field>
          <TextField label="Interlocuteur" id="cust-contact" col={6} value={fields.contact_name} onChange={set('contact_name')} />
          <Field label="Boutique recrutée par" htmlFor="cust-recruiter" col={12} hint={recruiterHelp(recruiterMultiplier)}>
            <Select
              id="cust-recruiter"
              value={fields.recruited_by_employee_id}
              options={recruiters}
              onChange={set('recruited_by_employee_id')}
            />
          </Field>
        </>
      )}
      <Field label="Plafond de crédit (GNF)" htmlFor="cust-limit" col={6}>
        <AmountInput id="cust-limit" value={fields.credit_limit} onChange={set('credit_limit')} />
      </Field>
      <Field label="Délai de paiement (jours)" htmlFor="cust-terms" col={6}>
        <TextInput id="cust-terms" type="number" min={0} max={365} value={fields.payment_terms_days} onChange={set('payment_terms_days')} />
      </Field>
      <div className="col-12">
        <CheckField
          id="cust-wa"
          label="Accepte de recevoir factures & reçus par WhatsApp"
          checked={fields.whatsapp_opt_in}
          onChange={set('whatsapp_opt_in')}
        />
        <CheckField id="cust-active" label="Client actif" checked={fields.is_active} onChange={set('is_active')} />
      </div>
      <div className="col-12 d-flex gap-2">
        <button type="button" className="btn btn-primary" disabled={busy || !canSaveProfile(fields)} onClick={onSave}>
          {busy ? 'Enregistrement…' : 'Enregistrer'}
        </button>
        <button type="button" className="btn btn-light" onClick={onCancel}>
          Annuler
        </button>
      </div>
    </div>
  );
}
