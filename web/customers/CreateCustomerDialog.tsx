// The dialog of a new customer: a real form, so the browser checks the required fields, the e-mail
// and the number bounds before anything is sent.
import type { FormEvent } from 'react';
import { AmountInput, Field, Modal, Select, TextInput, labelOptions } from '../core/components';
import { CREATE_TYPE_LABELS } from './records';
import type { NewCustomerFields } from './rules';

const FORM_ID = 'new-customer-form';
const TYPE_OPTIONS = labelOptions(CREATE_TYPE_LABELS);

export interface CreateCustomerDialogProps {
  open: boolean;
  fields: NewCustomerFields;
  busy: boolean;
  onChange: (fields: NewCustomerFields) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function CreateCustomerDialog({ open, fields, busy, onChange, onSubmit, onClose }: CreateCustomerDialogProps) {
  const set = <K extends keyof NewCustomerFields>(key: K) => (value: NewCustomerFields[K]) => onChange({ ...fields, [key]: value });
  const b2b = fields.customer_type === 'b2b';

  function submit(event: FormEvent) {
    event.preventDefault();
    onSubmit();
  }

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Nouveau client"
      size="lg"
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="submit" form={FORM_ID} className="btn btn-primary" disabled={busy}>
            <i className="ri-check-line me-1" />
            Créer le client
          </button>
        </>
      }
    >
      <form id={FORM_ID} className="modal-body" onSubmit={submit}>
        <div className="row">
          <Field label="Nom complet" htmlFor="fn" col={6}>
            <TextInput id="fn" required value={fields.full_name} onChange={set('full_name')} />
          </Field>
          <Field label="Téléphone" htmlFor="ph" col={6}>
            <TextInput id="ph" required placeholder="+224..." value={fields.phone} onChange={set('phone')} />
          </Field>
          <Field label="Email" htmlFor="em" col={6}>
            <TextInput id="em" type="email" value={fields.email} onChange={set('email')} />
          </Field>
          <Field label="Plafond de crédit (GNF)" htmlFor="cl" col={6}>
            <AmountInput id="cl" value={fields.credit_limit} onChange={set('credit_limit')} />
          </Field>
          <Field label="Type de client" htmlFor="ct" col={6}>
            <Select id="ct" value={fields.customer_type} options={TYPE_OPTIONS} onChange={set('customer_type')} />
          </Field>
          <Field label="Délai de paiement (jours)" htmlFor="pt" col={6}>
            <TextInput
              id="pt"
              type="number"
              min={0}
              max={365}
              step={1}
              placeholder="Ex: 30"
              value={fields.payment_terms_days}
              onChange={set('payment_terms_days')}
            />
          </Field>
          <Field label="Adresse" htmlFor="ad" col={6}>
            <TextInput id="ad" value={fields.address} onChange={set('address')} />
          </Field>
          {b2b && (
            <>
              <Field label="Remise automatique (%)" htmlFor="dr" col={6}>
                <div className="input-group">
                  <TextInput
                    id="dr"
                    type="number"
                    min={0}
                    max={100}
                    step={0.5}
                    placeholder="Ex: 10"
                    value={fields.discount_rate}
                    onChange={set('discount_rate')}
                  />
                  <span className="input-group-text">%</span>
                </div>
              </Field>
              <Field label="Interlocuteur" htmlFor="cn" col={6}>
                <TextInput id="cn" value={fields.contact_name} onChange={set('contact_name')} />
              </Field>
            </>
          )}
        </div>
      </form>
    </Modal>
  );
}
