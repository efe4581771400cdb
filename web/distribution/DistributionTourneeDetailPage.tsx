// One tournée: what went out, what was delivered and what is still expected; while it is in
// progress, its closing with the quantities brought back, a replenishment, a transfer to another
// tournée in progress, or its cancellation. The replies replace the tournée shown.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Modal, PageTitle } from '../core/components';
import { quantityOf } from '../core/quantity';
import { cancelTournee, closeTournee, fetchEmployees, fetchProducts, fetchStores, fetchTournee, fetchTournees, replenishTournee, transferTournee } from './api';
import { tourneeStatusLook } from './labels';
import { ManifestLines } from './ManifestLines';
import { Badge, PageNotices } from './parts';
import type { Employee, NamedStore, Tournee } from './records';
import { closeBody, EMPTY_MANIFEST_LINE, frDateTime, manifestLines, nameOf, referenceOf, transferLines, variantOptions, type ManifestLineForm, type VariantOption } from './rules';

const shown = (value: string | number | null | undefined) => (value === null || value === undefined ? '—' : String(value));

function DialogError({ error }: { error: string }) {
  return error ? (
    <div className="alert alert-danger" role="alert">
      {error}
    </div>
  ) : null;
}

function QuantityInput({ label, max, value, onChange }: { label: string; max: string | number; value: string; onChange: (v: string) => void }) {
  return (
    <input type="number" className="form-control form-control-sm" min={0} max={max} step="any" aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} />
  );
}

export function DistributionTourneeDetailPage() {
  const { id = '' } = useParams();
  const [tournee, setTournee] = useState<Tournee | null>(null);
  const [employees, setEmployees] = useState<Employee[]>([]);
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [options, setOptions] = useState<VariantOption[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [returned, setReturned] = useState<Record<string, string>>({});
  const [note, setNote] = useState('');
  const [replenishing, setReplenishing] = useState(false);
  const [refill, setRefill] = useState<ManifestLineForm[]>([EMPTY_MANIFEST_LINE]);
  const [targets, setTargets] = useState<Tournee[] | null>(null);
  const [target, setTarget] = useState('');
  const [given, setGiven] = useState<Record<string, string>>({});

  const load = useCallback(async () => {
    try {
      const [t, e, s, products] = await Promise.all([fetchTournee(id), fetchEmployees(), fetchStores(), fetchProducts()]);
      setTournee(t);
      setEmployees(e);
      setStores(s);
      setOptions(variantOptions(products, false));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [id]);

  useEffect(() => {
    void load();
  }, [load]);

  const employeeNames = useMemo(() => new Map(employees.map((e) => [e.id, e.name])), [employees]);
  const storeNames = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const searchOptions = useMemo(() => options.map((o) => ({ value: o.id, label: o.label })), [options]);

  // One action at a time: the messages cleared, the busy flag held, the failure shown.
  async function run(call: () => Promise<void>): Promise<boolean> {
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await call();
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  }

  if (!tournee && error) return <div className="alert alert-danger">{error}</div>;
  if (!tournee) return null;
  const t = tournee;
  const inProgress = t.status === 'in_progress';
  const lost = t.lines.some((l) => quantityOf(l.quantity_lost) > 0n);

  async function close() {
    if (await run(async () => setTournee(await closeTournee(t.id, closeBody(t, returned, note))))) setSuccess('Tournée clôturée.');
  }

  async function replenish() {
    const lines = manifestLines(refill);
    if (lines.length === 0) {
      setError('Ajoutez au moins une ligne avec une quantité.');
      return;
    }
    if (await run(async () => setTournee(await replenishTournee(t.id, lines)))) {
      setReplenishing(false);
      setRefill([EMPTY_MANIFEST_LINE]);
      setSuccess('Tournée ravitaillée.');
    }
  }

  async function openTransfer() {
    setError('');
    setTarget('');
    setGiven({});
    try {
      const list = await fetchTournees('in_progress');
      setTargets(list.filter((other) => other.id !== t.id));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function transfer() {
    const lines = transferLines(t, given);
    if (lines.length === 0) {
      setError('Indiquez au moins une quantité à transférer.');
      return;
    }
    if (await run(() => transferTournee(t.id, { to_tournee_id: target, lines }))) {
      setTargets(null);
      setSuccess('Transfert effectué.');
      void load();
    }
  }

  async function cancel() {
    if (!window.confirm('Annuler cette tournée et retourner tout le manifeste au dépôt ?')) return;
    if (await run(async () => setTournee(await cancelTournee(t.id)))) setSuccess('Tournée annulée.');
  }

  const header: ReactNode = (
    <>
      {referenceOf(t.reference, t.id)} — {nameOf(null, employeeNames, t.employee_id)} — {nameOf(null, storeNames, t.store_id)}
    </>
  );

  return (
    <>
      <PageTitle title={t.reference || 'Tournée'} pageTitle="Ventes" parentTo="/distribution/tournees" />
      <PageNotices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="card">
        <div className="card-header d-flex align-items-center">
          <h5 className="card-title mb-0 flex-grow-1">{header}</h5>
          <Link to="/distribution/tournees" className="btn btn-sm btn-light">
            Retour
          </Link>
        </div>
        <div className="card-body">
          <p>
            <Badge look={tourneeStatusLook(t.status)} /> <span className="ms-2">Départ : {frDateTime(t.started_at)}</span>
            {t.closed_at && <span className="ms-2">· Clôture : {frDateTime(t.closed_at)}</span>}
          </p>
          <div className="table-responsive">
            <table className="table table-sm align-middle" data-testid="tournee-manifest">
              <thead className="table-light">
                <tr>
                  <th scope="col">Article</th>
                  <th scope="col">Sorti</th>
                  <th scope="col">Livré</th>
                  <th scope="col">Reste attendu</th>
                  <th scope="col" style={inProgress ? { width: 140 } : undefined}>
                    Rapporté
                  </th>
                  {!inProgress && <th scope="col">Perdu</th>}
                </tr>
              </thead>
              <tbody>
                {t.lines.map((l) => (
                  <tr key={l.line_id}>
                    <td>{l.label}</td>
                    <td>{shown(l.quantity_out)}</td>
                    <td>{shown(l.delivered)}</td>
                    <td>{shown(l.book_remaining)}</td>
                    {inProgress ? (
                      <td>
                        <QuantityInput
                          label={'Rapporté — ' + l.label}
                          max={l.book_remaining}
                          value={returned[l.variant_id] ?? ''}
                          onChange={(v) => setReturned((was) => ({ ...was, [l.variant_id]: v }))}
                        />
                      </td>
                    ) : (
                      <>
                        <td>{shown(l.quantity_returned)}</td>
                        <td className={quantityOf(l.quantity_lost) > 0n ? 'fw-bold text-danger' : undefined}>{shown(l.quantity_lost)}</td>
                      </>
                    )}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {inProgress && (
            <>
              <div className="mb-3" style={{ maxWidth: 480 }}>
                <label className="form-label" htmlFor="tournee-note">
                  Note (obligatoire s'il y a un écart)
                </label>
                <input id="tournee-note" className="form-control" placeholder="Ex : 2 cassés en route" value={note} onChange={(e) => setNote(e.target.value)} />
              </div>
              <div className="d-flex flex-wrap gap-2">
                <button type="button" className="btn btn-success" disabled={busy} onClick={() => void close()}>
                  Clôturer
                </button>
                <button type="button" className="btn btn-light" disabled={busy} onClick={() => setReplenishing(true)}>
                  Ravitailler
                </button>
                <button type="button" className="btn btn-light" disabled={busy} onClick={() => void openTransfer()}>
                  Transférer à une autre tournée
                </button>
                <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void cancel()}>
                  Annuler la tournée
                </button>
              </div>
            </>
          )}
          {!inProgress && t.note && (
            <p className={'mt-3 mb-0 ' + (lost ? 'text-danger' : 'text-muted')} data-testid="tournee-note">
              <strong>Note :</strong> {t.note}
            </p>
          )}
        </div>
      </div>
      <Modal
        open={replenishing}
        size="lg"
        title="Ravitailler la tournée"
        onClose={() => setReplenishing(false)}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setReplenishing(false)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void replenish()}>
              Ravitailler
            </button>
          </>
        }
      >
        <div className="modal-body">
          <DialogError error={error} />
          <p className="text-muted">Retour au dépôt sans clôturer : ajoute du stock au manifeste en cours.</p>
          <ManifestLines lines={refill} options={options} searchOptions={searchOptions} onChange={setRefill} />
        </div>
      </Modal>
      <Modal
        open={targets !== null}
        size="lg"
        title="Transférer vers une autre tournée"
        onClose={() => setTargets(null)}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setTargets(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || target === ''} onClick={() => void transfer()}>
              Transférer
            </button>
          </>
        }
      >
        <div className="modal-body">
          <DialogError error={error} />
          <p className="text-muted">Transfert de stock vers une autre tournée en cours, sans repasser par le dépôt.</p>
          <div className="mb-3">
            <label className="form-label" htmlFor="transfer-target">
              Tournée destinataire
            </label>
            <select id="transfer-target" className="form-select" value={target} onChange={(e) => setTarget(e.target.value)}>
              <option value="">— choisir —</option>
              {(targets ?? []).map((other) => (
                <option key={other.id} value={other.id}>
                  {nameOf(null, employeeNames, other.employee_id)}
                </option>
              ))}
            </select>
            {targets?.length === 0 && <div className="form-text">Aucune autre tournée en cours.</div>}
          </div>
          <table className="table table-sm align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Article</th>
                <th scope="col">Elle porte</th>
                <th scope="col" style={{ width: 140 }}>
                  À donner
                </th>
              </tr>
            </thead>
            <tbody>
              {t.lines.map((l) => (
                <tr key={l.line_id}>
                  <td>{l.label}</td>
                  <td>{shown(l.book_remaining)}</td>
                  <td>
                    <QuantityInput
                      label={'À donner — ' + l.label}
                      max={l.book_remaining}
                      value={given[l.variant_id] ?? ''}
                      onChange={(v) => setGiven((was) => ({ ...was, [l.variant_id]: v }))}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Modal>
    </>
  );
}
