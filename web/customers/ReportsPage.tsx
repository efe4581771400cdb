// The last 30 days' sales, and the five CSV files: sales, the treasury journal, the double-entry
// journal, what customers owe and what the shop owes its suppliers.
import type { ApexOptions } from 'apexcharts';
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, Card, Field, PageTitle } from '../core/components';
import { saveBlob, useDownloadNotice } from '../core/downloads';
import { formatGnf, formatQty } from '../core/format';
import { fetchReportFile, fetchSalesTrends } from './api';
import { Chart } from './Chart';
import type { ReportPeriod, SalesTrends } from './records';
import {
  REPORT_CHANNEL_LABELS,
  REPORT_EXPORTS,
  REPORT_METHOD_LABELS,
  chartNumber,
  isoToday,
  reportLabel,
  type ReportExport,
} from './reports';

const COMPACT = 'table table-sm table-borderless align-middle mb-0';
const PERIOD_FIELDS: readonly (readonly [keyof ReportPeriod, string])[] = [
  ['from', 'Du'],
  ['to', 'Au'],
];

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="col-md-4">
      <div className="card card-animate">
        <div className="card-body">
          <p className="text-uppercase fw-medium text-muted mb-2">{label}</p>
          <h4 className="mb-0">{value}</h4>
        </div>
      </div>
    </div>
  );
}

function Breakdown({ rows, empty }: { rows: { key: string; label: string; count: string; amount: string }[]; empty: string }) {
  if (rows.length === 0) return <p className="text-muted mb-0">{empty}</p>;
  return (
    <table className={COMPACT}>
      <tbody>
        {rows.map((r) => (
          <tr key={r.key}>
            <td>{r.label}</td>
            <td className="text-muted">{r.count}</td>
            <td className="text-end fw-bold">{r.amount}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function TrendFigures({ trends }: { trends: SalesTrends }) {
  const curve: ApexOptions = {
    xaxis: { categories: trends.series.map((d) => d.date) },
    dataLabels: { enabled: false },
    stroke: { curve: 'smooth', width: 2 },
    fill: { type: 'gradient', gradient: { opacityFrom: 0.4, opacityTo: 0.05 } },
  };
  return (
    <>
      <div className="row">
        <Figure label="CA (30 jours)" value={formatGnf(trends.total_revenue)} />
        <Figure label="Ventes" value={String(trends.total_sales)} />
        <Figure label="Panier moyen" value={formatGnf(trends.average_basket)} />
      </div>
      <Card title="Chiffre d'affaires — 30 jours">
        <Chart
          type="area"
          height={300}
          colors={['--vz-primary']}
          series={[{ name: "Chiffre d'affaires", data: trends.series.map((d) => chartNumber(d.revenue)) }]}
          options={curve}
        />
      </Card>
      <div className="row">
        <div className="col-lg-6">
          <Card title="Ventes par canal">
            <Breakdown
              empty="Aucune vente."
              rows={trends.by_channel.map((c, i) => ({
                key: (c.channel ?? '') + '\n' + i,
                label: reportLabel(REPORT_CHANNEL_LABELS, c.channel),
                count: c.count + ' vente(s)',
                amount: formatGnf(c.revenue ?? 0),
              }))}
            />
          </Card>
        </div>
        <div className="col-lg-6">
          <Card title="Paiements par méthode">
            <Breakdown
              empty="Aucun paiement."
              rows={trends.by_payment_method.map((m, i) => ({
                key: (m.method ?? '') + '\n' + i,
                label: reportLabel(REPORT_METHOD_LABELS, m.method),
                count: String(m.count),
                amount: formatGnf(m.amount ?? 0),
              }))}
            />
          </Card>
        </div>
      </div>
      {trends.top_products.length > 0 && (
        <Card title="Top produits (CA)">
          <table className="table table-sm align-middle mb-0">
            <thead>
              <tr>
                <th scope="col">Produit</th>
                <th scope="col" className="text-end">
                  Quantité
                </th>
                <th scope="col" className="text-end">
                  CA
                </th>
              </tr>
            </thead>
            <tbody>
              {trends.top_products.map((p, i) => (
                <tr key={p.label + '\n' + i}>
                  <td>{p.label}</td>
                  <td className="text-end">{formatQty(p.quantity)}</td>
                  <td className="text-end fw-bold">{formatGnf(p.revenue)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </Card>
      )}
    </>
  );
}

export function ReportsPage() {
  const [trends, setTrends] = useState<SalesTrends | null>(null);
  // Today's UTC date at each visit.
  const [period, setPeriod] = useState<ReportPeriod>(() => ({ from: isoToday(), to: isoToday() }));
  const [busy, setBusy] = useState<ReportExport['key'] | null>(null);
  const [error, setError] = useState('');
  const download = useDownloadNotice();

  useEffect(() => {
    let live = true;
    // Without trends the figures stay hidden; the period and the exports still work.
    fetchSalesTrends().then(
      (t) => live && setTrends(t),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const downloadExport = (item: ReportExport) => {
    setBusy(item.key);
    setError('');
    download.clear();
    const asked = { ...period };
    fetchReportFile(item.path, item.ranged ? asked : undefined)
      .then(
        (blob) => saveBlob(blob, item.filename(asked)),
        (e: unknown) => setError(errorMessage(e)),
      )
      .finally(() => setBusy(null));
  };

  return (
    <>
      <PageTitle title="Rapports & exports" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {trends && <TrendFigures trends={trends} />}
      <Card title="Période">
        <div className="row">
          {PERIOD_FIELDS.map(([side, label]) => (
            <Field key={side} label={label} htmlFor={'report-' + side} col={6}>
              <input
                id={'report-' + side}
                type="date"
                className="form-control"
                value={period[side]}
                onChange={(e) => setPeriod({ ...period, [side]: e.target.value })}
              />
            </Field>
          ))}
        </div>
      </Card>
      <Card title="Exports">
        {download.notice && (
          <div
            className={'alert alert-dismissible ' + (download.notice.status === 'saved' ? 'alert-success' : 'alert-danger')}
            role="status"
          >
            {download.notice.message}
            <button type="button" className="btn-close" aria-label="Fermer le message" onClick={download.clear} />
          </div>
        )}
        <table className="table align-middle mb-0">
          <tbody>
            {REPORT_EXPORTS.map((item) => (
              <tr key={item.key}>
                <td>{item.label}</td>
                <td className="text-end">
                  <button
                    type="button"
                    className="btn btn-sm btn-soft-primary"
                    disabled={busy === item.key}
                    onClick={() => downloadExport(item)}
                  >
                    {busy === item.key ? 'Téléchargement…' : 'Télécharger'}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
    </>
  );
}
