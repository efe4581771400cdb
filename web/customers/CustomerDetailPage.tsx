// A customer's file: the profile and its edit form, the order invoices, the sub-accounts, and the
// loyalty points while the customer has an account. The customer and its ledger must load; the
// other lists fall back to empty without a word.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useParams, useSearchParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Notices, PageTitle } from '../core/components';
import { openDocumentBlob } from '../core/documents';
import { formatGnf } from '../core/format';
import {
  createCustomerProject,
  fetchCustomer,
  fetchCustomerEntries,
  fetchCustomerProjects,
  fetchEmployees,
  fetchLoyaltyAccount,
  fetchRecruiterMultiplier,
  fetchSettlementDocuments,
  fetchStatementPdf,
  fetchTreasuryAccounts,
  postAdjustment,
  postDeposit,
  postOpeningBalance,
  postRepayment,
  postWithdrawal,
  redeemLoyaltyPoints,
  updateCustomer,
  updateProjectLimit,
} from './api';
import {
  adjustmentBody,
  amountAfterTicks,
  depositBody,
  EMPTY_ADJUSTMENT,
  EMPTY_DEPOSIT,
  EMPTY_REPAYMENT,
  payableDocuments,
  preTicked,
  repaymentBody,
  withdrawalBody,
  type AdjustmentFields,
  type DepositFields,
  type RepaymentFields,
  type Ticks,
} from './credit';
import { AdjustmentCard, DepositCard, LedgerCard, RepaymentCard } from './CreditCards';
import { CustomerOrderInvoicesCard, DOCUMENT_UNAVAILABLE } from './CustomerOrderInvoicesCard';
import { NEWEST_ENTRIES, takeCustomerFile } from './early';
import { LoyaltyCard } from './LoyaltyCard';
import { ProfileCard } from './ProfileCard';
import { ProjectsCard } from './ProjectsCard';
import type {
  Customer,
  CustomerLedgerEntry,
  CustomerProject,
  CustomerUpdate,
  Employee,
  LoyaltyAccount,
  SettlementDocument,
  TreasuryAccount,
} from './records';
import { isAboveZero, newProjectBody, projectOpening, type NewProjectFields } from './rules';

type Tab = 'profil' | 'credit' | 'fidelite';

const back = (
  <Link to="/customers" className="btn btn-light">
    <i className="ri-arrow-left-line me-1" />
    Retour
  </Link>
);

const titleOf = (title: string) => <PageTitle title={title} pageTitle="Clients" parentTo="/customers" />;

// The lists read once per page, whichever customer it shows.
interface PageLists {
  employees: Employee[];
  accounts: TreasuryAccount[];
  recruiterMultiplier?: string;
}

export function CustomerDetailPage() {
  const { id = '' } = useParams();
  const [lists, setLists] = useState<PageLists>({ employees: [], accounts: [] });

  useEffect(() => {
    let live = true;
    const quiet = <T,>(call: Promise<T>, fallback: T) => call.catch(() => fallback);
    void Promise.all([
      quiet(fetchEmployees(), []),
      quiet(fetchTreasuryAccounts(), []),
      quiet(fetchRecruiterMultiplier(), undefined),
    ]).then(([employees, accounts, recruiterMultiplier]) => {
      if (live) setLists({ employees, accounts, recruiterMultiplier });
    });
    return () => {
      live = false;
    };
  }, []);

  // Another customer starts from nothing: its own tab, messages and forms.
  return <CustomerFile key={id} id={id} lists={lists} />;
}

function CustomerFile({ id, lists }: { id: string; lists: PageLists }) {
  const [customer, setCustomer] = useState<Customer | null>(null);
  // The ledger, or its newest page until the whole of it is in (its last entry then only lends its
  // balance to the one before it).
  const [ledger, setLedger] = useState<{ entries: CustomerLedgerEntry[]; partial: boolean }>({ entries: [], partial: true });
  const [documents, setDocuments] = useState<SettlementDocument[]>([]);
  // The credit forms' values live as long as the page, across tabs.
  const [repayment, setRepayment] = useState<RepaymentFields>(EMPTY_REPAYMENT);
  const [ticks, setTicks] = useState<Ticks>([]);
  const [deposit, setDeposit] = useState<DepositFields>(EMPTY_DEPOSIT);
  const [adjustment, setAdjustment] = useState<AdjustmentFields>(EMPTY_ADJUSTMENT);
  const payable = useMemo(() => payableDocuments(documents), [documents]);
  // Stable, so the repayment card's document list is not redrawn at each keystroke of its amount.
  const changeTicks = useCallback((next: Ticks) => {
    setTicks(next);
    setRepayment((f) => ({ ...f, amount: amountAfterTicks(next) }));
  }, []);
  const [searchParams] = useSearchParams();
  const pay = searchParams.get('pay');
  const preTickSpent = useRef(false);
  const [projects, setProjects] = useState<CustomerProject[] | null>(null);
  const [loyalty, setLoyalty] = useState<LoyaltyAccount | null>(null);
  const [tab, setTab] = useState<Tab>('profil');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  // One flag for every operation of the page, another for the row forms of the sub-accounts.
  const [busy, setBusy] = useState(false);
  const [rowBusy, setRowBusy] = useState(false);

  const reloadCustomer = useCallback(async () => {
    try {
      setCustomer(await fetchCustomer(id));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [id]);

  // After a money operation: the customer, the ledger (kept as it was on a failure) and the open
  // documents (empty on a failure).
  const reloadCredit = useCallback(async () => {
    await Promise.all([
      reloadCustomer(),
      fetchCustomerEntries(id).then(
        (entries) => setLedger({ entries, partial: false }),
        (e: unknown) => setError(errorMessage(e)),
      ),
      fetchSettlementDocuments(id).then(setDocuments, () => setDocuments([])),
    ]);
  }, [id, reloadCustomer]);

  // Once per visit, as soon as there are payable documents: the one the address names, alone.
  useEffect(() => {
    if (preTickSpent.current || pay === null || payable.length === 0) return;
    preTickSpent.current = true;
    const found = preTicked(payable, pay);
    if (found.length === 0) return;
    setTicks(found);
    setRepayment((f) => ({ ...f, amount: amountAfterTicks(found) }));
  }, [pay, payable]);

  const openStatement = useCallback(async () => {
    try {
      openDocumentBlob(await fetchStatementPdf(id));
    } catch {
      setError(DOCUMENT_UNAVAILABLE);
    }
  }, [id]);
  const onStatement = useCallback(() => void openStatement(), [openStatement]);

  const reloadProjects = useCallback(async () => {
    setProjects(await fetchCustomerProjects(id).catch(() => []));
  }, [id]);

  useEffect(() => {
    let live = true;
    setError('');
    void takeCustomerFile(id).then((reads) => {
      let whole = false;
      // The page draws with the ledger's newest page; the whole ledger follows.
      void Promise.allSettled([reads.customer, reads.newestEntries, reads.loyalty, reads.documents]).then(
        ([found, newest, account, documents]) => {
          if (!live) return;
          if (found.status === 'fulfilled') setCustomer(found.value);
          if (!whole && newest.status === 'fulfilled')
            setLedger({ entries: newest.value, partial: newest.value.length >= NEWEST_ENTRIES });
          setLoyalty(account.status === 'fulfilled' ? account.value : null);
          setDocuments(documents.status === 'fulfilled' ? documents.value : []);
          if (found.status === 'rejected') setError(errorMessage(found.reason));
        },
      );
      void reads.entries.then(
        (entries) => {
          whole = true;
          if (live) setLedger({ entries, partial: false });
        },
        // Told once the customer is read, and only when it was: its own failure is the one shown.
        (e: unknown) =>
          void reads.customer.then(() => {
            if (!live) return;
            setError(errorMessage(e));
            setLedger((l) => (l.entries.length === 0 ? { entries: [], partial: false } : l));
          }, () => undefined),
      );
      void reads.projects.then(
        (list) => live && setProjects(list),
        () => live && setProjects([]),
      );
    });
    return () => {
      live = false;
    };
  }, [id]);

  // An operation under one of the two flags: the error cleared first, the success shown before
  // the reloads. True when the server took it.
  async function run(
    flag: (on: boolean) => void,
    action: () => Promise<void>,
    done: string,
    reload: () => Promise<unknown>,
  ): Promise<boolean> {
    flag(true);
    setError('');
    try {
      await action();
      setSuccess(done);
      await reload();
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      flag(false);
    }
  }

  // A money operation: every other button waits, both messages are cleared first.
  async function moneyOperation(action: () => Promise<void>, done: string, after: () => void) {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      await action();
      after();
      setSuccess(done);
      await reloadCredit();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const sendRepayment = () =>
    void moneyOperation(
      () => postRepayment(id, repaymentBody(repayment, ticks)),
      'Remboursement enregistré.',
      () => {
        setRepayment(EMPTY_REPAYMENT);
        setTicks([]);
      },
    );

  const sendDeposit = () =>
    void moneyOperation(
      () => (deposit.operation === 'deposit' ? postDeposit(id, depositBody(deposit)) : postWithdrawal(id, withdrawalBody(deposit))),
      deposit.operation === 'deposit' ? 'Acompte enregistré.' : 'Retrait enregistré.',
      () => setDeposit((f) => ({ ...f, amount: '', projectId: '' })),
    );

  const sendAdjustment = () =>
    void moneyOperation(
      () => postAdjustment(id, adjustmentBody(adjustment)),
      'Ajustement enregistré.',
      () => setAdjustment(EMPTY_ADJUSTMENT),
    );

  const saveProfile = (body: CustomerUpdate) => run(setBusy, () => updateCustomer(id, body), 'Fiche client mise à jour.', reloadCustomer);

  // The sub-account, then its opening balance. When the second call fails the first has still
  // happened: the list is read again so the new sub-account shows and its row form can post it.
  async function createProject(fields: NewProjectFields): Promise<boolean> {
    if (fields.name.trim() === '') return false;
    setBusy(true);
    setError('');
    let created = false;
    try {
      const project = await createCustomerProject(id, newProjectBody(fields));
      created = true;
      const opening = projectOpening(fields, project);
      if (opening) await postOpeningBalance(id, opening);
      setSuccess('Chantier créé.');
      await Promise.all([reloadProjects(), reloadCustomer()]);
      return true;
    } catch (e) {
      setError(errorMessage(e));
      if (created) await reloadProjects();
      return false;
    } finally {
      setBusy(false);
    }
  }

  const postProjectOpening = (projectId: string, amount: string) =>
    run(
      setRowBusy,
      () => postOpeningBalance(id, { amount, project_id: projectId }),
      "Solde d'ouverture du chantier enregistré.",
      () => Promise.all([reloadProjects(), reloadCustomer()]),
    );

  // The success names the discount the server granted; only the loyalty account is read again.
  async function redeemPoints(points: number): Promise<boolean> {
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      const value = await redeemLoyaltyPoints(id, points);
      setSuccess(formatGnf(value) + ' de remise appliquée.');
      setLoyalty(await fetchLoyaltyAccount(id).catch(() => null));
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  }

  const changeProjectLimit = (projectId: string, limit: string) =>
    run(setRowBusy, () => updateProjectLimit(id, projectId, limit), 'Plafond du chantier mis à jour.', reloadProjects);

  if (!customer && error)
    return (
      <>
        {titleOf('Client')}
        <div className="alert alert-danger" role="alert">
          {error}
        </div>
        {back}
      </>
    );
  if (!customer)
    return (
      <>
        {titleOf('Client')}
        <div className="text-center py-5">
          <span className="spinner-border text-primary" role="status" aria-label="Chargement" />
        </div>
      </>
    );

  const tabs: [Tab, string][] = [
    ['profil', 'Profil'],
    ['credit', 'Crédit & chantiers'],
  ];
  if (loyalty) tabs.push(['fidelite', 'Fidélité']);

  return (
    <>
      {titleOf(customer.full_name)}
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <div className="mb-3">{back}</div>
      <div className="nav nav-tabs mb-3" role="tablist">
        {tabs.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={'nav-link' + (tab === key ? ' active' : '')}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel">
        {tab === 'profil' && (
          <>
            <div className="row">
              <div className="col-lg-7">
                <ProfileCard
                  customer={customer}
                  employees={lists.employees}
                  recruiterMultiplier={lists.recruiterMultiplier}
                  busy={busy}
                  onEditStart={() => {
                    setError('');
                    setSuccess('');
                  }}
                  onSave={saveProfile}
                />
              </div>
              {isAboveZero(customer.credit_balance) && (
                <div className="col-lg-5">
                  <RepaymentCard
                    payable={payable}
                    accounts={lists.accounts}
                    projects={projects ?? []}
                    fields={repayment}
                    ticks={ticks}
                    busy={busy}
                    onFields={setRepayment}
                    onTicks={changeTicks}
                    onSubmit={sendRepayment}
                  />
                </div>
              )}
            </div>
            <CustomerOrderInvoicesCard customerId={customer.id} />
            <LedgerCard entries={ledger.entries} partial={ledger.partial} documents={documents} onStatement={onStatement} />
          </>
        )}
        {tab === 'credit' && (
          <>
            <DepositCard
              balance={customer.credit_balance}
              accounts={lists.accounts}
              projects={projects ?? []}
              fields={deposit}
              busy={busy}
              onFields={setDeposit}
              onSubmit={sendDeposit}
            />
            <ProjectsCard
              projects={projects}
              busy={busy}
              rowBusy={rowBusy}
              onCreate={createProject}
              onOpening={postProjectOpening}
              onLimit={changeProjectLimit}
            />
            <AdjustmentCard fields={adjustment} busy={busy} onFields={setAdjustment} onSubmit={sendAdjustment} />
          </>
        )}
        {tab === 'fidelite' && loyalty && <LoyaltyCard account={loyalty} busy={busy} onRedeem={redeemPoints} />}
      </div>
    </>
  );
}
