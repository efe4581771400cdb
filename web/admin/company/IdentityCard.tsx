// The company's identity: read mode, and the form that saves the fields given.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Card, TextAreaField, TextField } from '../../core/components';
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
        <TextField label="Nom commercial" id="company-name" value={form.name} onChange={(v) => set('name', v)} />
        <TextField
          label="Raison sociale"
          id="company-legal-name"
          placeholder="ex : Zelko Distribution SARL"
          value={form.legal_name}
          onChange={(v) => set('legal_name', v)}
        />
        <TextField
          label="Secteur d'activité"
          id="company-sector"
          placeholder="ex : Commerce de détail, Production alimentaire…"
          value={form.sector}
          onChange={(v) => set('sector', v)}
        />
        <TextAreaField
          label="Description"
          id="company-description"
          rows={3}
          value={form.description}
          onChange={(v) => set('description', v)}
        />
        <TextField
          label="Site web"
          id="company-website"
          type="url"
          placeholder="https://…"
          value={form.website}
          onChange={(v) => set('website', v)}
        />
        <TextField
          label="Devise de référence"
          id="company-currency"
          hint={CURRENCY_HELP}
          style={{ maxWidth: 100 }}
          maxLength={3}
          placeholder="GNF"
          value={form.currency}
          onChange={(v) => set('currency', v.toUpperCase())}
        />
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
