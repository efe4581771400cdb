// Tab "Cycles de paie": generate the run of a month, open it to pay its employees, open payslips.
import { useState } from 'react';
import { errorMessage } from '../core/api';
import { Card, DataTable, Field } from '../core/components';
import { openDocumentBlob } from '../core/documents';
import { formatGnf } from '../core/format';
import { cancelRun, createRun, fetchPayslipPdf, fetchRun, payRunItem, payRunRest } from './api';
import type { TabProps } from './page';
import { runStatusBadge, type PayrollItem, type PayrollRun } from './records';
import { currentPeriod } from './rules';
import { RunDialog } from './RunDialog';

export const NO_ACCOUNT = 'Choisir un compte de trésorerie.';
export const PAYSLIP_FAILED = 'Bulletin indisponible.';

export function RunsTab({ data, busy, act, fail }: TabProps) {
  const [form, setForm] = useState({ period: currentPeriod(), store_id: '' });
  const [open, setOpen] = useState<PayrollRun | null>(null);
  const [accountId, setAccountId] = useState('');

  async function show(runId: string) {
    try {
      setOpen(await fetchRun(runId));
      setAccountId('');
    } catch (e) {
      fail(errorMessage(e));
    }
  }

  function pay(call: (run: PayrollRun, account: string) => Promise<PayrollRun>, success: string) {
    if (!open || accountId === '') {
      fail(NO_ACCOUNT);
      return;
    }
    const run = open;
    void act(async () => setOpen(await call(run, accountId)), success);
  }

  async function payslip(item: PayrollItem) {
    if (!open) return;
    try {
      openDocumentBlob(await fetchPayslipPdf(open.id, item.id));
    } catch {
      fail(PAYSLIP_FAILED);
    }
  }

  return (
    <>
      <Card title="Nouveau cycle de paie">
        <form
          className="row g-2 align-items-end"
          onSubmit={(e) => {
            e.preventDefault();
            const period = form.period;
            void act(() => createRun({ period, store_id: form.store_id === '' ? null : form.store_id }), 'Cycle ' + period + ' créé.');
          }}
        >
          <div className="col-md-3">
            <Field label="Période" htmlFor="run-period">
              <input id="run-period" type="month" className="form-control" value={form.period} onChange={(e) => setForm({ ...form, period: e.target.value })} />
            </Field>
          </div>
          <div className="col-md-3">
            <Field label="Dépôt (optionnel)" htmlFor="run-store">
              <select id="run-store" className="form-select" value={form.store_id} onChange={(e) => setForm({ ...form, store_id: e.target.value })}>
                <option value="">Tous</option>
                {data.stores.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          <div className="col-md-2 mb-3">
            <button type="submit" className="btn btn-primary w-100" disabled={busy}>
              Générer
            </button>
          </div>
          <div className="col-md-4 mb-3 text-muted small">Salaire de base + rubriques + primes + pointage − retenues − avances.</div>
        </form>
      </Card>
      <DataTable
        title={`Cycles (${data.runs.length})`}
        rows={data.runs}
        rowKey={(r) => r.id}
        emptyText="Aucun cycle."
        columns={[
          { key: 'period', header: 'Période', render: (r) => r.period },
          { key: 'count', header: 'Employés', render: (r) => r.items.length },
          { key: 'net', header: 'Total net', className: 'text-end', headerClassName: 'text-end', render: (r) => formatGnf(r.total_net) },
          { key: 'paid', header: 'Payé', className: 'text-end', headerClassName: 'text-end', render: (r) => formatGnf(r.total_paid) },
          {
            key: 'status',
            header: 'Statut',
            render: (r) => {
              const b = runStatusBadge(r.status);
              return <span className={b.className}>{b.label}</span>;
            },
          },
          {
            key: 'actions',
            header: 'Actions',
            render: (r) => (
              <div className="d-flex gap-1">
                <button type="button" className="btn btn-sm btn-light" onClick={() => void show(r.id)}>
                  <i className="ri-eye-line me-1" />
                  Voir le détail
                </button>
                {r.status === 'draft' && (
                  <button
                    type="button"
                    className="btn btn-sm btn-outline-danger"
                    disabled={busy}
                    onClick={() => {
                      if (window.confirm('Annuler le cycle ' + r.period + ' ?')) void act(() => cancelRun(r.id), 'Cycle annulé.');
                    }}
                  >
                    Annuler le cycle
                  </button>
                )}
              </div>
            ),
          },
        ]}
      />
      <RunDialog
        run={open}
        accountId={accountId}
        accounts={data.accounts}
        busy={busy}
        onAccount={setAccountId}
        onPay={(item) => pay((run, account) => payRunItem(run.id, item.id, account), 'Ligne réglée.')}
        onPayRest={() => pay((run, account) => payRunRest(run.id, account), 'Cycle réglé.')}
        onPayslip={(item) => void payslip(item)}
        onClose={() => setOpen(null)}
      />
    </>
  );
}
