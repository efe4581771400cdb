// Business type and module choices, and the paper format of each document: every change saves at
// once through the module save, which also refreshes the session (the menus follow).
import { Card, Select, SelectField } from '../../core/components';
import type { TenantProfile } from '../../core/records';
import { DOCUMENT_FORMATS, type TenantProfilePatch } from '../records';
import { OVERRIDE_CHOICES, documentFormat, formatsWith, moduleShown, overrideChoice, overridesWith } from './profile';

export interface ModuleSaveProps {
  profile: TenantProfile;
  busy: boolean;
  onSave: (patch: TenantProfilePatch, success: string) => void;
}

export const MODULES_SAVED = 'Modules mis à jour.';
export const FORMAT_SAVED = 'Format de document mis à jour.';

const FORMAT_OPTIONS = DOCUMENT_FORMATS.map((f) => ({ value: f, label: f }));

export function ModulesCard({ profile, busy, onSave }: ModuleSaveProps) {
  return (
    <Card title="Type d'activité & modules">
      <SelectField
        label="Type d'activité"
        id="company-business-type"
        hint="Détermine quels modules sont affichés par défaut. Chaque module reste ajustable ci-dessous."
        value={profile.business_type}
        options={profile.available_business_types.map((t) => ({ value: t.code, label: t.label }))}
        disabled={busy}
        onChange={(business_type) => onSave({ business_type }, MODULES_SAVED)}
      />
      <table className="table table-sm align-middle mb-0">
        <thead>
          <tr>
            <th scope="col">Module</th>
            <th scope="col" className="text-center">
              État
            </th>
            <th scope="col">Réglage</th>
          </tr>
        </thead>
        <tbody>
          {profile.capability_catalog.map((m) => (
            <tr key={m.key} data-module={m.key}>
              <td>{m.label}</td>
              <td className="text-center">
                {moduleShown(profile.capabilities, m.key) ? (
                  <span className="badge bg-success-subtle text-success">Activé</span>
                ) : (
                  <span className="badge bg-secondary-subtle text-secondary">Masqué</span>
                )}
              </td>
              <td>
                <Select
                  className="form-select-sm"
                  aria-label={'Réglage du module ' + m.label}
                  value={overrideChoice(profile.feature_overrides, m.key)}
                  options={OVERRIDE_CHOICES}
                  disabled={busy}
                  onChange={(choice) =>
                    onSave({ feature_overrides: overridesWith(profile.feature_overrides, m.key, choice) }, MODULES_SAVED)
                  }
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}

export function FormatsCard({ profile, busy, onSave }: ModuleSaveProps) {
  return (
    <Card title="Formats des documents">
      <p className="text-muted">Format d'impression de chaque document. En A5, le contenu est réduit à l'échelle.</p>
      <table className="table table-sm align-middle mb-0">
        <thead>
          <tr>
            <th scope="col">Document</th>
            <th scope="col">Format</th>
          </tr>
        </thead>
        <tbody>
          {profile.document_type_catalog.map((d) => (
            <tr key={d.key}>
              <td>{d.label}</td>
              <td>
                <Select
                  className="form-select-sm"
                  style={{ maxWidth: 120 }}
                  aria-label={'Format : ' + d.label}
                  value={documentFormat(profile, d.key, d.default)}
                  options={FORMAT_OPTIONS}
                  disabled={busy}
                  onChange={(format) =>
                    onSave({ document_formats: formatsWith(profile.document_formats, d.key, format) }, FORMAT_SAVED)
                  }
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}
