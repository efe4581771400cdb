// The company's identity: read mode, and the form that saves the fields given.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Card, Field } from '../../core/components';
import type { TenantProfile } from '../../core/records';
import type { TenantProfilePatch } from '../records';
import { identityFields, identityPatch, isWebAddress, type IdentityFields } from './profile';

const CURRENCY_HELP =
  'Code ISO à 3 lettres. Sert de devise de base pour les taux de change et les conversions. Attention : la modifier ' +
  'ne convertit pas les montants déjà enregistrés (factures, trésorerie, stock…), elle ne fait que changer la devise ' +
  'des nouveaux montants.';

export interface IdentityCardProps {
  profile: TenantProfile;
  // Resolves true when the profile was saved.
  onSave: (patch: TenantProfilePatch) => Promise<boolean>;
  onProblem: (text: string) => void;
  onClearAlerts: () => void;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <tr>
      <th scope="row" className="text-muted fw-medium" style={{ width: 180 }}>
        {label}
      </th>
      <td>{children}</td>
    </tr>
  );
}

const dash = (text: string | null) => (text ? text : '—');

export function IdentityCard({ profile, onSave, onProblem, onClearAlerts }: IdentityCardProps) {
  const [form, setForm] = useState<IdentityFields | null>(null);
  const [saving, setSaving] = useState(false);

  const set = (key: keyof IdentityFields, value: string) => form && setForm({ ...form, [key]: value });

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!form) return;
    onClearAlerts();
    const checked = identityPatch(form);
    if ('problem' in checked) {
      onProblem(checked.problem);
      return;
    }
    setSaving(true);
    const saved = await onSave(checked.patch);
    setSaving(false);
    if (saved) setForm(null);
  }

  const edit = (
    <button
      type="button"
      className="btn btn-sm btn-soft-primary"
      onClick={() => {
        onClearAlerts();
        setForm(identityFields(profile));
      }}
    >
      <i className="ri-pencil-line me-1" />
      Modifier
    </button>
  );

  if (!form) {
    const site = profile.website;
    return (
      <Card title="Informations de l'entreprise" actions={edit}>
        <table className="table table-borderless table-sm mb-0">
          <tbody>
            <Row label="Nom commercial">{dash(profile.name)}</Row>
            <Row label="Raison sociale">{dash(profile.legal_name)}</Row>
            <Row label="Secteur">{dash(profile.sector)}</Row>
            <Row label="Description">{dash(profile.description)}</Row>
            <Row label="Site web">
              {site && isWebAddress(site) ? (
                <a href={site} target="_blank" rel="noopener noreferrer">
                  {site}
                </a>
              ) : (
                dash(site)
              )}
            </Row>
            <Row label="Pays">{profile.country}</Row>
            {profile.nif && <Row label="NIF">{profile.nif}</Row>}
            {profile.rccm && <Row label="RCCM">{profile.rccm}</Row>}
            <Row label="Devise">{profile.currency}</Row>
          </tbody>
        </table>
      </Card>
    );
  }

  return (
    <Card title="Informations de l'entreprise">
      <form noValidate onSubmit={submit}>
        <Field label="Nom commercial" htmlFor="company-name">
          <input id="company-name" className="form-control" value={form.name} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Raison sociale" htmlFor="company-legal-name">
          <input
            id="company-legal-name"
            className="form-control"
            placeholder="ex : Zelko Distribution SARL"
            value={form.legal_name}
            onChange={(e) => set('legal_name', e.target.value)}
          />
        </Field>
        <Field label="Secteur d'activité" htmlFor="company-sector">
          <input
            id="company-sector"
            className="form-control"
            placeholder="ex : Commerce de détail, Production alimentaire…"
            value={form.sector}
            onChange={(e) => set('sector', e.target.value)}
          />
        </Field>
        <Field label="Description" htmlFor="company-description">
          <textarea
            id="company-description"
            className="form-control"
            rows={3}
            value={form.description}
            onChange={(e) => set('description', e.target.value)}
          />
        </Field>
        <Field label="Site web" htmlFor="company-website">
          <input
            id="company-website"
            type="url"
            className="form-control"
            placeholder="https://…"
            value={form.website}
            onChange={(e) => set('website', e.target.value)}
          />
        </Field>
        <Field label="Devise de référence" htmlFor="company-currency" hint={CURRENCY_HELP}>
          <input
            id="company-currency"
            className="form-control"
            style={{ maxWidth: 100 }}
            maxLength={3}
            placeholder="GNF"
            value={form.currency}
            onChange={(e) => set('currency', e.target.value.toUpperCase())}
          />
        </Field>
        <div className="d-flex gap-2">
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? 'Enregistrement…' : 'Enregistrer'}
          </button>
          <button
            type="button"
            className="btn btn-light"
            onClick={() => {
              onProblem('');
              setForm(null);
            }}
          >
            Annuler
          </button>
        </div>
      </form>
    </Card>
  );
}
