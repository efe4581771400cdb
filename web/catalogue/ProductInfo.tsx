// The "Fiche produit" card's two modes: the product's attributes, and their edit form.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { Alert, CheckField, Field, Select, TextInput } from '../core/components';
import { ActiveBadge } from './badges';
import { DIMENSION_MODES, DIMENSION_MODE_LABELS, PRODUCT_TYPES, PRODUCT_TYPE_LABELS, type CatalogueRefItem, type DimensionMode, type Product } from './records';
import { nameOptions, withSoldByWeight, type ProductEditValues } from './rules';

const TYPE_OPTIONS = PRODUCT_TYPES.map((t) => ({ value: t, label: PRODUCT_TYPE_LABELS[t] }));
const DIMENSION_OPTIONS = DIMENSION_MODES.map((m) => ({ value: m, label: DIMENSION_MODE_LABELS[m] }));
const PRECISION_OPTIONS = [
  { value: 0, label: '0 (entier)' },
  { value: 2, label: '2' },
  { value: 3, label: '3' },
];

export interface RefLists {
  categories: CatalogueRefItem[];
  families: CatalogueRefItem[];
  brands: CatalogueRefItem[];
  collections: CatalogueRefItem[];
  units: CatalogueRefItem[];
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <tr>
      <th scope="row" className="text-muted fw-normal">
        {label}
      </th>
      <td className="text-end">{children}</td>
    </tr>
  );
}

export function ProductReadView({
  product,
  busy,
  onEdit,
  onDuplicate,
  onDelete,
}: {
  product: Product;
  busy: boolean;
  onEdit: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}) {
  const dimension = DIMENSION_MODE_LABELS[product.dimension_mode as DimensionMode] ?? product.dimension_mode ?? '-';
  return (
    <>
      <table className="table table-sm mb-2">
        <tbody>
          <Row label="Statut">
            <ActiveBadge active={product.is_active !== false} />
          </Row>
          <Row label="Catégorie">{product.category || '-'}</Row>
          <Row label="Famille">{product.family || '-'}</Row>
          <Row label="Marque">{product.brand || '-'}</Row>
          <Row label="Collection">{product.collection || '-'}</Row>
          <Row label="Unité">{product.unit || '-'}</Row>
          <Row label="Unité de stock">
            {product.base_unit}
            {product.quantity_precision > 0 && <span className="text-muted"> ({product.quantity_precision} déc.)</span>}
          </Row>
          <Row label="Dimension">{dimension}</Row>
          <Row label="Vendu au poids">{product.sold_by_weight ? 'Oui' : 'Non'}</Row>
        </tbody>
      </table>
      {product.description && <p className="small mb-2">{product.description}</p>}
      <div className="d-flex flex-wrap gap-2">
        <Link to="/products" className="btn btn-sm btn-light">
          <i className="ri-arrow-left-line me-1" />
          Retour
        </Link>
        <button type="button" className="btn btn-sm btn-primary" onClick={onEdit}>
          <i className="ri-pencil-line me-1" />
          Modifier
        </button>
        <button type="button" className="btn btn-sm btn-light" onClick={onDuplicate}>
          <i className="ri-file-copy-line me-1" />
          Dupliquer
        </button>
        <button
          type="button"
          className="btn btn-sm btn-soft-danger"
          disabled={busy}
          onClick={onDelete}
          title="Supprimer le produit"
          aria-label="Supprimer le produit"
        >
          <i className="ri-delete-bin-line" />
        </button>
      </div>
    </>
  );
}

export function ProductEditForm({
  values,
  lists,
  error,
  busy,
  onChange,
  onCloseError,
  onSave,
  onCancel,
}: {
  values: ProductEditValues;
  lists: RefLists;
  error: string;
  busy: boolean;
  onChange: (v: ProductEditValues) => void;
  onCloseError: () => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const set = <K extends keyof ProductEditValues>(key: K, value: ProductEditValues[K]) => onChange({ ...values, [key]: value });
  const ref = (id: string, label: string, key: 'category' | 'family' | 'brand' | 'collection', list: CatalogueRefItem[], placeholder = 'libre') => (
    <Field label={label} htmlFor={id} small>
      {list.length > 0 ? (
        <Select id={id} className="form-select-sm" value={values[key]} options={nameOptions(list, values[key], '—')} onChange={(v) => set(key, v)} />
      ) : (
        <TextInput id={id} className="form-control-sm" placeholder={placeholder} value={values[key]} onChange={(v) => set(key, v)} />
      )}
    </Field>
  );
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      {error && (
        <Alert tone="danger" onClose={onCloseError}>
          {error}
        </Alert>
      )}
      <Field label="Nom" htmlFor="pe-name" small>
        <TextInput id="pe-name" className="form-control-sm" value={values.name} onChange={(v) => set('name', v)} />
      </Field>
      <Field label="Type" htmlFor="pe-type" small>
        <Select id="pe-type" className="form-select-sm" value={values.product_type} options={TYPE_OPTIONS} onChange={(v) => set('product_type', v)} />
      </Field>
      {ref('pe-category', 'Catégorie', 'category', lists.categories)}
      {ref('pe-family', 'Famille', 'family', lists.families)}
      {ref('pe-brand', 'Marque', 'brand', lists.brands)}
      {ref('pe-collection', 'Collection / saison', 'collection', lists.collections, 'ex : Hiver 2026')}
      <Field label="Unité (libre)" htmlFor="pe-unit" small>
        <Select id="pe-unit" className="form-select-sm" value={values.unit} options={nameOptions(lists.units, values.unit, '—')} onChange={(v) => set('unit', v)} />
      </Field>
      <div className="row g-2">
        <div className="col-5">
          <Field
            label={
              <>
                Unité de stock <span className="text-muted">(sac, m², kg...)</span>
              </>
            }
            htmlFor="pe-base-unit"
            small
          >
            <Select id="pe-base-unit" className="form-select-sm" value={values.base_unit} options={nameOptions(lists.units, values.base_unit)} onChange={(v) => set('base_unit', v)} />
          </Field>
        </div>
        <div className="col-3">
          <Field label="Décimales" htmlFor="pe-precision" small>
            <Select id="pe-precision" className="form-select-sm" value={values.quantity_precision} options={PRECISION_OPTIONS} onChange={(v) => set('quantity_precision', v)} />
          </Field>
        </div>
        <div className="col-4">
          <Field label="Dimension" htmlFor="pe-dimension" small>
            <Select id="pe-dimension" className="form-select-sm" value={values.dimension_mode} options={DIMENSION_OPTIONS} onChange={(v) => set('dimension_mode', v)} />
          </Field>
        </div>
      </div>
      <Field label="Description" htmlFor="pe-description" small>
        <textarea id="pe-description" className="form-control form-control-sm" rows={2} value={values.description} onChange={(e) => set('description', e.target.value)} />
      </Field>
      <CheckField id="pe-weight" small label="Vendu au poids" checked={values.sold_by_weight} onChange={(on) => onChange(withSoldByWeight(values, on))} />
      <CheckField id="pe-active" small label="Actif" checked={values.is_active} onChange={(v) => set('is_active', v)} />
      <div className="d-flex gap-2">
        <button type="submit" className="btn btn-sm btn-primary" disabled={busy || values.name === ''}>
          Enregistrer
        </button>
        <button type="button" className="btn btn-sm btn-light" onClick={onCancel}>
          Annuler
        </button>
      </div>
    </form>
  );
}

