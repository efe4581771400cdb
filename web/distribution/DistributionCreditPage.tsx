// The wholesale customers who owe: ceiling, balance, next due date and lateness, and the way to
// their page, where repayments are taken.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, DataTable, PageTitle, RowActionItem, RowActions } from '../core/components';
import { formatGnf } from '../core/format';
import { fetchOutstanding } from './api';
import type { CustomerOutstanding } from './records';
import { money } from './rules';

export function DistributionCreditPage() {
  const [rows, setRows] = useState<CustomerOutstanding[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    fetchOutstanding()
      .then(
        (list) => live && setRows(list),
        (e: unknown) => live && setError(errorMessage(e)),
      )
      .finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, []);

  return (
    <>
      <PageTitle title="Encours & creances" pageTitle="Ventes" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <DataTable
        title={'Encours grossistes (' + rows.length + ')'}
        rows={rows}
        rowKey={(r) => r.customer_id}
        loading={!loaded}
        searchAccessor={(r) => r.name}
        searchPlaceholder="Rechercher un grossiste..."
        emptyText="Aucun encours en cours."
        columns={[
          { key: 'name', header: 'Grossiste', sortable: true, value: (r) => r.name, render: (r) => r.name },
          { key: 'limit', header: 'Plafond', className: 'text-end', headerClassName: 'text-end', render: (r) => formatGnf(r.credit_limit) },
          {
            key: 'balance',
            header: 'Encours',
            className: 'text-end fw-bold text-danger',
            headerClassName: 'text-end',
            sortable: true,
            value: (r) => Number(money(r.credit_balance)),
            render: (r) => formatGnf(r.credit_balance),
          },
          { key: 'due', header: 'Prochaine échéance', render: (r) => r.next_due_date ?? '—' },
          {
            key: 'status',
            header: 'Statut',
            render: (r) =>
              r.overdue ? <span className="badge bg-danger-subtle text-danger">En retard</span> : <span className="badge bg-success-subtle text-success">À jour</span>,
          },
          {
            key: 'actions',
            header: 'Actions',
            render: (r) => (
              <RowActions>
                <RowActionItem icon="ri-money-dollar-circle-line" tone="primary" label="Régler" to={'/customers/' + encodeURIComponent(r.customer_id)} />
              </RowActions>
            ),
          },
        ]}
      />
    </>
  );
}
