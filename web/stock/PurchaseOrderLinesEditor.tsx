// The lines of a purchase order: stock lines with an optional packaging, free lines, each line's
// amount and the order's total in the order's currency.
import { memo, useCallback, useMemo, useRef } from 'react';
import { AmountInput, SearchSelect, type SearchSelectOption } from '../core/components';
import { formatQty } from '../core/format';
import { formatMoneyIn, ZERO } from '../core/money';
import { QuantityInput } from './fields';
import { isCompleteLine, lineAmount, linesTotal, newFreeLine, newStockLine, type PurchaseOrderLineInput, type VariantOption } from './rules';

export interface PurchaseOrderLinesEditorProps {
  lines: PurchaseOrderLineInput[];
  onChange: (lines: PurchaseOrderLineInput[]) => void;
  variantOptions: VariantOption[];
  currencyCode?: string;
}

interface RowProps {
  index: number;
  line: PurchaseOrderLineInput;
  option: VariantOption | undefined;
  choices: SearchSelectOption[];
  currency: string;
  removable: boolean;
  onLine: (index: number, change: Partial<PurchaseOrderLineInput>) => void;
  onRemove: (index: number) => void;
}

// One row, drawn again only when its own line changes: a keystroke in a long order stays cheap.
const LineRow = memo(function LineRow({ index, line, option, choices, currency, removable, onLine, onRemove }: RowProps) {
  const packaging = option?.packagings.find((p) => p.id === line.packaging_id);
  const unit = option?.unit ?? '';
  const amount = lineAmount(line);
  const placeholder = packaging ? 'Coût du ' + packaging.name : currency !== 'GNF' ? 'Coût unitaire (' + currency + ')' : 'Coût unitaire';
  const n = index + 1;
  return (
    <div className="border rounded p-2 mb-2" data-testid="po-line">
      <div className="row g-2 align-items-start">
        <div className="col-md-4">
          {line.free ? (
            <input
              className="form-control form-control-sm"
              maxLength={200}
              aria-label={'Libellé de la ligne ' + n}
              placeholder="Libellé (transport, frais, service…)"
              value={line.label ?? ''}
              onChange={(e) => onLine(index, { label: e.target.value })}
            />
          ) : (
            <>
              <label className="visually-hidden" htmlFor={'po-line-variant-' + n}>
                {'Produit de la ligne ' + n}
              </label>
              <SearchSelect
              id={'po-line-variant-' + n}
              size="sm"
              value={line.variant_id}
              options={choices}
              placeholder="Rechercher un produit…"
              onChange={(v) => onLine(index, { variant_id: v, packaging_id: null })}
              />
            </>
          )}
        </div>
        <div className="col-md-2">
          <div className="input-group input-group-sm">
            <QuantityInput
              className="form-control form-control-sm"
              label={'Quantité de la ligne ' + n}
              min="0.001"
              placeholder="Qté"
              value={line.quantity}
              onChange={(quantity) => onLine(index, { quantity })}
            />
            {option && unit && <span className="input-group-text">{unit}</span>}
          </div>
        </div>
        {option && option.packagings.length > 0 && (
          <div className="col-md-2">
            <select
              className="form-select form-select-sm"
              aria-label={'Conditionnement de la ligne ' + n}
              value={line.packaging_id ?? ''}
              onChange={(e) => onLine(index, { packaging_id: e.target.value || null })}
            >
              <option value="">— Conditionnement —</option>
              {option.packagings.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name + ' (' + formatQty(p.factor) + ' ' + unit + ')'}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="col-md-2">
          <AmountInput
            className="form-control form-control-sm"
            label={'Coût de la ligne ' + n}
            placeholder={placeholder}
            value={line.unit_cost}
            onChange={(unit_cost) => onLine(index, { unit_cost })}
          />
        </div>
        <div className="col">
          <input
            className="form-control form-control-sm"
            aria-label={'Note de la ligne ' + n}
            placeholder="Note (optionnel)"
            value={line.line_note}
            onChange={(e) => onLine(index, { line_note: e.target.value })}
          />
        </div>
        {removable && (
          <div className="col-auto">
            <button type="button" className="btn btn-sm btn-soft-danger" aria-label={'Retirer la ligne ' + n} onClick={() => onRemove(index)}>
              <i className="ri-close-line" />
            </button>
          </div>
        )}
      </div>
      {packaging && (
        <div className="small text-muted mt-1">
          {'Prix du ' + packaging.name + ' (' + formatQty(packaging.factor) + ' ' + unit + ') — pas de la ' + unit + '.'}
        </div>
      )}
      {isCompleteLine(line) && amount > ZERO && (
        <div className="small mt-1" data-testid="po-line-amount">
          Montant : {formatMoneyIn(amount, currency)}
        </div>
      )}
    </div>
  );
});

export function PurchaseOrderLinesEditor({ lines, onChange, variantOptions, currencyCode = 'GNF' }: PurchaseOrderLinesEditorProps) {
  const choices = useMemo(() => variantOptions.map((o) => ({ value: o.id, label: o.label })), [variantOptions]);
  const byId = useMemo(() => new Map(variantOptions.map((o) => [o.id, o])), [variantOptions]);
  // The latest lines for the row callbacks, which stay the same between keystrokes.
  const current = useRef({ lines, onChange });
  current.current = { lines, onChange };
  const onLine = useCallback((index: number, change: Partial<PurchaseOrderLineInput>) => {
    const { lines: now, onChange: change_ } = current.current;
    change_(now.map((line, i) => (i === index ? { ...line, ...change } : line)));
  }, []);
  const onRemove = useCallback((index: number) => {
    const { lines: now, onChange: change_ } = current.current;
    change_(now.filter((_, i) => i !== index));
  }, []);
  const total = linesTotal(lines);

  return (
    <div>
      {lines.map((line, index) => (
        <LineRow
          key={index}
          index={index}
          line={line}
          option={line.free ? undefined : byId.get(line.variant_id)}
          choices={choices}
          currency={currencyCode}
          removable={lines.length > 1}
          onLine={onLine}
          onRemove={onRemove}
        />
      ))}
      <div className="text-end fw-semibold" data-testid="po-total">
        Total : {formatMoneyIn(total, currencyCode)}
      </div>
      <div className="d-flex gap-3">
        <button type="button" className="btn btn-link btn-sm px-0" onClick={() => onChange([...lines, newStockLine()])}>
          + Ligne
        </button>
        <button
          type="button"
          className="btn btn-link btn-sm px-0"
          title="Frais, transport, service ou produit hors catalogue : compté dans le total et la dette, jamais en stock"
          onClick={() => onChange([...lines, newFreeLine()])}
        >
          + Ligne libre
        </button>
      </div>
    </div>
  );
}
