// The tournées, and the start of a new one: an active employee leaves a depot with a manifest.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, Modal, PageTitle } from '../core/components';
import { fetchEmployees, fetchProducts, fetchStores, fetchTournees, startTournee } from './api';
import { tourneeStatusLook } from './labels';
import { ManifestLines } from './ManifestLines';
import { Badge, PageNotices } from './parts';
import type { Employee, NamedStore, Tournee } from './records';
import { EMPTY_MANIFEST_LINE, frDateTime, manifestLines, nameOf, referenceOf, variantOptions, type ManifestLineForm, type VariantOption } from './rules';

const START_INCOMPLETE = 'Choisissez une employée, un dépôt et au moins une ligne.';

export function DistributionTourneesPage() {
  const navigate = useNavigate();
  const [tournees, setTournees] = useState<Tournee[]>([]);
  const [employees, setEmployees] = useState<Employee[]>([]);
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [options, setOptions] = useState<VariantOption[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [starting, setStarting] = useState(false);
  const [employeeId, setEmployeeId] = useState('');
  const [storeId, setStoreId] = useState('');
  const [lines, setLines] = useState<ManifestLineForm[]>([EMPTY_MANIFEST_LINE]);

  useEffect(() => {
    let live = true;
    Promise.all([fetchTournees(), fetchEmployees(), fetchStores(), fetchProducts()])
      .then(
        ([t, e, s, products]) => {
          if (!live) return;
          setTournees(t);
          setEmployees(e);
          setStores(s);
          setOptions(variantOptions(products, false));
        },
        (e: unknown) => live && setError(errorMessage(e)),
      )
      .finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, []);

  const employeeNames = useMemo(() => new Map(employees.map((e) => [e.id, e.name])), [employees]);
  const storeNames = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const searchOptions = useMemo(() => options.map((o) => ({ value: o.id, label: o.label })), [options]);
  const employeeOf = (t: Tournee) => nameOf(null, employeeNames, t.employee_id);
  const storeOf = (t: Tournee) => nameOf(null, storeNames, t.store_id);

  async function start() {
    setError('');
    setSuccess('');
    const kept = manifestLines(lines);
    if (!employeeId || !storeId || kept.length === 0) {
      setError(START_INCOMPLETE);
      return;
    }
    setBusy(true);
    try {
      const made = await startTournee({ employee_id: employeeId, store_id: storeId, lines: kept });
      setStarting(false);
      setLines([EMPTY_MANIFEST_LINE]);
      navigate('/distribution/tournees/' + encodeURIComponent(made.id));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <>
      <PageTitle title="Tournées" pageTitle="Ventes" />
      <PageNotices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={'Tournées (' + tournees.length + ')'}
        rows={tournees}
        rowKey={(t) => t.id}
        loading={!loaded}
        searchAccessor={(t) => employeeOf(t) + ' ' + storeOf(t)}
        searchPlaceholder="Rechercher une tournée..."
        emptyText="Aucune tournée pour le moment."
        onRowClick={(t) => navigate('/distribution/tournees/' + encodeURIComponent(t.id))}
        headerActions={
          <button type="button" className="btn btn-sm btn-primary" onClick={() => setStarting(true)}>
            <i className="ri-add-line me-1" aria-hidden="true" />
            Nouvelle tournée
          </button>
        }
        columns={[
          { key: 'reference', header: 'Référence', render: (t) => referenceOf(t.reference, t.id) },
          { key: 'employee', header: 'Employée', render: employeeOf },
          { key: 'store', header: 'Dépôt', render: storeOf },
          { key: 'status', header: 'Statut', render: (t) => <Badge look={tourneeStatusLook(t.status)} /> },
          { key: 'started', header: 'Départ', sortable: true, value: (t) => t.started_at, render: (t) => frDateTime(t.started_at) },
          { key: 'closed', header: 'Clôture', render: (t) => frDateTime(t.closed_at) },
        ]}
      />
      <Modal
        open={starting}
        size="lg"
        title="Nouvelle tournée"
        onClose={() => setStarting(false)}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setStarting(false)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void start()}>
              <i className="ri-truck-line me-1" aria-hidden="true" />
              Sortir la tournée
            </button>
          </>
        }
      >
        <div className="modal-body">
          {error && <div className="alert alert-danger" role="alert">{error}</div>}
          <div className="row g-3 mb-3">
            <div className="col-md-6">
              <label className="form-label" htmlFor="tournee-employee">
                Employée
              </label>
              <select id="tournee-employee" className="form-select" value={employeeId} onChange={(e) => setEmployeeId(e.target.value)}>
                <option value="">— choisir —</option>
                {employees
                  .filter((e) => e.is_active)
                  .map((e) => (
                    <option key={e.id} value={e.id}>
                      {e.name}
                    </option>
                  ))}
              </select>
            </div>
            <div className="col-md-6">
              <label className="form-label" htmlFor="tournee-store">
                Dépôt de départ
              </label>
              <select id="tournee-store" className="form-select" value={storeId} onChange={(e) => setStoreId(e.target.value)}>
                <option value="">— choisir —</option>
                {stores.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </div>
          </div>
          <ManifestLines lines={lines} options={options} searchOptions={searchOptions} onChange={setLines} />
        </div>
      </Modal>
    </>
  );
}
