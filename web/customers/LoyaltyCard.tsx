// The "Fidélité" tab: the points held and their value, their exchange, the latest movements.
import { useState, type FormEvent } from 'react';
import { Card } from '../core/components';
import { formatGnf } from '../core/format';
import { HISTORY_SHOWN, ledgerBadge, signedPoints } from './loyalty';
import type { LoyaltyAccount } from './records';

export interface LoyaltyCardProps {
  account: LoyaltyAccount;
  busy: boolean;
  // True when the server took the exchange.
  onRedeem: (points: number) => Promise<boolean>;
}

export function LoyaltyCard({ account, busy, onRedeem }: LoyaltyCardProps) {
  const [points, setPoints] = useState('');

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (await onRedeem(Number(points))) setPoints('');
  }

  return (
    <Card title="Fidélité">
      <div className="text-center mb-3">
        <div className="display-6 fw-semibold" data-testid="loyalty-points">
          {account.loyalty_points}
        </div>
        <div className="small text-muted">points · {formatGnf(account.value_gnf)} de remise disponible</div>
      </div>
      {account.loyalty_points > 0 && (
        <form className="d-flex align-items-end gap-2 mb-3" onSubmit={(e) => void submit(e)}>
          <div className="flex-grow-1">
            <label className="form-label" htmlFor="rp">
              Utiliser des points
            </label>
            <input
              id="rp"
              className="form-control"
              type="number"
              min={1}
              max={account.loyalty_points}
              step={1}
              required
              value={points}
              onChange={(e) => setPoints(e.target.value)}
            />
          </div>
          <button type="submit" className="btn btn-soft-warning" disabled={busy}>
            Échanger
          </button>
        </form>
      )}
      {account.history.length > 0 && (
        <table className="table table-sm mb-0">
          <tbody>
            {account.history.slice(0, HISTORY_SHOWN).map((e) => {
              const badge = ledgerBadge(e.entry_type);
              return (
                <tr key={e.id}>
                  <td>
                    <span className={badge.className}>{badge.label}</span>
                  </td>
                  <td className="text-end">{signedPoints(e.points)}</td>
                  <td className="text-end text-muted">{e.balance_after}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Card>
  );
}
