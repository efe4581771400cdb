// "Véhicules & compatibilité": the vehicle register, the parts that fit one vehicle, and the bulk
// import of compatibilities from a sheet. A tab shown again starts afresh.
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, PageTitle, Select, Tabs, TextInput } from '../core/components';
import { formatGnf } from '../core/format';
import { createVehicle, deleteVehicle, fetchVehicleParts, fetchVehicles, importFitments } from './api';
import { EMPTY_VEHICLE, IMPORT_COLUMNS, importedText, vehicleBody, type VehicleFormFields } from './fitmentRules';
import type { ImportResult, Vehicle, VehiclePart } from './records';

type Tab = 'vehicles' | 'parts' | 'import';

const TABS: { key: Tab; title: string }[] = [
  { key: 'vehicles', title: 'Véhicules' },
  { key: 'parts', title: 'Pièces pour un véhicule' },
  { key: 'import', title: 'Import en masse' },
];

export function VehicleFitmentPage() {
  const [tab, setTab] = useState<Tab>('vehicles');
  return (
    <>
      <PageTitle title="Véhicules & compatibilité" pageTitle="Produits" parentTo="/products" />
      <Tabs tabs={TABS} current={tab} onChange={setTab} label="Véhicules & compatibilité" />
      <div className="row">
        <div className="col-lg-8">
          {tab === 'vehicles' && <VehiclesTab key="vehicles" />}
          {tab === 'parts' && <PartsTab key="parts" />}
          {tab === 'import' && <ImportTab key="import" />}
        </div>
      </div>
    </>
  );
}

function VehiclesTab() {
  const [vehicles, setVehicles] = useState<Vehicle[]>([]);
  const [fields, setFields] = useState<VehicleFormFields>(EMPTY_VEHICLE);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const set = (key: keyof VehicleFormFields, value: string) => setFields((f) => ({ ...f, [key]: value }));

  async function load() {
    try {
      setVehicles(await fetchVehicles());
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    void load();
  }, []);

  const disabled = busy || fields.make.trim() === '' || fields.model.trim() === '';

  async function onAdd() {
    if (disabled) return;
    setError('');
    setBusy(true);
    try {
      await createVehicle(vehicleBody(fields));
      setFields(EMPTY_VEHICLE);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onDelete(v: Vehicle) {
    if (!window.confirm(`Supprimer le véhicule « ${v.label} » ?`)) return;
    setError('');
    try {
      await deleteVehicle(v.id);
      await load();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  return (
    <Card title="Véhicules">
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <form
        className="mb-3"
        onSubmit={(e) => {
          e.preventDefault();
          void onAdd();
        }}
      >
        <div className="row g-2 mb-2">
          <div className="col-md-3">
            <TextInput aria-label="Marque*" placeholder="Marque*" value={fields.make} onChange={(v) => set('make', v)} />
          </div>
          <div className="col-md-3">
            <TextInput aria-label="Modèle*" placeholder="Modèle*" value={fields.model} onChange={(v) => set('model', v)} />
          </div>
          <div className="col-md-2">
            <TextInput type="number" step={1} aria-label="Année début" placeholder="Année début" value={fields.year_from} onChange={(v) => set('year_from', v)} />
          </div>
          <div className="col-md-2">
            <TextInput type="number" step={1} aria-label="Année fin" placeholder="Année fin" value={fields.year_to} onChange={(v) => set('year_to', v)} />
          </div>
          <div className="col-md-2">
            <button type="submit" className="btn btn-primary w-100" disabled={disabled}>
              Ajouter
            </button>
          </div>
        </div>
        <TextInput
          aria-label="Finition / motorisation (optionnel)"
          placeholder="Finition / motorisation (optionnel)"
          value={fields.trim}
          onChange={(v) => set('trim', v)}
        />
      </form>
      {vehicles.length === 0 ? (
        <p className="text-muted mb-0">Aucun véhicule enregistré.</p>
      ) : (
        <ul className="list-group">
          {vehicles.map((v) => (
            <li key={v.id} className="list-group-item d-flex align-items-center" data-testid="vehicle">
              <span className="fw-semibold">{v.label}</span>
              <button
                type="button"
                className="btn btn-sm btn-soft-danger ms-auto"
                title="Supprimer"
                aria-label={`Supprimer ${v.label}`}
                onClick={() => void onDelete(v)}
              >
                <i className="ri-delete-bin-line" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function PartsTab() {
  const [vehicles, setVehicles] = useState<Vehicle[]>([]);
  const [vehicleId, setVehicleId] = useState('');
  const [parts, setParts] = useState<VehiclePart[] | null>(null);
  const [error, setError] = useState('');
  const [searching, setSearching] = useState(false);

  useEffect(() => {
    fetchVehicles().then(setVehicles, () => setVehicles([]));
  }, []);

  async function onSearch() {
    setError('');
    setSearching(true);
    try {
      setParts(await fetchVehicleParts(vehicleId));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSearching(false);
    }
  }

  return (
    <Card title="Pièces pour un véhicule">
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <div className="d-flex gap-2 mb-3">
        <Select
          aria-label="Véhicule"
          value={vehicleId}
          options={[{ value: '', label: 'Choisir un véhicule…' }, ...vehicles.map((v) => ({ value: v.id, label: v.label }))]}
          onChange={(id) => {
            setVehicleId(id);
            setParts(null);
          }}
        />
        <button type="button" className="btn btn-primary" disabled={vehicleId === '' || searching} onClick={() => void onSearch()}>
          Chercher
        </button>
      </div>
      {parts !== null &&
        (parts.length === 0 ? (
          <p className="text-muted mb-0">Aucune pièce compatible enregistrée pour ce véhicule.</p>
        ) : (
          <table className="table table-sm align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Pièce</th>
                <th scope="col">SKU</th>
                <th scope="col" className="text-end">
                  Prix
                </th>
              </tr>
            </thead>
            <tbody>
              {parts.map((p) => (
                <tr key={p.variant_id} data-testid="vehicle-part">
                  <td className="fw-semibold">
                    {p.product_name} — {p.name}
                  </td>
                  <td className="small text-muted">{p.sku || '—'}</td>
                  <td className="text-end">{formatGnf(p.display_price)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ))}
    </Card>
  );
}

function ImportTab() {
  const [file, setFile] = useState<File | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  async function onImport() {
    if (!file) return;
    setBusy(true);
    setError('');
    setResult(null);
    try {
      setResult(await importFitments(file));
      setFile(null);
      if (input.current) input.current.value = '';
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Card title="Import en masse (.xlsx / .csv)">
      <p className="text-muted">
        Colonnes attendues :{' '}
        {IMPORT_COLUMNS.map((c, i) => (
          <span key={c}>
            <code>{c}</code>
            {i < IMPORT_COLUMNS.length - 1 ? ', ' : '.'}
          </span>
        ))}
      </p>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {result && (
        <div className="mb-3" data-testid="import-result">
          <p className="text-success fw-semibold">{importedText(result.created, result.total_rows)}</p>
          {result.errors.length > 0 && (
            <table className="table table-sm mb-0">
              <thead className="table-light">
                <tr>
                  <th scope="col">Ligne</th>
                  <th scope="col">Erreur</th>
                </tr>
              </thead>
              <tbody>
                {result.errors.map((e, i) => (
                  <tr key={i} data-testid="import-error">
                    <td>{e.row}</td>
                    <td className="text-danger">{e.message}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
      <div className="d-flex gap-2">
        <input
          ref={input}
          type="file"
          accept=".xlsx,.csv"
          className="form-control"
          aria-label="Fichier à importer"
          onChange={(e) => setFile(e.target.files?.[0] ?? null)}
        />
        <button type="button" className="btn btn-primary" disabled={!file || busy} onClick={() => void onImport()}>
          {busy ? 'Importation…' : 'Importer'}
        </button>
      </div>
    </Card>
  );
}
