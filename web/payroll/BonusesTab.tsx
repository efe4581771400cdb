// Tab "Primes & pointage": bonuses typed by hand and the worked days of day workers.
import { useState } from 'react';
import { AmountInput, Card, DataTable, Field } from '../core/components';
import { badgeClass, formatGnf } from '../core/format';
import { formatQuantity, quantityOf } from '../core/quantity';
import { createAttendance, createBonus, deleteAttendance, deleteBonus } from './api';
import { employeeName, type TabProps } from './page';
import { dayWorkersForAttendance, frDate, todayIso } from './rules';

export function BonusesTab({ data, busy, act }: TabProps) {
  const [bonus, setBonus] = useState({ employee_id: '', amount: '', reason: '', bonus_date: '' });
  const [att, setAtt] = useState({ employee_id: '', days: '1', rate: '', work_date: todayIso() });
  const active = data.employees.filter((e) => e.is_active);
  const name = (id: string) => employeeName(data.employees, id);

  async function saveBonus() {
    const body = { amount: bonus.amount, reason: bonus.reason.trim() === '' ? null : bonus.reason.trim(), bonus_date: bonus.bonus_date === '' ? null : bonus.bonus_date };
    if (await act(() => createBonus(bonus.employee_id, body), 'Prime enregistrée.')) setBonus({ ...bonus, amount: '', reason: '' });
  }

  async function saveAttendance() {
    const body = { work_date: att.work_date, days: att.days, rate: att.rate === '' ? null : att.rate, note: null };
    await act(() => createAttendance(att.employee_id, body), 'Pointage enregistré.');
  }

  const paid = (text: string) => <span className={'badge ' + badgeClass('info')}>{text}</span>;

  return (
    <div className="row">
      <div className="col-lg-4">
        <Card title="Prime journalière">
          <Field label="Employé" htmlFor="bonus-employee">
            <select id="bonus-employee" className="form-select" value={bonus.employee_id} onChange={(e) => setBonus({ ...bonus, employee_id: e.target.value })}>
              <option value="">— choisir —</option>
              {active.map((e) => (
                <option key={e.id} value={e.id}>
                  {e.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Montant" htmlFor="bonus-amount">
            <AmountInput id="bonus-amount" value={bonus.amount} onChange={(v) => setBonus({ ...bonus, amount: v })} />
          </Field>
          <Field label="Date" htmlFor="bonus-date">
            <input id="bonus-date" type="date" className="form-control" value={bonus.bonus_date} onChange={(e) => setBonus({ ...bonus, bonus_date: e.target.value })} />
          </Field>
          <Field label="Motif" htmlFor="bonus-reason">
            <input id="bonus-reason" className="form-control" value={bonus.reason} onChange={(e) => setBonus({ ...bonus, reason: e.target.value })} />
          </Field>
          <button type="button" className="btn btn-primary w-100" disabled={busy || bonus.employee_id === ''} onClick={() => void saveBonus()}>
            Enregistrer
          </button>
        </Card>
        <Card title="Pointage (journaliers)">
          <Field label="Employé (journalier)" htmlFor="att-employee">
            <select id="att-employee" className="form-select" value={att.employee_id} onChange={(e) => setAtt({ ...att, employee_id: e.target.value })}>
              <option value="">— choisir —</option>
              {dayWorkersForAttendance(data.employees).map((e) => (
                <option key={e.id} value={e.id}>
                  {e.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Date" htmlFor="att-date">
            <input id="att-date" type="date" className="form-control" value={att.work_date} onChange={(e) => setAtt({ ...att, work_date: e.target.value })} />
          </Field>
          <Field label="Jours" htmlFor="att-days">
            <input id="att-days" type="number" step="0.5" className="form-control" value={att.days} onChange={(e) => setAtt({ ...att, days: e.target.value })} />
          </Field>
          <Field label="Taux (option)" htmlFor="att-rate">
            <AmountInput id="att-rate" value={att.rate} onChange={(v) => setAtt({ ...att, rate: v })} />
          </Field>
          <button type="button" className="btn btn-primary w-100" disabled={busy || att.employee_id === ''} onClick={() => void saveAttendance()}>
            Pointer
          </button>
        </Card>
      </div>
      <div className="col-lg-8">
        <DataTable
          title={`Primes (${data.bonuses.length})`}
          rows={data.bonuses}
          rowKey={(b) => b.id}
          pageSize={8}
          storageKey="payroll-bonuses"
          emptyText="Aucune prime."
          columns={[
            { key: 'date', header: 'Date', render: (b) => frDate(b.bonus_date) },
            { key: 'employee', header: 'Employé', render: (b) => name(b.employee_id) },
            { key: 'amount', header: 'Montant', render: (b) => formatGnf(b.amount) },
            { key: 'reason', header: 'Motif', render: (b) => b.reason || '—' },
            {
              key: 'actions',
              header: 'Actions',
              render: (b) =>
                b.payroll_item_id ? (
                  paid('payée')
                ) : (
                  <button type="button" className="btn btn-sm btn-outline-danger" disabled={busy} onClick={() => void act(() => deleteBonus(b.id), 'Prime supprimée.')}>
                    Supprimer
                  </button>
                ),
            },
          ]}
        />
        <DataTable
          title={`Pointage (${data.attendance.length})`}
          rows={data.attendance}
          rowKey={(a) => a.id}
          pageSize={8}
          storageKey="payroll-attendance"
          emptyText="Aucun pointage."
          columns={[
            { key: 'date', header: 'Date', render: (a) => a.work_date },
            { key: 'employee', header: 'Employé', render: (a) => name(a.employee_id) },
            { key: 'days', header: 'Jours', render: (a) => formatQuantity(quantityOf(a.days)) },
            { key: 'rate', header: 'Taux', className: 'text-end', headerClassName: 'text-end', render: (a) => formatGnf(a.rate) },
            {
              key: 'actions',
              header: 'Actions',
              render: (a) =>
                a.payroll_item_id ? (
                  paid('payé')
                ) : (
                  <button type="button" className="btn btn-sm btn-outline-danger" disabled={busy} onClick={() => void act(() => deleteAttendance(a.id), 'Pointage supprimé.')}>
                    Supprimer
                  </button>
                ),
            },
          ]}
        />
      </div>
    </div>
  );
}
