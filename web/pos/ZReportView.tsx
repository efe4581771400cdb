// The Z report of a cash session: the counts, the takings by method and by channel, and the cash of
// the drawer line by line (float, cash sales, refunds and returns paid out) down to the cash expected.
import { formatGnf, formatQty } from '../core/format';
import { compareMoney, parseMoney, ZERO } from '../core/money';
import { labelOf, PAYMENT_METHOD_LABELS, SALE_CHANNEL_LABELS, type LabelTable } from '../core/vocabulary';
import type { ZAfterClose, ZReport } from './records';

export interface ZReportViewProps {
  report: ZReport;
}

// A shortfall in red; a surplus is shown plainly (a yellow text on white is not readable).
function varianceClass(variance: string | null): string {
  const sign = compareMoney(parseMoney(variance ?? '0') ?? ZERO, ZERO);
  return sign < 0 ? 'text-danger' : sign > 0 ? 'text-body' : 'text-success';
}

const isZero = (amount: string | undefined) => compareMoney(parseMoney(amount ?? '0') ?? ZERO, ZERO) === 0;

function Line({ label, amount, sign, strong, testId }: { label: string; amount: string; sign?: '+' | '−'; strong?: boolean; testId?: string }) {
  return (
    <>
      <dt className={'col-7' + (strong ? '' : ' fw-normal')}>{label}</dt>
      <dd className={'col-5 text-end' + (strong ? ' fw-bold' : '')} data-testid={testId}>
        {sign ? sign + ' ' : ''}
        {formatGnf(amount)}
      </dd>
    </>
  );
}

function AfterClose({ late }: { late: ZAfterClose }) {
  return (
    <div className="mt-3 border-top pt-2" data-testid="zreport-after-close">
      <h6 className="text-uppercase small text-muted">Ventes hors ligne reçues après la clôture</h6>
      <dl className="row mb-0">
        <Line label="Ventes" amount={late.total_sales} />
        <dt className="col-7 fw-normal">Nombre de ventes</dt>
        <dd className="col-5 text-end">{late.sales_count}</dd>
        <Line label="Dont espèces" amount={late.cash} />
        <Line label="Espèces attendues avec ces ventes" amount={late.expected_cash} strong />
        {late.cash_variance !== null && (
          <>
            <dt className="col-7">Écart de caisse recalculé</dt>
            <dd className={'col-5 text-end fw-bold ' + varianceClass(late.cash_variance)} data-testid="cash-variance-after-close">
              {formatGnf(late.cash_variance)}
            </dd>
          </>
        )}
      </dl>
    </div>
  );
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
      {report.open_sales_by_method && Object.keys(report.open_sales_by_method).length > 0 && (
        <div className="row">
          <Breakdown title="Paiements de ventes non clôturées" rows={report.open_sales_by_method} labels={PAYMENT_METHOD_LABELS} none="Aucun" />
        </div>
      )}
      <dl className="row mb-0">
        <Line label="Total des ventes" amount={report.total_sales} strong />
        <Line label="Remises" amount={report.total_discount} />
        {report.refunds !== undefined && <Line label="Remboursements" amount={report.refunds} />}
        {report.returns !== undefined && <Line label="Retours remboursés" amount={report.returns} />}
      </dl>
      <h6 className="text-uppercase small text-muted mt-3">Espèces</h6>
      <dl className="row mb-0" data-testid="zreport-cash">
        <Line label="Fond de caisse" amount={report.opening_float} />
        {report.cash_sales !== undefined && <Line label="Ventes en espèces" amount={report.cash_sales} sign="+" />}
        {!isZero(report.cash_open_sales) && <Line label="Espèces des ventes non clôturées" amount={report.cash_open_sales ?? '0'} sign="+" />}
        {report.cash_refunds !== undefined && <Line label="Remboursements en espèces" amount={report.cash_refunds} sign="−" />}
        {report.cash_returns !== undefined && <Line label="Retours remboursés en espèces" amount={report.cash_returns} sign="−" />}
        {!isZero(report.cash_other_out) && <Line label="Autres sorties d'espèces" amount={report.cash_other_out ?? '0'} sign="−" />}
        <Line label="Espèces attendues" amount={report.expected_cash} strong />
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
      {report.after_close && <AfterClose late={report.after_close} />}
    </div>
  );
}
