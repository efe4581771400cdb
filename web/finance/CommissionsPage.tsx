// The commissions owed to introducers, grouped per beneficiary; all of one beneficiary's entries are
// paid at once from a treasury account.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { Card, DataTable, Field, Modal, PageTitle, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { moneyText } from '../core/money';
import { activeAccounts } from './accounts';
import { fetchAccounts, fetchCommissions, fetchCustomers, payCommissions } from './api';
import { beneficiaryGroups, payoutNote, type BeneficiaryGroup } from './commissions';
import { BENEFICIARY_TYPE_LABELS } from './labels';
import type { CommissionEntry, NamedCustomer, TreasuryAccount } from './records';
import { usePage } from './usePage';

export function CommissionsPage() {
  const page = usePage();
  const { fail } = page;
  const [customers, setCustomers] = useState<NamedCustomer[]>([]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);
  const [entries, setEntries] = useState<CommissionEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [paying, setPaying] = useState<BeneficiaryGroup | null>(null);
  const [accountId, setAccountId] = useState('');

  const reloadEntries = useCallback(async () => {
    try {
      setEntries(await fetchCommissions({ status: 'payable' }));
      setLoaded(true);
    } catch (e) {
      fail(errorMessage(e));
    }
  }, [fail]);

  useEffect(() => {
    Promise.all([fetchCustomers(), fetchAccounts()]).then(
      ([c, a]) => {
        setCustomers(c);
        setAccounts(a);
      },
      (e: unknown) => fail(errorMessage(e)),
    );
    void reloadEntries();
  }, [reloadEntries, fail]);

  const groups = useMemo(() => beneficiaryGroups(entries), [entries]);
  const names = useMemo(() => new Map(customers.map((c) => [c.id, c.full_name])), [customers]);

  function pay() {
    if (!paying || accountId === '') return;
    const group = paying;
    const body = { beneficiary_type: group.type, beneficiary_id: group.id, entry_ids: group.entryIds, account_id: accountId, method: 'cash' as const };
    void page
      .write(
        () => payCommissions(body),
        (reply) => reply.paid + ' commission(s) payée(s) — ' + formatGnf(reply.total) + '.',
        reloadEntries,
      )
      .then((done) => {
        if (!done) return;
        setPaying(null);
        setAccountId('');
      });
  }

  return (
    <>
      <PageTitle title="Commissions apporteurs" pageTitle="Finances" />
      {page.notices}
      <Card title="Commissions à payer par bénéficiaire">
        <div className="table-responsive">
          <table className="table align-middle mb-0">
            <thead className="table-light">
              <tr>
                <th scope="col">Bénéficiaire</th>
                <th scope="col" className="text-end">
                  Nombre
                </th>
                <th scope="col" className="text-end">
                  Total dû
                </th>
                <th scope="col">
                  <span className="visually-hidden">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {groups.length === 0 ? (
                <tr>
                  <td colSpan={4} className="text-center text-muted">
                    Aucune commission en attente.
                  </td>
                </tr>
              ) : (
                groups.map((g) => (
                  <tr key={g.key}>
                    <td>
                      {g.name} <span className="badge bg-light text-body ms-1">{BENEFICIARY_TYPE_LABELS[g.type]}</span>
                    </td>
                    <td className="text-end">{g.entryIds.length}</td>
                    <td className="text-end fw-semibold">{formatGnf(moneyText(g.total))}</td>
                    <td className="text-end">
                      <RowActions>
                        <RowActionItem
                          icon="ri-hand-coin-line"
                          tone="primary"
                          label="Payer"
                          onClick={() => {
                            setAccountId('');
                            setPaying(g);
                          }}
                        />
                      </RowActions>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </Card>
      <DataTable
        title={'Détail (' + entries.length + ')'}
        rows={entries}
        rowKey={(e) => e.id}
        loading={!loaded}
        emptyText="Aucune commission à payer."
        columns={[
          { key: 'beneficiary', header: 'Bénéficiaire', render: (e) => e.beneficiary_name },
          { key: 'customer', header: 'Client', render: (e) => (e.customer_id ? names.get(e.customer_id) : undefined) ?? '—' },
          { key: 'reference', header: 'Pièce', render: (e) => e.reference ?? '—' },
          { key: 'base', header: 'Base', headerClassName: 'text-end', className: 'text-end', render: (e) => formatGnf(e.base_amount) },
          { key: 'amount', header: 'Commission', headerClassName: 'text-end', className: 'text-end fw-semibold', render: (e) => formatGnf(e.amount) },
        ]}
      />

      <Modal
        open={paying !== null}
        onClose={() => setPaying(null)}
        title={'Payer les commissions — ' + (paying?.name ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-light" onClick={() => setPaying(null)}>
              Annuler
            </button>
            <button type="button" className="btn btn-primary" disabled={page.busy || accountId === ''} onClick={pay}>
              Régler {paying ? formatGnf(moneyText(paying.total)) : ''}
            </button>
          </>
        }
      >
        {paying && (
          <div className="modal-body">
            <p className="text-muted">{payoutNote(paying.type)}</p>
            <Field label="Compte de trésorerie" htmlFor="cm-account">
              <select id="cm-account" className="form-select" value={accountId} onChange={(e) => setAccountId(e.target.value)}>
                <option value="">—</option>
                {activeAccounts(accounts).map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name}
                  </option>
                ))}
              </select>
            </Field>
          </div>
        )}
      </Modal>
    </>
  );
}
