// The credit account's cards of the customer page: the repayment with its documents, the ledger,
// the deposit or withdrawal, the manual adjustment. The page owns their values (they outlive a
// change of tab) and runs the calls.
import { memo, useMemo, type FormEvent } from 'react';
import { AmountInput, Card, Field, ListLoading, OutAmount, TextInput } from '../core/components';
import { useRowsInSteps } from '../core/inSteps';
import { formatDateTime, formatGnf } from '../core/format';
import { formatMoneyGnf, moneyText } from '../core/money';
import {
  allocatedSum,
  amountBelowAllocated,
  canAdjust,
  entryBadge,
  heldCredit,
  documentMatcher,
  setTickAmount,
  shownAmount,
  tick,
  tickAll,
  unallocated,
  type AdjustmentFields,
  type DepositFields,
  type RepaymentFields,
  type Ticks,
} from './credit';
import type { CustomerLedgerEntry, CustomerProject, SettlementDocument, TreasuryAccount } from './records';
import { isAboveZero } from './rules';

const day = (iso: string | null) => formatDateTime(iso).slice(0, 10);

// Rows and tables off screen are laid out and painted only once scrolled near: thousands of them
// would otherwise hold the page for seconds after each step of their drawing. The sizes stand in
// until then (a document row, a ledger row).
const OFF_SCREEN = { contentVisibility: 'auto' } as const;
const DOCUMENT_ROW = { ...OFF_SCREEN, containIntrinsicSize: 'auto 46px' } as const;
const LEDGER_ROW_PX = 37;

export interface RepaymentCardProps {
  payable: readonly SettlementDocument[];
  accounts: readonly TreasuryAccount[];
  projects: readonly CustomerProject[];
  fields: RepaymentFields;
  ticks: Ticks;
  busy: boolean;
  onFields: (fields: RepaymentFields) => void;
  // The amount follows the ticks: the page sets it to what they allocate.
  onTicks: (ticks: Ticks) => void;
  onSubmit: () => void;
}

interface PayableListProps {
  payable: readonly SettlementDocument[];
  ticks: Ticks;
  onTicks: (ticks: Ticks) => void;
}

// Memoised: typing the amount, the account or the note does not redraw a long list of documents,
// which is drawn in steps.
const PayableList = memo(function PayableList({ payable, ticks, onTicks }: PayableListProps) {
  const ticked = new Map(ticks.map(([key, amount]) => [key, amount]));
  const drawn = useRowsInSteps(payable.length);
  return (
    <div className="mb-3" data-testid="invoices-to-pay">
      <div className="d-flex align-items-center mb-2">
        <span className="form-label mb-0 flex-grow-1">Factures que le client règle</span>
        <button
          type="button"
          className="btn btn-link btn-sm p-0"
          onClick={() => onTicks(ticks.length < payable.length ? tickAll(payable) : [])}
        >
          {ticks.length < payable.length ? 'Tout cocher' : 'Tout décocher'}
        </button>
      </div>
      {payable.slice(0, drawn).map((d) => {
        const amount = ticked.get(d.key);
        return (
          <div key={d.key} className="d-flex align-items-center border-bottom py-1 gap-2" style={DOCUMENT_ROW}>
            <input
              id={'pay-' + d.key}
              type="checkbox"
              className="form-check-input mt-0"
              checked={amount !== undefined}
              onChange={(e) => onTicks(tick(ticks, d, e.target.checked))}
            />
            <label htmlFor={'pay-' + d.key} className="flex-grow-1 mb-0">
              <span className="fw-medium">{d.number ?? 'Facture'}</span>
              <span className="d-block small text-muted">
                {day(d.issued_at)}
                {d.due_date ? ' · échéance ' + day(d.due_date) : ''}
              </span>
            </label>
            {amount !== undefined ? (
              <AmountInput
                className="form-control form-control-sm"
                style={{ width: 120 }}
                label={'Montant pour ' + (d.number ?? 'Facture')}
                value={amount}
                onChange={(value) => onTicks(setTickAmount(ticks, d.key, value))}
              />
            ) : (
              <span className="badge bg-warning-subtle text-warning">{formatGnf(d.outstanding)}</span>
            )}
          </div>
        );
      })}
      <div className="form-text">
        {ticks.length === 0
          ? 'Aucune facture cochée : le montant est imputé aux plus anciennes factures.'
          : 'Les factures cochées sont soldées (ou réduites du montant indiqué) ; elles passent en « Payée » une fois soldées.'}
      </div>
    </div>
  );
});

export function RepaymentCard({ payable, accounts, projects, fields, ticks, busy, onFields, onTicks, onSubmit }: RepaymentCardProps) {
  const below = amountBelowAllocated(fields.amount, ticks);
  const set = (key: keyof RepaymentFields) => (value: string) => onFields({ ...fields, [key]: value });

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || below) return;
    onSubmit();
  }

  return (
    <Card title="Encaisser un remboursement">
      <form onSubmit={submit}>
        {payable.length > 0 && <PayableList payable={payable} ticks={ticks} onTicks={onTicks} />}
        <Field label="Montant (GNF)" htmlFor="ra">
          <AmountInput id="ra" value={fields.amount} onChange={set('amount')} required />
        </Field>
        <Field label="Compte de trésorerie (facultatif)" htmlFor="racc">
          <select id="racc" className="form-select" value={fields.accountId} onChange={(e) => set('accountId')(e.target.value)}>
            <option value="">— sans trace de caisse —</option>
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </select>
        </Field>
        {projects.length > 0 && (
          <Field label="Chantier (facultatif)" htmlFor="rproj">
            <select id="rproj" className="form-select" value={fields.projectId} onChange={(e) => set('projectId')(e.target.value)}>
              <option value="">— solde global du client —</option>
              {projects.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field label="Note" htmlFor="rn">
          <TextInput id="rn" value={fields.note} onChange={set('note')} />
        </Field>
        {ticks.length > 0 &&
          (below ? (
            <div className="text-danger small mb-2" data-testid="allocation-line">
              {'Le montant (' + formatGnf(fields.amount === '' ? '0' : fields.amount) + ') est inférieur aux factures cochées ('}
              {formatMoneyGnf(allocatedSum(ticks))}) : décochez-en une ou augmentez le montant.
            </div>
          ) : (
            <div className="small mb-2" data-testid="allocation-line">
              Affecté : <strong>{formatMoneyGnf(allocatedSum(ticks))}</strong> · Non affecté (pool général) :{' '}
              <strong>{formatMoneyGnf(unallocated(fields.amount, ticks))}</strong>
            </div>
          ))}
        <button type="submit" className="btn btn-success" disabled={busy || below}>
          <i className="ri-cash-line me-1" />
          Enregistrer
        </button>
      </form>
    </Card>
  );
}

interface LedgerRowProps {
  entries: readonly CustomerLedgerEntry[];
  index: number;
  documentOf: (entry: CustomerLedgerEntry) => SettlementDocument | undefined;
}

// Memoised: each step of the ledger's drawing adds its rows without drawing the earlier ones again.
const LedgerRow = memo(function LedgerRow({ entries, index, documentOf }: LedgerRowProps) {
  const e = entries[index];
  const badge = entryBadge(e.entry_type);
  const shown = shownAmount(entries, index);
  const doc = e.entry_type === 'charge' ? documentOf(e) : undefined;
  return (
    <tr>
      <td className="text-nowrap">{formatDateTime(e.created_at)}</td>
      <td>
        <span className={badge.className}>{badge.label}</span>
      </td>
      <td>{e.note ?? '-'}</td>
      <td className="text-end text-nowrap">
        {shown.out ? <OutAmount value={shown.value} /> : (shown.plus ? '+' : '') + formatGnf(shown.value)}
      </td>
      <td className="text-end fw-semibold">{formatGnf(e.balance_after)}</td>
      <td className="text-end">
        {!doc ? (
          '—'
        ) : isAboveZero(doc.outstanding) ? (
          <span className="badge bg-warning-subtle text-warning">{formatGnf(doc.outstanding)}</span>
        ) : (
          <span className="badge bg-success-subtle text-success">Soldée</span>
        )}
      </td>
    </tr>
  );
});

export interface LedgerCardProps {
  entries: readonly CustomerLedgerEntry[];
  // The newest page alone, the whole ledger still to come: its last entry is not drawn (it only
  // gives the one before it its change), and an empty page is not yet an empty ledger.
  partial?: boolean;
  documents: readonly SettlementDocument[];
  onStatement: () => void;
}

// Memoised: typing in the page's forms does not redraw the ledger, which is drawn in steps.
export const LedgerCard = memo(function LedgerCard({ entries, partial = false, documents, onStatement }: LedgerCardProps) {
  const documentOf = useMemo(() => documentMatcher(documents), [documents]);
  const drawn = useRowsInSteps(partial ? Math.max(0, entries.length - 1) : entries.length);
  const pdf = (
    <button type="button" className="btn btn-sm btn-outline-secondary" onClick={onStatement}>
      <i className="ri-file-pdf-line me-1" />
      Relevé PDF
    </button>
  );
  return (
    <Card title="Grand livre de crédit" actions={pdf}>
      {entries.length === 0 && partial ? (
        <ListLoading />
      ) : entries.length === 0 ? (
        <p className="text-muted mb-0">Aucun mouvement de crédit.</p>
      ) : (
        <div className="table-responsive" style={{ ...OFF_SCREEN, containIntrinsicSize: `auto ${(drawn + 1) * LEDGER_ROW_PX}px` }}>
          <table className="table table-sm align-middle mb-0" data-testid="credit-ledger">
            <thead>
              <tr>
                <th>Date</th>
                <th>Type</th>
                <th>Note</th>
                <th className="text-end text-nowrap">Montant</th>
                <th className="text-end">Solde</th>
                <th className="text-end">Reste dû (facture)</th>
              </tr>
            </thead>
            <tbody>
              {entries.slice(0, drawn).map((e, i) => (
                <LedgerRow key={e.id} entries={entries} index={i} documentOf={documentOf} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
});

export interface DepositCardProps {
  balance: string;
  accounts: readonly TreasuryAccount[];
  projects: readonly CustomerProject[];
  fields: DepositFields;
  busy: boolean;
  onFields: (fields: DepositFields) => void;
  onSubmit: () => void;
}

export function DepositCard({ balance, accounts, projects, fields, busy, onFields, onSubmit }: DepositCardProps) {
  const set = (key: keyof DepositFields) => (value: string) => onFields({ ...fields, [key]: value });
  function submit(event: FormEvent) {
    event.preventDefault();
    if (!busy) onSubmit();
  }
  return (
    <Card title="Acompte / Avoir">
      <form onSubmit={submit}>
        <Field label="Opération" htmlFor="dep-op">
          <select id="dep-op" className="form-select" value={fields.operation} onChange={(e) => set('operation')(e.target.value)}>
            <option value="deposit">Versement d'acompte</option>
            <option value="withdrawal">Retrait de l'avoir (espèces)</option>
          </select>
        </Field>
        <Field label="Montant (GNF)" htmlFor="dep-amount">
          <AmountInput id="dep-amount" value={fields.amount} onChange={set('amount')} required />
        </Field>
        <Field label="Compte de trésorerie" htmlFor="dep-acc">
          <select id="dep-acc" className="form-select" value={fields.accountId} onChange={(e) => set('accountId')(e.target.value)}>
            <option value="">— hors trésorerie —</option>
            {accounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name}
              </option>
            ))}
          </select>
        </Field>
        {fields.operation === 'deposit' && projects.length > 0 && (
          <Field label="Chantier (facultatif)" htmlFor="dep-proj">
            <select id="dep-proj" className="form-select" value={fields.projectId} onChange={(e) => set('projectId')(e.target.value)}>
              <option value="">— solde global du client —</option>
              {projects.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </Field>
        )}
        <button type="submit" className="btn btn-primary" disabled={busy}>
          <i className="ri-wallet-3-line me-1" />
          Enregistrer
        </button>
        <div className="small mt-2">
          Avoir courant : <strong>{formatGnf(moneyText(heldCredit(balance)))}</strong>
        </div>
      </form>
    </Card>
  );
}

export interface AdjustmentCardProps {
  fields: AdjustmentFields;
  busy: boolean;
  onFields: (fields: AdjustmentFields) => void;
  onSubmit: () => void;
}

export function AdjustmentCard({ fields, busy, onFields, onSubmit }: AdjustmentCardProps) {
  const ready = canAdjust(fields);
  function submit(event: FormEvent) {
    event.preventDefault();
    if (!busy && ready) onSubmit();
  }
  return (
    <Card title="Ajustement manuel du solde">
      <form onSubmit={submit}>
        <Field label="Montant (GNF)" htmlFor="adj-delta" hint="Positif = augmente la dette, négatif = la diminue.">
          <AmountInput id="adj-delta" value={fields.delta} onChange={(delta) => onFields({ ...fields, delta })} allowNegative required />
        </Field>
        <Field label="Motif (obligatoire)" htmlFor="adj-note">
          <TextInput
            id="adj-note"
            value={fields.note}
            onChange={(note) => onFields({ ...fields, note })}
            placeholder="Ex : facture oubliée retrouvée après la reprise"
            required
          />
        </Field>
        <button type="submit" className="btn btn-warning" disabled={busy || !ready}>
          <i className="ri-tools-line me-1" />
          Enregistrer l'ajustement
        </button>
        <div className="form-text">Correction du grand livre, tracée avec le motif.</div>
      </form>
    </Card>
  );
}
