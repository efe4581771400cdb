// The back office's home: the day's figures, the 30 days' revenue, today's payments, the best
// products, the day by city and the low stock. It only reads, once per visit.
import type { ApexOptions } from 'apexcharts';
import { useEffect, useState, type ReactNode } from 'react';
import { errorMessage } from '../core/api';
import { Card, PageTitle } from '../core/components';
import { formatGnf, formatQty } from '../core/format';
import { Chart } from './Chart';
import { takeDashboardSummary, takeDashboardTrends } from './early';
import type { DashboardSummary, SalesTrends } from './records';
import { chartNumber, thousandsLabel } from './reports';

const TABLE = 'table table-hover align-middle mb-0';
const RED_BADGE = 'badge bg-danger-subtle text-danger';
const DONUT_COLORS = ['--vz-primary', '--vz-success', '--vz-warning', '--vz-info', '--vz-danger'];

const money = (value: number) => formatGnf(value);

function Table({ head, rows }: { head: readonly string[]; rows: { key: string; cells: ReactNode[] }[] }) {
  return (
    <div className="table-responsive">
      <table className={TABLE}>
        <thead className="table-light">
          <tr>
            {head.map((h) => (
              <th scope="col" key={h}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.key}>
              {r.cells.map((cell, i) => (
                <td key={i}>{cell}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function StatTile({ label, value, icon }: { label: string; value: string; icon: string }) {
  return (
    <div className="col">
      <div className="py-4 px-3">
        <h5 className="text-muted text-uppercase fs-13">{label}</h5>
        <div className="d-flex align-items-center">
          <div className="flex-shrink-0">
            <i className={icon + ' display-6 text-muted'} aria-hidden="true" />
          </div>
          <div className="flex-grow-1 ms-3">
            <h2 className="mb-0">{value}</h2>
          </div>
        </div>
      </div>
    </div>
  );
}

export function DashboardPage() {
  const [summary, setSummary] = useState<DashboardSummary | null>(null);
  const [trends, setTrends] = useState<SalesTrends | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    takeDashboardSummary().then(
      (s) => live && setSummary(s),
      (e: unknown) => live && setError(errorMessage(e)),
    );
    // The window's failure is the curve's affair: the page shows as without trends.
    takeDashboardTrends().then(
      (t) => live && setTrends(t),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (error) {
    return (
      <div className="alert alert-danger" role="alert">
        {error}
      </div>
    );
  }
  if (!summary) {
    return (
      <div className="text-center py-5">
        <div className="spinner-border text-primary" role="status">
          <span className="visually-hidden">Chargement...</span>
        </div>
      </div>
    );
  }

  const series = trends?.series ?? [];
  const curve: ApexOptions = {
    chart: { id: 'rev' },
    dataLabels: { enabled: false },
    stroke: { curve: 'smooth', width: 2 },
    fill: { type: 'gradient', gradient: { shadeIntensity: 1, opacityFrom: 0.3, opacityTo: 0.05 } },
    xaxis: { categories: series.map((d) => d.date), type: 'datetime' },
    yaxis: { labels: { formatter: thousandsLabel } },
    tooltip: { y: { formatter: money } },
  };
  const donut: ApexOptions = {
    labels: summary.payments_by_method.map((p) => p.method),
    legend: { position: 'bottom' },
    tooltip: { y: { formatter: money } },
  };
  const bars: ApexOptions = {
    plotOptions: { bar: { horizontal: true, borderRadius: 4 } },
    dataLabels: { enabled: false },
    xaxis: { categories: summary.top_products.map((p) => p.label), labels: { formatter: thousandsLabel } },
    tooltip: { y: { formatter: money } },
  };

  return (
    <>
      <PageTitle title="Tableau de bord" />
      <div className="card crm-widget">
        <div className="card-body p-0">
          <div className="row row-cols-1 row-cols-md-3 row-cols-xxl-6 g-0">
            <StatTile label="CA du jour" value={formatGnf(summary.revenue)} icon="ri-money-dollar-circle-line" />
            <StatTile label="Ventes du jour" value={String(summary.sales_count)} icon="ri-shopping-bag-line" />
            <StatTile label="Panier moyen" value={formatGnf(summary.average_basket)} icon="ri-pulse-line" />
            <StatTile
              label="CA 30 jours"
              value={trends ? formatGnf(trends.total_revenue) : '-'}
              icon="ri-line-chart-line"
            />
            <StatTile label="Creances" value={formatGnf(summary.credit_outstanding)} icon="ri-wallet-3-line" />
            <StatTile
              label="Marge du jour (est.)"
              value={formatGnf(summary.estimated_margin) + ' (' + String(summary.estimated_margin_rate) + '%)'}
              icon="ri-percent-line"
            />
          </div>
        </div>
      </div>

      <div className="row">
        <div className="col-xl-8">
          <Card title="Chiffre d'affaires - 30 jours" className="card-height-100">
            {series.length === 0 ? (
              <p className="text-muted mb-0">Aucune donnee de tendance.</p>
            ) : (
              <Chart
                type="area"
                height={350}
                colors={['--vz-primary']}
                series={[{ name: "Chiffre d'affaires", data: series.map((d) => chartNumber(d.revenue)) }]}
                options={curve}
              />
            )}
          </Card>
        </div>
        <div className="col-xl-4">
          <Card title="Paiements par methode" className="card-height-100">
            {summary.payments_by_method.length === 0 ? (
              <p className="text-muted mb-0">Aucun paiement aujourd'hui.</p>
            ) : (
              <Chart
                type="donut"
                height={350}
                colors={DONUT_COLORS}
                series={summary.payments_by_method.map((p) => chartNumber(p.amount))}
                options={donut}
              />
            )}
          </Card>
        </div>
      </div>

      <Card title="Top produits (CA)">
        {summary.top_products.length === 0 ? (
          <p className="text-muted mb-0">Aucune vente.</p>
        ) : (
          <Chart
            type="bar"
            height={300}
            colors={['--vz-success']}
            series={[{ name: 'CA', data: summary.top_products.map((p) => chartNumber(p.revenue)) }]}
            options={bars}
          />
        )}
      </Card>

      {summary.by_city.length > 1 && (
        <Card title="Ventes du jour par ville">
          <Table
            head={['Ville', 'Boutiques', 'Ventes', "Chiffre d'affaires"]}
            rows={summary.by_city.map((c) => ({
              key: c.city,
              cells: [c.city, c.store_count, c.sales_count, formatGnf(c.revenue)],
            }))}
          />
        </Card>
      )}

      <Card title="Stock faible" actions={<span className={RED_BADGE}>{summary.low_stock_count}</span>}>
        {summary.low_stock.length === 0 ? (
          <p className="text-muted mb-0">Aucune alerte de stock.</p>
        ) : (
          <Table
            head={['Produit', 'Variante', 'Stock', 'Seuil']}
            rows={summary.low_stock.map((l, i) => ({
              key: l.product + '\n' + i,
              cells: [l.product, l.variant, <span className={RED_BADGE}>{formatQty(l.quantity)}</span>, formatQty(l.threshold)],
            }))}
          />
        )}
      </Card>
    </>
  );
}
