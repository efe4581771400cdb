// The dialog of one pay run: its items, paid one by one or all at once from a treasury account.
import { Field, Modal, OutAmount } from '../core/components';
import { badgeClass, formatGnf } from '../core/format';
import { PAY_METHODS, choiceLabel, type PayrollItem, type PayrollRun, type TreasuryAccount } from './records';

export interface RunDialogProps {
  run: PayrollRun | null;
  accountId: string;
  accounts: readonly TreasuryAccount[];
  busy: boolean;
  onAccount: (id: string) => void;
  onPay: (item: PayrollItem) => void;
  onPayRest: () => void;
  onPayslip: (item: PayrollItem) => void;
  onClose: () => void;
}

export function RunDialog({ run, accountId, accounts, busy, onAccount, onPay, onPayRest, onPayslip, onClose }: RunDialogProps) {
  const settled = run !== null && (run.status === 'paid' || run.status === 'cancelled');
  return (
    <Modal
      open={run !== null}
      size="xl"
      onClose={onClose}
      title={'Cycle de paie — ' + (run?.period ?? '')}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Fermer
          </button>
          {!settled && (
            <button type="button" className="btn btn-success" disabled={busy || accountId === ''} onClick={onPayRest}>
              Régler tout le reste
            </button>
          )}
        </>
      }
    >
      {run && (
        <div className="modal-body">
          <Field label="Compte de trésorerie pour les règlements" htmlFor="run-account">
            <select id="run-account" className="form-select" value={accountId} onChange={(e) => onAccount(e.target.value)}>
              <option value="">—</option>
              {accounts.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
          </Field>
          <div className="table-responsive">
            <table className="table table-sm align-middle">
              <thead>
                <tr>
                  <th>Employé</th>
                  <th className="text-end">Base</th>
                  <th className="text-end">Indem.</th>
                  <th className="text-end">Primes</th>
                  <th className="text-end">Retenues</th>
                  <th className="text-end">Avances</th>
                  <th className="text-end">Net</th>
                  <th>Mode</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {run.items.map((item) => {
                  const paid = item.status === 'paid';
                  return (
                    <tr key={item.id}>
                      <td>{item.employee_name}</td>
                      <td className="text-end">{formatGnf(item.base)}</td>
                      <td className="text-end">{formatGnf(item.allowances_total)}</td>
                      <td className="text-end">{formatGnf(item.bonuses_total)}</td>
                      <td className="text-end">{formatGnf(item.deductions_total)}</td>
                      <td className="text-end">{formatGnf(item.advances_deducted)}</td>
                      <td className="text-end fw-bold">{paid ? <OutAmount value={item.net_paid} /> : formatGnf(item.net_paid)}</td>
                      <td>{choiceLabel(PAY_METHODS, item.pay_method)}</td>
                      <td className="text-end text-nowrap">
                        {paid && <span className={'badge me-1 ' + badgeClass('success')}>payé</span>}
                        <button type="button" className="btn btn-sm btn-light me-1" onClick={() => onPayslip(item)}>
                          Bulletin de paie
                        </button>
                        {!paid && (
                          <button type="button" className="btn btn-sm btn-primary" disabled={busy} onClick={() => onPay(item)}>
                            Payer
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      )}
    </Modal>
  );
}
