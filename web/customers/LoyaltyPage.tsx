// The loyal customers: those who hold points, with what their points are worth at the company's value.
import { useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatMoneyGnf, parseMoney, type Money } from '../core/money';
import { fetchCustomers, fetchLoyaltySettings } from './api';
import { DEFAULT_POINT_VALUE, loyalCustomers, loyaltySearchText, loyaltyTiles, pointsValue } from './loyalty';
import type { Customer } from './records';

function columns(pointValue: Money): DataTableColumn<Customer>[] {
  return [
    { key: 'code', header: 'Code', render: (c) => c.code ?? '—' },
    { key: 'name', header: 'Client', sortable: true, value: (c) => c.full_name, render: (c) => c.full_name },
    { key: 'phone', header: 'Téléphone', render: (c) => c.phone },
    {
      key: 'points',
      header: 'Points',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (c) => c.loyalty_points,
      render: (c) => <span className="fw-semibold">{c.loyalty_points}</span>,
    },
    {
      key: 'value',
      header: 'Valeur',
      headerClassName: 'text-end',
      className: 'text-end text-muted',
      render: (c) => formatMoneyGnf(pointsValue(c.loyalty_points, pointValue)),
    },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (c) => (
        <RowActions>
          <RowActionItem icon="ri-eye-line" label="Voir la fiche" to={'/customers/' + encodeURIComponent(c.id)} />
        </RowActions>
      ),
    },
  ];
}

function Tile({ label, children }: { label: string; children: string | number }) {
  return (
    <div className="col-md-4">
      <div className="card">
        <div className="card-body">
          <div className="text-uppercase small text-muted">{label}</div>
          <div className="fs-4 fw-semibold">{children}</div>
        </div>
      </div>
    </div>
  );
}

export function LoyaltyPage() {
  const [rows, setRows] = useState<Customer[]>([]);
  const [pointValue, setPointValue] = useState<Money>(DEFAULT_POINT_VALUE);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    Promise.all([fetchCustomers(), fetchLoyaltySettings()]).then(
      ([customers, settings]) => {
        if (!live) return;
        setRows(customers);
        setPointValue(parseMoney(settings.point_value_gnf) ?? DEFAULT_POINT_VALUE);
        setLoaded(true);
      },
      (e: unknown) => {
        if (!live) return;
        setError(errorMessage(e));
        setLoaded(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const loyal = useMemo(() => loyalCustomers(rows), [rows]);
  const tiles = loyaltyTiles(loyal, pointValue);
  const table = useMemo(() => columns(pointValue), [pointValue]);

  return (
    <>
      <PageTitle title="Programme de fidélité" pageTitle="Clients" parentTo="/customers" />
      <Notices error={error} success="" onCloseError={() => setError('')} onCloseSuccess={() => undefined} />
      <div className="row g-3 mb-3">
        <Tile label="Clients fidélisés">{tiles.customers}</Tile>
        <Tile label="Points en circulation">{tiles.points}</Tile>
        <Tile label="Valeur en circulation">{formatMoneyGnf(tiles.value)}</Tile>
      </div>
      <DataTable
        title={`Clients fidélisés (${loyal.length})`}
        columns={table}
        rows={loyal}
        rowKey={(c) => c.id}
        searchAccessor={loyaltySearchText}
        searchPlaceholder="Rechercher un client..."
        emptyText="Aucun client n'a encore de points de fidélité."
        loading={!loaded}
      />
    </>
  );
}
