// The lines of goods a tournée takes out (its start, a replenishment) or an agent sells: a variant
// and a quantity each, one line at least.
import { SearchSelect, type SearchSelectOption } from '../core/components';
import type { ManifestLineForm, VariantOption } from './rules';
import { EMPTY_MANIFEST_LINE } from './rules';

export interface ManifestLinesProps {
  lines: ManifestLineForm[];
  options: VariantOption[];
  searchOptions: SearchSelectOption[];
  onChange: (lines: ManifestLineForm[]) => void;
  placeholder?: string;
  addLabel?: string;
  // Shows the variant's unit beside the quantity once it is chosen.
  withUnit?: boolean;
}

export function ManifestLines({ lines, options, searchOptions, onChange, placeholder = 'Rechercher un produit…', addLabel = '+ Ajouter une ligne', withUnit = true }: ManifestLinesProps) {
  const set = (index: number, line: ManifestLineForm) => onChange(lines.map((l, i) => (i === index ? line : l)));
  return (
    <>
      {lines.map((line, index) => {
        const unit = withUnit ? options.find((o) => o.id === line.variant_id)?.unit : undefined;
        const n = index + 1;
        return (
          <div className="row g-2 align-items-center mb-2" key={index} data-testid="manifest-line">
            <div className="col">
              <SearchSelect value={line.variant_id} options={searchOptions} placeholder={placeholder} onChange={(variant_id) => set(index, { ...line, variant_id })} />
            </div>
            <div className="col-4">
              <div className="input-group">
                <input
                  type="number"
                  className="form-control"
                  min={0.001}
                  step="any"
                  aria-label={'Quantité, ligne ' + n}
                  value={line.quantity}
                  onChange={(e) => set(index, { ...line, quantity: e.target.value })}
                />
                {unit && <span className="input-group-text">{unit}</span>}
              </div>
            </div>
            {lines.length > 1 && (
              <div className="col-auto">
                <button type="button" className="btn btn-outline-danger" aria-label={'Supprimer la ligne ' + n} onClick={() => onChange(lines.filter((_, i) => i !== index))}>
                  <i className="ri-delete-bin-line" aria-hidden="true" />
                </button>
              </div>
            )}
          </div>
        );
      })}
      <button type="button" className="btn btn-sm btn-light" onClick={() => onChange([...lines, EMPTY_MANIFEST_LINE])}>
        {addLabel}
      </button>
    </>
  );
}
