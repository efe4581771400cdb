// The cashier's screen: opens a cash session, shows the register of the session's store beside
// its running Z report, and closes the session with the cash counted, after warning of sales whose
// money the closed report would not count with the rest (queued offline, or open with a payment).
import axios from 'axios';
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { AmountInput, Card, Field, Modal, Notices, PageTitle } from '../core/components';
import { formatDateTime, formatGnf } from '../core/format';
import type { Store } from '../core/records';
import { offlineQueue, rememberCashSession } from '../offline';
import { dropCatalogueLists, takeCashSession } from './catalogue/lists';
import { closeCashSession, fetchCurrentCashSession, fetchStores, fetchZReport, openCashSession } from './api';
import { CloseWarnings, type CloseChecks } from './CloseWarnings';
import type { CashSession, OpenPaidSale, ZReport } from './records';
import { RegisterPanel } from './RegisterPanel';
import { ZReportView } from './ZReportView';

function noSessionOpen(error: unknown): boolean {
  return axios.isAxiosError(error) && error.response?.status === 404;
}

export function CashRegisterPage() {
  const { user } = useAuth();
  const [loading, setLoading] = useState(true);
  const [session, setSession] = useState<CashSession | null>(null);
  const [report, setReport] = useState<ZReport | null>(null);
  const [closingReport, setClosingReport] = useState<ZReport | null>(null);
  const [stores, setStores] = useState<Store[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [storeId, setStoreId] = useState('');
  const [openingFloat, setOpeningFloat] = useState('');
  const [countedCash, setCountedCash] = useState('');
  const [notes, setNotes] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [checks, setChecks] = useState<CloseChecks>({ queued: 0, openPaid: [] });
  const [syncing, setSyncing] = useState(false);

  // The device books a sale it queues offline into the session open here.
  useEffect(() => {
    if (session) rememberCashSession(session.id);
  }, [session]);

  const loadChecks = useCallback(async () => {
    const queued = offlineQueue.pendingOfflineCount();
    let openPaid: OpenPaidSale[] = [];
    try {
      openPaid = (await fetchCurrentCashSession()).open_sales_with_payments ?? [];
    } catch {
      // The closing itself tells what went wrong.
    }
    setChecks({ queued, openPaid });
  }, []);

  const askToClose = () => {
    setChecks({ queued: offlineQueue.pendingOfflineCount(), openPaid: [] });
    setConfirming(true);
    void loadChecks();
  };

  const synchronise = async () => {
    setSyncing(true);
    try {
      await offlineQueue.flushOfflineSales();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSyncing(false);
      await loadChecks();
      if (session) await loadReport(session.id);
    }
  };

  const loadReport = useCallback(async (sessionId: string) => {
    try {
      setReport(await fetchZReport(sessionId));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      setLoading(true);
      setError('');
      try {
        const current = await takeCashSession();
        if (!live) return;
        // The register shows at once; the session's report follows beside it.
        setSession(current);
        setLoading(false);
        await loadReport(current.id);
      } catch (e) {
        dropCatalogueLists();
        if (live && noSessionOpen(e)) rememberCashSession(null);
        if (live && !noSessionOpen(e)) setError(errorMessage(e));
      } finally {
        if (live) setLoading(false);
      }
    })();
    fetchStores()
      .then((list) => {
        if (!live) return;
        setStores([...list].sort((a, b) => a.name.localeCompare(b.name, 'fr')));
        // A cashier attached to a store opens the session there unless another is chosen.
        const own = user?.store_id;
        if (own && list.some((s) => s.id === own)) setStoreId((chosen) => chosen || own);
      })
      .catch(() => undefined);
    return () => {
      live = false;
      dropCatalogueLists();
    };
    // The user's store is read once, when the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loadReport]);

  const open = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError('');
    setSuccess('');
    setClosingReport(null);
    try {
      const opened = await openCashSession(storeId, openingFloat);
      setSession(opened);
      setOpeningFloat('');
      setSuccess('Session de caisse ouverte.');
      await loadReport(opened.id);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const close = async () => {
    if (!session) return;
    setConfirming(false);
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const final = await closeCashSession(session.id, countedCash, notes);
      rememberCashSession(null);
      setClosingReport(final);
      setSession(null);
      setReport(null);
      setCountedCash('');
      setNotes('');
      setSuccess('Session clôturée.');
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  // The session was closed elsewhere (another tab): back to the opening form on its store; the
  // register's sale stays held for that store and comes back once a session is open.
  const sessionGone = (gone: CashSession) => {
    setSession(null);
    setReport(null);
    setSuccess('');
    setStoreId(gone.store_id);
  };

  const refresh = async () => {
    if (!session) return;
    setBusy(true);
    await loadReport(session.id);
    setBusy(false);
  };

  const title = <PageTitle title="Caisse" pageTitle="Ventes" />;
  if (loading)
    return (
      <>
        {title}
        <div className="text-center py-5">
          <span className="spinner-border text-primary" role="status" aria-label="Chargement" />
        </div>
      </>
    );

  return (
    <>
      {title}
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      {session ? (
        <>
          <RegisterPanel storeId={session.store_id} offline={offlineQueue} onOpenSession={() => sessionGone(session)} />
          <div className="row">
            <div className="col-lg-7">
              <Card
                title="Session en cours"
                actions={
                  <button
                    type="button"
                    className="btn btn-sm btn-outline-secondary"
                    title="Rafraîchir"
                    aria-label="Rafraîchir"
                    disabled={busy}
                    onClick={() => void refresh()}
                  >
                    <i className="ri-refresh-line" />
                  </button>
                }
              >
                <dl className="row mb-3">
                  <dt className="col-6 fw-normal text-muted">Ouverte le</dt>
                  <dd className="col-6 text-end">{formatDateTime(session.opened_at)}</dd>
                  <dt className="col-6 fw-normal text-muted">Fond de caisse</dt>
                  <dd className="col-6 text-end">{formatGnf(session.opening_float)}</dd>
                </dl>
                {report ? <ZReportView report={report} /> : <div className="text-muted">Chargement du rapport...</div>}
              </Card>
            </div>
            <div className="col-lg-5">
              <Card title="Clôturer la caisse">
                <form
                  onSubmit={(e) => {
                    e.preventDefault();
                    askToClose();
                  }}
                >
                  <Field label="Espèces comptées (GNF)" htmlFor="counted-cash" hint="Montant réellement présent en caisse.">
                    <AmountInput id="counted-cash" value={countedCash} onChange={setCountedCash} required />
                  </Field>
                  <Field label="Notes" htmlFor="closing-notes">
                    <textarea
                      id="closing-notes"
                      className="form-control"
                      rows={2}
                      value={notes}
                      onChange={(e) => setNotes(e.target.value)}
                    />
                  </Field>
                  <button type="submit" className="btn btn-danger" disabled={busy}>
                    <i className="ri-lock-line me-1" />
                    Clôturer la session
                  </button>
                </form>
              </Card>
            </div>
          </div>
          <Modal
            open={confirming}
            onClose={() => setConfirming(false)}
            title="Clôturer la session de caisse"
            footer={
              <>
                <button type="button" className="btn btn-light" onClick={() => setConfirming(false)}>
                  Annuler
                </button>
                <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void close()}>
                  Clôturer
                </button>
              </>
            }
          >
            <CloseWarnings checks={checks} syncing={syncing} onSync={() => void synchronise()} />
            <p className="mb-0">Cette action clôture définitivement la session et fige le rapport Z. Confirmez-vous ?</p>
          </Modal>
        </>
      ) : (
        <div className="row">
          <div className="col-lg-5">
            <Card title="Ouvrir une session de caisse">
              <form onSubmit={(e) => void open(e)}>
                <Field label="Magasin" htmlFor="session-store">
                  <select
                    id="session-store"
                    className="form-select"
                    required
                    value={storeId}
                    onChange={(e) => setStoreId(e.target.value)}
                  >
                    <option value="">Sélectionner un magasin...</option>
                    {stores.map((s) => (
                      <option key={s.id} value={s.id}>
                        {s.name}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field label="Fond de caisse (GNF)" htmlFor="opening-float">
                  <AmountInput id="opening-float" value={openingFloat} onChange={setOpeningFloat} required />
                </Field>
                <button type="submit" className="btn btn-primary" disabled={busy}>
                  <i className="ri-lock-unlock-line me-1" />
                  Ouvrir la caisse
                </button>
              </form>
            </Card>
          </div>
          {closingReport && (
            <div className="col-lg-7">
              <Card title="Rapport Z de clôture">
                <ZReportView report={closingReport} />
              </Card>
            </div>
          )}
        </div>
      )}
    </>
  );
}
