// One variant's vehicle compatibilities: nothing is loaded until the card is first expanded, and
// each expansion loads the fitments and the register again.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, Select, TextInput } from '../core/components';
import { ExpandToggle, RemoveButton } from './cardParts';
import { addFitment, fetchFitments, fetchVehicles, removeFitment } from './api';
import { EMPTY_FITMENT, fitmentAddable, fitmentBody, fittedText, type FitmentFields } from './fitmentRules';
import type { Fitment, Vehicle } from './records';

export function VehicleFitmentCard({ variantId, label }: { variantId: string; label: string }) {
  const [expanded, setExpanded] = useState(false);
  const [fitments, setFitments] = useState<Fitment[]>([]);
  const [vehicles, setVehicles] = useState<Vehicle[]>([]);
  const [fields, setFields] = useState<FitmentFields>(EMPTY_FITMENT);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const set = (key: keyof FitmentFields, value: string) => setFields((f) => ({ ...f, [key]: value }));

  async function load() {
    try {
      const [f, v] = await Promise.all([fetchFitments(variantId), fetchVehicles()]);
      setFitments(f);
      setVehicles(v);
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    if (expanded) void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [expanded, variantId]);

  async function onAdd() {
    if (!fitmentAddable(fields, busy)) return;
    setError('');
    setBusy(true);
    try {
      await addFitment(variantId, fitmentBody(fields));
      setFields(EMPTY_FITMENT);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onRemove(f: Fitment) {
    setError('');
    try {
      await removeFitment(variantId, f.id);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  const title = (
    <>
      <i className="ri-car-line me-1" aria-hidden="true" />
      Compatibilité véhicules — {label}
      {fitments.length > 0 && <span className="badge bg-info-subtle text-info ms-2">{fitments.length}</span>}
    </>
  );
  const toggle = <ExpandToggle expanded={expanded} onToggle={() => setExpanded((e) => !e)} collapsed="Gérer" />;
  const id = (name: string) => `fitment-${name}-${variantId}`;
  const chosen = fields.vehicle_id !== '';

  return (
    <Card title={title} actions={toggle} className="mb-3">
      {!expanded ? (
        <p className="text-muted mb-0">{fittedText(fitments.length)}</p>
      ) : (
        <>
          {error && (
            <Alert tone="danger" className="py-2 small" onClose={() => setError('')}>
              {error}
            </Alert>
          )}
          {fitments.length > 0 && (
            <ul className="list-group mb-3">
              {fitments.map((f) => (
                <li key={f.id} className="list-group-item d-flex align-items-center gap-2" data-testid="fitment">
                  <span className="fw-semibold">{f.vehicle_label}</span>
                  {f.note && <small className="text-muted">— {f.note}</small>}
<span className="ms-auto">
                    <RemoveButton title="Retirer" onClick={() => void onRemove(f)} />
                  </span>
                </li>
              ))}
            </ul>
          )}
          <form
            className="bg-light rounded p-2"
            onSubmit={(e) => {
              e.preventDefault();
              void onAdd();
            }}
          >
            <div className="fw-semibold mb-2">Ajouter un véhicule compatible</div>
            <label className="form-label fs-13 mb-1" htmlFor={id('vehicle')}>
              Véhicule existant
            </label>
            <Select
              id={id('vehicle')}
              className="form-select-sm mb-2"
              value={fields.vehicle_id}
              options={[{ value: '', label: '— créer un nouveau véhicule —' }, ...vehicles.map((v) => ({ value: v.id, label: v.label }))]}
              onChange={(v) => set('vehicle_id', v)}
            />
            {!chosen && (
              <div className="row g-2 mb-2">
                {(
                  [
                    ['make', 'Marque', 'Toyota', 'text'],
                    ['model', 'Modèle', 'Hilux', 'text'],
                    ['year_from', 'Année début', '2012', 'number'],
                    ['year_to', 'Année fin', '2015', 'number'],
                    ['trim', 'Finition / motorisation', '4x4, Diesel…', 'text'],
                  ] as const
                ).map(([key, text, placeholder, type]) => (
                  <div className={key === 'trim' ? 'col-md-12' : 'col-md-3'} key={key}>
                    <label className="form-label fs-13 mb-1" htmlFor={id(key)}>
                      {text}
                    </label>
                    <TextInput
                      id={id(key)}
                      type={type}
                      className="form-control-sm"
                      placeholder={placeholder}
                      value={fields[key]}
                      onChange={(v) => set(key, v)}
                    />
                  </div>
                ))}
              </div>
            )}
            <label className="form-label fs-13 mb-1" htmlFor={id('note')}>
              Note (optionnel)
            </label>
            <div className="d-flex gap-2">
              <TextInput id={id('note')} className="form-control-sm" placeholder="avant uniquement…" value={fields.note} onChange={(v) => set('note', v)} />
              <button type="submit" className="btn btn-sm btn-primary" disabled={!fitmentAddable(fields, busy)}>
                Ajouter
              </button>
            </div>
          </form>
        </>
      )}
    </Card>
  );
}
