// The pieces the takeover's cards share: the article picker and the lines table.
import { useId, useState } from 'react';
import { AmountInput, SearchSelect, type SearchSelectOption } from '../../core/components';

export interface ArticlePickerProps {
  options: SearchSelectOption[];
  disabled: boolean;
  onAdd: (variantId: string) => void;
}

// "Ajouter un article" with its button: appends the picked article and clears the picker.
export function ArticlePicker({ options, disabled, onAdd }: ArticlePickerProps) {
  const id = useId();
  const [picked, setPicked] = useState('');
  return (
    <div className="row g-2 align-items-end mb-2">
      <div className="col-md-8">
        <label className="form-label" htmlFor={id}>
          Ajouter un article
        </label>
        <SearchSelect id={id} value={picked} onChange={setPicked} options={options} placeholder="Rechercher un article…" disabled={disabled} />
      </div>
      <div className="col-md-4">
        <button
          type="button"
          className="btn btn-soft-primary"
          disabled={disabled || picked === ''}
          onClick={() => {
            onAdd(picked);
            setPicked('');
          }}
        >
          Ajouter
        </button>
      </div>
    </div>
  );
}

export interface LineColumn<L> {
  title: string;
  field: keyof L & string;
  kind: 'number' | 'amount';
}

export interface LinesTableProps<L extends { variant_id: string }> {
  lines: L[];
  columns: LineColumn<L>[];
  labels: ReadonlyMap<string, string>;
  disabled: boolean;
  onChange: (lines: L[]) => void;
}

// One row per line: the article, its typed fields, a delete button; "Aucune ligne." when empty.
export function LinesTable<L extends { variant_id: string }>({ lines, columns, labels, disabled, onChange }: LinesTableProps<L>) {
  const set = (index: number, field: keyof L & string, value: string) =>
    onChange(lines.map((l, i) => (i === index ? { ...l, [field]: value } : l)));
  return (
    <div className="table-responsive mb-2">
      <table className="table table-sm align-middle mb-0">
        <thead>
          <tr>
            <th scope="col">Article</th>
            {columns.map((c) => (
              <th scope="col" key={c.field}>
                {c.title}
              </th>
            ))}
            <th scope="col">
              <span className="visually-hidden">Supprimer</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.length === 0 ? (
            <tr>
              <td colSpan={columns.length + 2} className="text-muted">
                Aucune ligne.
              </td>
            </tr>
          ) : (
            lines.map((line, index) => {
              const article = labels.get(line.variant_id) ?? line.variant_id;
              return (
                <tr key={index}>
                  <td>{article}</td>
                  {columns.map((c) => (
                    <td key={c.field} style={{ maxWidth: 160 }}>
                      {c.kind === 'number' ? (
                        <input
                          type="number"
                          min={0}
                          step="any"
                          className="form-control form-control-sm"
                          aria-label={c.title + ' — ' + article}
                          value={String(line[c.field] ?? '')}
                          disabled={disabled}
                          onChange={(e) => set(index, c.field, e.target.value)}
                        />
                      ) : (
                        <AmountInput
                          className="form-control form-control-sm"
                          label={c.title + ' — ' + article}
                          value={String(line[c.field] ?? '')}
                          disabled={disabled}
                          onChange={(value) => set(index, c.field, value)}
                        />
                      )}
                    </td>
                  ))}
                  <td className="text-end">
                    <button
                      type="button"
                      className="btn btn-sm btn-soft-danger"
                      title="Supprimer la ligne"
                      aria-label={'Supprimer la ligne ' + article}
                      disabled={disabled}
                      onClick={() => onChange(lines.filter((_, i) => i !== index))}
                    >
                      <i className="ri-delete-bin-line" aria-hidden="true" />
                    </button>
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}

export interface InputProps {
  id: string;
  type: 'date' | 'text';
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
}

// A plain text or date field of the forms.
export function Input({ id, type, value, onChange, disabled }: InputProps) {
  return <input id={id} type={type} className="form-control" value={value} onChange={(e) => onChange(e.target.value)} disabled={disabled} />;
}
