// The five tabs of the employee page; each loads its own list when shown.
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, DataTable, Field, OutAmount } from '../core/components';
import { badgeClass, formatGnf } from '../core/format';
import { formatQuantity, quantityOf } from '../core/quantity';
import {
  assignRubric,
  cancelAdvance,
  createAdvance,
  createAttendance,
  createBonus,
  deleteAttendance,
  deleteBonus,
  fetchAdvances,
  fetchAttendance,
  fetchBonusBalance,
  fetchBonuses,
  fetchEmployeeRubrics,
  fetchPayslips,
  fetchRubrics,
  fetchTreasuryAccounts,
  removeEmployeeRubric,
} from './api';
import {
  advanceStatusText,
  bonusSourceLabel,
  payslipLineLabel,
  payslipRunStatusLabel,
  rubricKindLabel,
  type Advance,
  type Attendance,
  type Bonus,
  type BonusBalance,
  type EmployeeRubric,
  type PayRubric,
  type Payslip,
  type TreasuryAccount,
} from './records';
import { frDate, rubricAmountText, rubricsToOffer } from './rules';
import { FormRowCard, PaidBadge, RemoveButton, RowField } from './TabParts';

const badge = (tone: 'info' | 'warning' | 'success', text: string) => <span className={'badge ' + badgeClass(tone)}>{text}</span>;
const orNull = (t: string) => (t.trim() === '' ? null : t.trim());

// One tab's list, busy flag and error, and its action rule: busy, error cleared, call, reload.
function useTab<T>(load: () => Promise<T>, initial: T) {
  const [value, setValue] = useState<T>(initial);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const reload = useCallback(async () => {
    try {
      setValue(await load());
    } catch (e) {
      setError(errorMessage(e));
    }
  }, [load]);
  useEffect(() => {
    void reload();
  }, [reload]);
  const run = async (call: () => Promise<unknown>) => {
    setBusy(true);
    setError('');
    try {
      await call();
      await reload();
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  };
  const alert = error ? (
    <Alert tone="danger" onClose={() => setError('')}>
      {error}
    </Alert>
  ) : null;
  return { value, busy, run, alert };
}

export function EmployeePayslipsTab({ employeeId }: { employeeId: string }) {
  const tab = useTab(useCallback(() => fetchPayslips(employeeId), [employeeId]), [] as Payslip[]);
  const [shown, setShown] = useState<Payslip | null>(null);
  return (
    <>
      {tab.alert}
      <DataTable
        title={`Historique de paie (${tab.value.length})`}
        rows={tab.value}
        rowKey={(p) => p.id}
        pageSize={12}
        storageKey="payroll-payslips"
        emptyText="Aucun bulletin : l'employé n'apparaît dans aucun cycle de paie."
        columns={[
          { key: 'period', header: 'Cycle', sortable: true, value: (p) => p.period },
          { key: 'base', header: 'Base', render: (p) => formatGnf(p.base) },
          { key: 'bonuses', header: 'Primes', render: (p) => formatGnf(p.bonuses_total) },
          { key: 'net', header: 'Net', render: (p) => formatGnf(p.net_paid) },
          {
            key: 'slip',
            header: 'Bulletin',
            render: (p) =>
              p.status === 'paid' ? (
                <>
                  {badge('success', 'payé')}
                  {p.paid_at ? ' le ' + frDate(p.paid_at) : ''}
                </>
              ) : (
                badge('warning', 'à payer')
              ),
          },
          { key: 'run', header: 'Cycle', render: (p) => payslipRunStatusLabel(p.run_status) },
          {
            key: 'actions',
            header: 'Actions',
            render: (p) => (
              <button type="button" className="btn btn-sm btn-light" onClick={() => setShown(p)}>
                <i className="ri-eye-line me-1" />
                Voir le détail
              </button>
            ),
          },
        ]}
      />
      {shown && (
        <Card
          title={'Bulletin ' + shown.period}
          actions={
            <button type="button" className="btn btn-sm btn-light" onClick={() => setShown(null)}>
              Fermer
            </button>
          }
        >
          <table className="table table-sm mb-0">
            <tbody>
              {shown.lines.map((l, i) => (
                <tr key={i}>
                  <td>{payslipLineLabel(l.kind) + ' — ' + l.label}</td>
                  <td className="text-end">{formatGnf(l.amount)}</td>
                </tr>
              ))}
              <tr className="fw-bold">
                <td>Net à payer</td>
                <td className="text-end">{formatGnf(shown.net_paid)}</td>
              </tr>
            </tbody>
          </table>
        </Card>
      )}
    </>
  );
}

export function EmployeeBonusesTab({ employeeId }: { employeeId: string }) {
  const load = useCallback(async () => {
    const [balance, list] = await Promise.all([fetchBonusBalance(employeeId), fetchBonuses(employeeId)]);
    return { balance, list };
  }, [employeeId]);
  const tab = useTab(load, { balance: {} as BonusBalance, list: [] as Bonus[] });
  const [form, setForm] = useState({ amount: '', bonus_date: '', reason: '' });
  const { balance, list } = tab.value;
  return (
    <>
      {tab.alert}
      <div className="row">
        <div className="col-md-6">
          <Card title="Solde de primes à payer">
            <div className="fs-3 text-warning-emphasis">{formatGnf(balance.unpaid_total ?? '0')}</div>
            <div className="text-muted">{(balance.unpaid_count ?? 0) + ' prime(s) non rattachée(s) à une paie'}</div>
          </Card>
        </div>
        <div className="col-md-6">
          <Card title="Déjà réglées en paie">
            <div className="fs-3 text-success">{formatGnf(balance.paid_total ?? '0')}</div>
            <div className="text-muted">{(balance.paid_count ?? 0) + ' prime(s)'}</div>
          </Card>
        </div>
      </div>
      <FormRowCard
        title="Ajouter une prime"
        button={{
          label: 'Ajouter',
          col: 2,
          disabled: tab.busy || form.amount === '',
          onClick: () =>
            void tab
              .run(() => createBonus(employeeId, { amount: form.amount, reason: orNull(form.reason), bonus_date: form.bonus_date || null }))
              .then((ok) => ok && setForm({ amount: '', bonus_date: '', reason: '' })),
        }}
      >
        <RowField col={3}>
          <Field label="Montant (GNF) *" htmlFor="eb-amount">
            <AmountInput id="eb-amount" value={form.amount} onChange={(v) => setForm({ ...form, amount: v })} />
          </Field>
        </RowField>
        <RowField col={3}>
          <Field label="Date" htmlFor="eb-date">
            <input id="eb-date" type="date" className="form-control" value={form.bonus_date} onChange={(e) => setForm({ ...form, bonus_date: e.target.value })} />
          </Field>
        </RowField>
        <RowField col={4}>
          <Field label="Motif" htmlFor="eb-reason">
            <input id="eb-reason" className="form-control" value={form.reason} onChange={(e) => setForm({ ...form, reason: e.target.value })} />
          </Field>
        </RowField>
      </FormRowCard>
      <DataTable
        title={`Transactions de primes (${list.length})`}
        rows={list}
        rowKey={(b) => b.id}
        pageSize={10}
        storageKey="payroll-employee-bonuses"
        emptyText="Aucune prime pour cet employé."
        columns={[
          { key: 'date', header: 'Date', sortable: true, value: (b) => b.bonus_date, render: (b) => frDate(b.bonus_date) },
          {
            key: 'source',
            header: 'Origine',
            render: (b) => (
              <>
                {bonusSourceLabel(b.source_type)}
                {b.reason && <div className="small text-muted">{b.reason}</div>}
              </>
            ),
          },
          { key: 'amount', header: 'Montant', render: (b) => formatGnf(b.amount) },
          { key: 'status', header: 'Statut', render: (b) => <PaidBadge paid={Boolean(b.payroll_item_id)} paidText="payée" unpaidText="à payer" /> },
          {
            key: 'actions',
            header: 'Actions',
            render: (b) =>
              b.payroll_item_id ? null : (
                <RemoveButton label="Supprimer" confirm="Supprimer cette prime ?" disabled={tab.busy} onRemove={() => void tab.run(() => deleteBonus(b.id))} />
              ),
          },
        ]}
      />
    </>
  );
}

export function EmployeeAdvancesTab({ employeeId }: { employeeId: string }) {
  const tab = useTab(useCallback(() => fetchAdvances(employeeId), [employeeId]), [] as Advance[]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [form, setForm] = useState({ amount: '', advance_date: '', reason: '', account_id: '' });
  useEffect(() => {
    fetchTreasuryAccounts().then(setAccounts, () => setAccounts([]));
  }, []);
  return (
    <>
      {tab.alert}
      <FormRowCard
        title="Accorder une avance"
        button={{
          label: '+',
          ariaLabel: "Accorder l'avance",
          col: 1,
          disabled: tab.busy || form.amount === '',
          onClick: () =>
            void tab
              .run(() =>
                createAdvance(employeeId, {
                  amount: form.amount,
                  advance_date: form.advance_date || null,
                  reason: orNull(form.reason),
                  account_id: form.account_id || null,
                }),
              )
              .then((ok) => ok && setForm({ ...form, amount: '', advance_date: '', reason: '' })),
        }}
      >
        <RowField col={3}>
          <Field label="Montant (GNF) *" htmlFor="ea-amount">
            <AmountInput id="ea-amount" value={form.amount} onChange={(v) => setForm({ ...form, amount: v })} />
          </Field>
        </RowField>
        <RowField col={2}>
          <Field label="Date" htmlFor="ea-date">
            <input id="ea-date" type="date" className="form-control" value={form.advance_date} onChange={(e) => setForm({ ...form, advance_date: e.target.value })} />
          </Field>
        </RowField>
        <RowField col={3}>
          <Field label="Compte (décaissement)" htmlFor="ea-account">
            <select id="ea-account" className="form-select" value={form.account_id} onChange={(e) => setForm({ ...form, account_id: e.target.value })}>
              <option value="">— aucun —</option>
              {accounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </Field>
        </RowField>
        <RowField col={3}>
          <Field label="Motif" htmlFor="ea-reason">
            <input id="ea-reason" className="form-control" value={form.reason} onChange={(e) => setForm({ ...form, reason: e.target.value })} />
          </Field>
        </RowField>
      </FormRowCard>
      <DataTable
        title={`Avances (${tab.value.length})`}
        rows={tab.value}
        rowKey={(a) => a.id}
        pageSize={8}
        storageKey="payroll-employee-advances"
        emptyText="Aucune avance."
        columns={[
          { key: 'date', header: 'Date', sortable: true, value: (a) => a.advance_date },
          { key: 'reason', header: 'Motif', render: (a) => a.reason || '—' },
          { key: 'amount', header: 'Montant', render: (a) => <OutAmount value={a.amount} /> },
          { key: 'status', header: 'Statut', render: (a) => advanceStatusText(a.status) },
          {
            key: 'actions',
            header: 'Actions',
            render: (a) =>
              a.status === 'outstanding' ? (
                <RemoveButton label="Annuler" confirm="Annuler cette avance ?" disabled={tab.busy} onRemove={() => void tab.run(() => cancelAdvance(a.id))} />
              ) : null,
          },
        ]}
      />
    </>
  );
}

const NEW_ATTENDANCE = { work_date: '', days: '1', rate: '', note: '' };

export function EmployeeAttendanceTab({ employeeId }: { employeeId: string }) {
  const tab = useTab(useCallback(() => fetchAttendance(employeeId), [employeeId]), [] as Attendance[]);
  const [form, setForm] = useState(NEW_ATTENDANCE);
  return (
    <>
      {tab.alert}
      <FormRowCard
        title="Pointer des jours"
        button={{
          label: '+',
          ariaLabel: 'Pointer',
          col: 1,
          disabled: tab.busy,
          onClick: () =>
            void tab
              .run(() =>
                createAttendance(employeeId, {
                  work_date: form.work_date || null,
                  days: form.days || '1',
                  rate: form.rate || null,
                  note: orNull(form.note),
                }),
              )
              .then((ok) => ok && setForm(NEW_ATTENDANCE)),
        }}
      >
        <RowField col={3}>
          <Field label="Date" htmlFor="et-date">
            <input id="et-date" type="date" className="form-control" value={form.work_date} onChange={(e) => setForm({ ...form, work_date: e.target.value })} />
          </Field>
        </RowField>
        <RowField col={2}>
          <Field label="Jours" htmlFor="et-days">
            <input id="et-days" type="number" step="0.5" min="0" className="form-control" value={form.days} onChange={(e) => setForm({ ...form, days: e.target.value })} />
          </Field>
        </RowField>
        <RowField col={3}>
          <Field label="Tarif (optionnel, GNF)" htmlFor="et-rate">
            <AmountInput id="et-rate" value={form.rate} onChange={(v) => setForm({ ...form, rate: v })} />
          </Field>
        </RowField>
        <RowField col={3}>
          <Field label="Note" htmlFor="et-note">
            <input id="et-note" className="form-control" value={form.note} onChange={(e) => setForm({ ...form, note: e.target.value })} />
          </Field>
        </RowField>
      </FormRowCard>
      <DataTable
        title={`Pointage (${tab.value.length})`}
        rows={tab.value}
        rowKey={(a) => a.id}
        pageSize={8}
        storageKey="payroll-employee-attendance"
        emptyText="Aucun pointage."
        columns={[
          { key: 'date', header: 'Date', sortable: true, value: (a) => a.work_date },
          { key: 'days', header: 'Jours', render: (a) => formatQuantity(quantityOf(a.days)) },
          { key: 'rate', header: 'Tarif', render: (a) => formatGnf(a.rate) },
          { key: 'note', header: 'Note', render: (a) => a.note || '—' },
          { key: 'status', header: 'Statut', render: (a) => <PaidBadge paid={Boolean(a.payroll_item_id)} paidText="payé" unpaidText="à payer" /> },
          {
            key: 'actions',
            header: 'Actions',
            render: (a) =>
              a.payroll_item_id ? null : (
                <RemoveButton label="Supprimer" confirm="Supprimer ce pointage ?" disabled={tab.busy} onRemove={() => void tab.run(() => deleteAttendance(a.id))} />
              ),
          },
        ]}
      />
    </>
  );
}

export function EmployeeRubricsTab({ employeeId }: { employeeId: string }) {
  const tab = useTab(useCallback(() => fetchEmployeeRubrics(employeeId), [employeeId]), [] as EmployeeRubric[]);
  const [catalogue, setCatalogue] = useState<PayRubric[]>([]);
  const [form, setForm] = useState({ rubric_id: '', amount: '' });
  useEffect(() => {
    fetchRubrics().then(
      (all) => setCatalogue(all.filter((r) => r.is_active)),
      () => setCatalogue([]),
    );
  }, []);
  const offered = rubricsToOffer(catalogue, tab.value, true).sort((a, b) => a.label.localeCompare(b.label, 'fr'));
  return (
    <>
      {tab.alert}
      <FormRowCard
        title="Ajouter une rubrique"
        button={{
          label: '+',
          ariaLabel: 'Ajouter la rubrique',
          col: 2,
          disabled: tab.busy || form.rubric_id === '',
          onClick: () =>
            void tab
              .run(() => assignRubric(employeeId, { rubric_id: form.rubric_id, amount: form.amount === '' ? null : form.amount }))
              .then((ok) => ok && setForm({ rubric_id: '', amount: '' })),
        }}
      >
        <RowField col={6}>
          <Field label="Rubrique *" htmlFor="er-rubric">
            <select id="er-rubric" className="form-select" value={form.rubric_id} onChange={(e) => setForm({ ...form, rubric_id: e.target.value })}>
              <option value="">— choisir —</option>
              {offered.map((r) => (
                <option key={r.id} value={r.id}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
        </RowField>
        <RowField col={4}>
          <Field label="Montant (vide = défaut)" htmlFor="er-amount">
            <AmountInput id="er-amount" value={form.amount} onChange={(v) => setForm({ ...form, amount: v })} />
          </Field>
        </RowField>
      </FormRowCard>
      <DataTable
        title={`Rubriques (${tab.value.length})`}
        rows={tab.value}
        rowKey={(r) => r.id}
        pageSize={8}
        storageKey="payroll-employee-rubrics"
        emptyText="Aucune rubrique rattachée."
        columns={[
          { key: 'label', header: 'Rubrique', render: (r) => r.rubric_label },
          { key: 'kind', header: 'Type', render: (r) => rubricKindLabel(r.rubric_kind) },
          { key: 'amount', header: 'Montant', render: (r) => (r.amount === null ? 'par défaut' : rubricAmountText(r.amount, r.is_percent)) },
          {
            key: 'actions',
            header: 'Actions',
            render: (r) => <RemoveButton label="Retirer" disabled={tab.busy} onRemove={() => void tab.run(() => removeEmployeeRubric(r.id))} />,
          },
        ]}
      />
    </>
  );
}
