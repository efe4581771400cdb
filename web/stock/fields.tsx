// Inputs the stock and purchasing dialogs share: a store select, a variant picker, a quantity.
import type { ReactNode } from 'react';
import { SearchSelect, type SearchSelectOption } from '../core/components';
import type { NamedStore } from './records';
import type { VariantOption } from './rules';

// The red asterisk of a required field.
export function Required() {
  return (
    <span className="text-danger" aria-hidden="true">
      {' '}
      *
    </span>
  );
}

export function FieldLabel({ htmlFor, children, required }: { htmlFor: string; children: ReactNode; required?: boolean }) {
  return (
    <label className="form-label" htmlFor={htmlFor}>
      {children}
      {required && <Required />}
    </label>
  );
}

export function StoreSelect({
  id,
  value,
  onChange,
  stores,
  placeholder,
  disabledId,
}: {
  id: string;
  value: string;
  onChange: (id: string) => void;
  stores: readonly NamedStore[];
  placeholder: string;
  disabledId?: string;
}) {
  return (
    <select id={id} className="form-select" value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{placeholder}</option>
      {stores.map((s) => (
        <option key={s.id} value={s.id} disabled={s.id === disabledId}>
          {s.name}
        </option>
      ))}
    </select>
  );
}

export function variantChoices(options: readonly VariantOption[]): SearchSelectOption[] {
  return options.map((o) => ({ value: o.id, label: o.label }));
}

export function VariantPicker({
  id,
  value,
  onChange,
  choices,
  size,
}: {
  id: string;
  value: string;
  onChange: (id: string) => void;
  choices: SearchSelectOption[];
  size?: 'sm';
}) {
  return <SearchSelect id={id} value={value} onChange={onChange} options={choices} placeholder="Rechercher un produit…" size={size} />;
}

// A number input whose text is kept as typed; its quantity is read with the core's parser.
export function QuantityInput({
  id,
  value,
  onChange,
  min,
  max,
  placeholder,
  className = 'form-control',
  label,
}: {
  id?: string;
  value: string;
  onChange: (text: string) => void;
  min?: string;
  max?: string;
  placeholder?: string;
  className?: string;
  label?: string;
}) {
  return (
    <input
      id={id}
      type="number"
      step="any"
      min={min}
      max={max}
      className={className}
      placeholder={placeholder}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}
