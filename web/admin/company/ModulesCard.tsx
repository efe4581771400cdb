// Business type and module choices, and the paper format of each document: every change saves at
// once through the module save, which also refreshes the session (the menus follow).
import { Card } from '../../core/components';
import type { DocumentFormat, TenantProfile } from '../../core/records';
import { DOCUMENT_FORMATS, type TenantProfilePatch } from '../records';
import {
  OVERRIDE_CHOICES,
  documentFormat,
  formatsWith,
  moduleShown,
  overrideChoice,
  overridesWith,
  type OverrideChoice,
} from './profile';

export interface ModuleSaveProps {
  profile: TenantProfile;
  busy: boolean;
  onSave: (patch: TenantProfilePatch, success: string) => void;
}

export const MODULES_SAVED = 'Modules mis à jour.';
export const FORMAT_SAVED = 'Format de document mis à jour.';

export function ModulesCard({ profile, busy, onSave }: ModuleSaveProps) {
  return (
    <Card title="Type d'activité & modules">
      <div className="mb-3">
        <label className="form-label" htmlFor="company-business-type">
          Type d'activité
        </label>
        <select
          id="company-business-type"
          className="form-select"
          value={profile.business_type}
          disabled={busy}
          onChange={(e) => onSave({ business_type: e.target.value }, MODULES_SAVED)}
        >
          {profile.available_business_types.map((t) => (
            <option key={t.code} value={t.code}>
              {t.label}
            </option>
          ))}
        </select>
        <div className="form-text">Détermine quels modules sont affichés par défaut. Chaque module reste ajustable ci-dessous.</div>
      </div>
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
                <select
                  className="form-select form-select-sm"
                  aria-label={'Réglage du module ' + m.label}
                  value={overrideChoice(profile.feature_overrides, m.key)}
                  disabled={busy}
                  onChange={(e) =>
                    onSave(
                      { feature_overrides: overridesWith(profile.feature_overrides, m.key, e.target.value as OverrideChoice) },
                      MODULES_SAVED,
                    )
                  }
                >
                  {OVERRIDE_CHOICES.map((c) => (
                    <option key={c.value} value={c.value}>
                      {c.label}
                    </option>
                  ))}
                </select>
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
                <select
                  className="form-select form-select-sm"
                  style={{ maxWidth: 120 }}
                  aria-label={'Format : ' + d.label}
                  value={documentFormat(profile, d.key, d.default)}
                  disabled={busy}
                  onChange={(e) =>
                    onSave(
                      { document_formats: formatsWith(profile.document_formats, d.key, e.target.value as DocumentFormat) },
                      FORMAT_SAVED,
                    )
                  }
                >
                  {DOCUMENT_FORMATS.map((f) => (
                    <option key={f} value={f}>
                      {f}
                    </option>
                  ))}
                </select>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}
