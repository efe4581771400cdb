// The Z report of a cash session: the counts, the takings by method and by channel, the cash.
import { formatGnf, formatQty } from '../core/format';
import { compareMoney, parseMoney, ZERO } from '../core/money';
import { labelOf, PAYMENT_METHOD_LABELS, SALE_CHANNEL_LABELS, type LabelTable } from '../core/vocabulary';
import type { ZReport } from './records';

export interface ZReportViewProps {
  report: ZReport;
}

function varianceClass(variance: string | null): string {
  const sign = compareMoney(parseMoney(variance ?? '0') ?? ZERO, ZERO);
  return sign < 0 ? 'text-danger' : sign > 0 ? 'text-warning' : 'text-success';
}

function Breakdown({ title, rows, labels, none }: { title: string; rows: Record<string, string>; labels: LabelTable; none: string }) {
  const entries = Object.entries(rows);
  return (
    <div className="col-md-6">
      <h6 className="text-uppercase small text-muted">{title}</h6>
      <table className="table table-sm mb-3">
        <tbody>
          {entries.length === 0 ? (
            <tr>
              <td className="text-muted">{none}</td>
            </tr>
          ) : (
            entries.map(([code, amount]) => (
              <tr key={code}>
                <td>{labelOf(labels, code)}</td>
                <td className="text-end">{formatGnf(amount)}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}

export function ZReportView({ report }: ZReportViewProps) {
  return (
    <div data-testid="zreport">
      <div className="row text-center mb-3">
        <div className="col-4">
          <div className="fs-4 fw-bold">{report.sales_count}</div>
          <div className="text-muted small">Ventes</div>
        </div>
        <div className="col-4">
          <div className="fs-4 fw-bold">{formatQty(report.items_sold)}</div>
          <div className="text-muted small">Articles</div>
        </div>
        <div className="col-4">
          <div className="fs-4 fw-bold">{formatGnf(report.average_basket)}</div>
          <div className="text-muted small">Panier moyen</div>
        </div>
      </div>
      <div className="row">
        <Breakdown title="Par méthode" rows={report.by_method} labels={PAYMENT_METHOD_LABELS} none="Aucune" />
        <Breakdown title="Par canal" rows={report.by_channel} labels={SALE_CHANNEL_LABELS} none="Aucun" />
      </div>
      <dl className="row mb-0">
        <dt className="col-7">Total des ventes</dt>
        <dd className="col-5 text-end fw-bold">{formatGnf(report.total_sales)}</dd>
        <dt className="col-7 fw-normal">Remises</dt>
        <dd className="col-5 text-end">{formatGnf(report.total_discount)}</dd>
        <dt className="col-7 fw-normal">Fond de caisse</dt>
        <dd className="col-5 text-end">{formatGnf(report.opening_float)}</dd>
        <dt className="col-7">Espèces attendues</dt>
        <dd className="col-5 text-end fw-bold">{formatGnf(report.expected_cash)}</dd>
        {report.counted_cash !== null && (
          <>
            <dt className="col-7 fw-normal">Espèces comptées</dt>
            <dd className="col-5 text-end">{formatGnf(report.counted_cash)}</dd>
            <dt className="col-7">Écart de caisse</dt>
            <dd className={'col-5 text-end fw-bold ' + varianceClass(report.cash_variance)} data-testid="cash-variance">
              {formatGnf(report.cash_variance ?? '0')}
            </dd>
          </>
        )}
      </dl>
    </div>
  );
}
