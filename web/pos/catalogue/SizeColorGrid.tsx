import { formatGnf } from '../../core/format';
import type { Variant } from '../../catalogue';

export interface GridLabels {
  first: string;
  second: string;
}

export interface SizeColorGridProps {
  variants: readonly Variant[];
  stockOf: (variantId: string) => number | null;
  selectedId: string | null;
  onSelect: (variantId: string) => void;
  labels: GridLabels;
}

export interface GridShape {
  sizes: string[];
  colors: string[];
  cells: Map<string, Variant>;
}

const cellKey = (size: string, color: string) => size + '\u0000' + color;

// Rows and columns in order of first appearance; a later variant of the same pair takes the cell.
export function gridShape(variants: readonly Variant[]): GridShape {
  const sizes: string[] = [];
  const colors: string[] = [];
  const cells = new Map<string, Variant>();
  for (const v of variants) {
    const size = v.size ?? '';
    const color = v.color ?? '';
    if (!sizes.includes(size)) sizes.push(size);
    if (!colors.includes(color)) colors.push(color);
    cells.set(cellKey(size, color), v);
  }
  return { sizes, colors, cells };
}

export function SizeColorGrid({ variants, stockOf, selectedId, onSelect, labels }: SizeColorGridProps) {
  const { sizes, colors, cells } = gridShape(variants);
  return (
    <div className="table-responsive">
      <table className="table table-sm table-bordered align-middle text-center mb-0" data-testid="size-color-grid">
        <thead>
          <tr>
            <th className="text-start">{labels.first}</th>
            {colors.map((c) => (
              <th key={c}>{c || '—'}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {sizes.map((size) => (
            <tr key={size}>
              <th className="text-start">{size || '—'}</th>
              {colors.map((color) => {
                const v = cells.get(cellKey(size, color));
                if (!v) {
                  return (
                    <td key={color} className="text-muted">
                      —
                    </td>
                  );
                }
                const stock = stockOf(v.id);
                const out = stock !== null && stock <= 0;
                const selected = v.id === selectedId;
                const tone = selected ? 'btn-primary' : out ? 'btn-outline-secondary' : 'btn-light';
                return (
                  <td key={color} className="p-1">
                    <button
                      type="button"
                      className={'btn btn-sm w-100 ' + tone}
                      title={out ? 'Rupture de stock dans cette boutique' : v.name}
                      aria-pressed={selected}
                      onClick={() => onSelect(v.id)}
                    >
                      <div className="fw-bold">{formatGnf(v.display_price)}</div>
                      <div className="small">
                        {stock === null ? '—' : out ? <span className="text-danger">rupture</span> : stock + ' en stock'}
                      </div>
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
