import { formatGnf, formatQty } from '../../core/format';
import { NO_QUANTITY, quantityText } from '../../core/quantity';
import type { SaleItem } from '../records';
import { cappedText, returnableQty } from './rules';

export interface ReturnLinesProps {
  items: readonly SaleItem[];
  // The heading of the quantity column, which also starts each input's label.
  column: string;
  withPrice?: boolean;
  quantities: Readonly<Record<string, string>>;
  onChange: (itemId: string, text: string) => void;
}

// The lines of a sale with how much of each comes back: between 0 and what is left to return, the
// line closed when nothing is left.
export function ReturnLines({ items, column, withPrice, quantities, onChange }: ReturnLinesProps) {
  return (
    <table className="table table-sm align-middle">
      <thead>
        <tr>
          <th>Article</th>
          <th className="text-end">Vendu</th>
          {withPrice && <th className="text-end">P.U.</th>}
          <th className="text-end">{column}</th>
        </tr>
      </thead>
      <tbody>
        {items.map((item) => {
          const left = returnableQty(item);
          return (
            <tr key={item.id}>
              <td>{item.label}</td>
              <td className="text-end">{formatQty(item.quantity)}</td>
              {withPrice && <td className="text-end">{formatGnf(item.unit_price)}</td>}
              <td className="text-end">
                <input
                  type="number"
                  min={0}
                  max={quantityText(left)}
                  step="any"
                  className="form-control form-control-sm ms-auto"
                  style={{ width: 96 }}
                  aria-label={column + ' — ' + item.label}
                  disabled={left <= NO_QUANTITY}
                  value={quantities[item.id] ?? ''}
                  onChange={(e) => onChange(item.id, cappedText(e.target.value, left))}
                />
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
