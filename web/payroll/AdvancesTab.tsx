// Tab "Avances": salary advances, taken back by the next pay run.
import { useState } from 'react';
import { AmountInput, Card, DataTable, Field, OutAmount } from '../core/components';
import { cancelAdvance, createAdvance } from './api';
import { employeeName, type TabProps } from './page';
import { advanceStatusBadge } from './records';

export function AdvancesTab({ data, busy, act }: TabProps) {
  const [form, setForm] = useState({ employee_id: '', amount: '', reason: '', account_id: '' });
  const active = data.employees.filter((e) => e.is_active);

  async function submit() {
    const body = { amount: form.amount, reason: form.reason.trim() === '' ? null : form.reason.trim(), account_id: form.account_id === '' ? null : form.account_id };
    if (await act(() => createAdvance(form.employee_id, body), 'Avance enregistrée.')) setForm({ ...form, amount: '', reason: '' });
  }

  return (
    <div className="row">
      <div className="col-lg-4">
        <Card title="Accorder une avance">
          <Field label="Employé" htmlFor="adv-employee">
            <select id="adv-employee" className="form-select" value={form.employee_id} onChange={(e) => setForm({ ...form, employee_id: e.target.value })}>
              <option value="">— choisir —</option>
              {active.map((e) => (
                <option key={e.id} value={e.id}>
                  {e.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Montant" htmlFor="adv-amount">
            <AmountInput id="adv-amount" value={form.amount} onChange={(v) => setForm({ ...form, amount: v })} />
          </Field>
          <Field label="Décaissée du compte" htmlFor="adv-account">
            <select id="adv-account" className="form-select" value={form.account_id} onChange={(e) => setForm({ ...form, account_id: e.target.value })}>
              <option value="">— hors trésorerie —</option>
              {data.accounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Motif" htmlFor="adv-reason">
            <input id="adv-reason" className="form-control" value={form.reason} onChange={(e) => setForm({ ...form, reason: e.target.value })} />
          </Field>
          <p className="text-muted small">Récupérée automatiquement sur le prochain cycle de paie.</p>
          <button type="button" className="btn btn-primary w-100" disabled={busy || form.employee_id === ''} onClick={() => void submit()}>
            Accorder
          </button>
        </Card>
      </div>
      <div className="col-lg-8">
        <DataTable
          title={`Avances (${data.advances.length})`}
          rows={data.advances}
          rowKey={(a) => a.id}
          emptyText="Aucune avance."
          columns={[
            { key: 'date', header: 'Date', render: (a) => a.advance_date },
            { key: 'employee', header: 'Employé', render: (a) => employeeName(data.employees, a.employee_id) },
            { key: 'amount', header: 'Montant', render: (a) => <OutAmount value={a.amount} /> },
            { key: 'reason', header: 'Motif', render: (a) => a.reason || '—' },
            {
              key: 'status',
              header: 'Statut',
              render: (a) => {
                const b = advanceStatusBadge(a.status);
                return <span className={b.className}>{b.label}</span>;
              },
            },
            {
              key: 'actions',
              header: 'Actions',
              render: (a) =>
                a.status === 'outstanding' ? (
                  <button type="button" className="btn btn-sm btn-outline-danger" disabled={busy} onClick={() => void act(() => cancelAdvance(a.id), 'Avance annulée.')}>
                    Annuler
                  </button>
                ) : null,
            },
          ]}
        />
      </div>
    </div>
  );
}
