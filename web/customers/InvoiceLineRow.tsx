// One line of the invoice editor. Memoised: a keystroke in one line of a long document redraws that
// line only, so its callbacks from the page must stay the same from one render to the next.
import { memo } from 'react';
import { AmountInput } from '../core/components';
import { formatMoneyGnf, lineTotal, parseMoney, ZERO } from '../core/money';
import { isOrphanLine, type InvoiceLineDraft } from './invoicing';

export interface InvoiceLineRowProps {
  line: InvoiceLineDraft;
  index: number;
  onQuantity: (index: number, quantity: string) => void;
  onPrice: (index: number, unitPrice: string) => void;
  onDelete: (index: number) => void;
}

export const InvoiceLineRow = memo(function InvoiceLineRow({ line, index, onQuantity, onPrice, onDelete }: InvoiceLineRowProps) {
  return (
    <tr>
      <td>
        {line.label}
        {line.is_misc && <span className="badge bg-info-subtle text-info ms-1">libre</span>}
        {isOrphanLine(line) && <span className="text-danger ms-1" title="Re-sélectionner">*</span>}
      </td>
      <td>
        <input type="number" min={0} step="any" className="form-control form-control-sm" aria-label={'Quantité ' + line.label}
          value={line.quantity} onChange={(e) => onQuantity(index, e.target.value)} />
      </td>
      <td>
        <AmountInput className="form-control form-control-sm" label={'Prix unitaire ' + line.label} value={line.unit_price}
          onChange={(unitPrice) => onPrice(index, unitPrice)} />
      </td>
      <td className="text-end">{formatMoneyGnf(lineTotal(parseMoney(line.unit_price) ?? ZERO, line.quantity || '0') ?? ZERO)}</td>
      <td>
        <button type="button" className="btn btn-sm btn-outline-danger" aria-label={'Supprimer ' + line.label} onClick={() => onDelete(index)}>
          <i className="ri-delete-bin-line" />
        </button>
      </td>
    </tr>
  );
});
