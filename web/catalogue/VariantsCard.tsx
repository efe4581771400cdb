// The "Variantes ({n})" card: the add form, the table of active variants with their photos, one
// inline edit at a time, and the delete-or-deactivate.
import { useDeferredValue, useState, type ReactNode } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, CheckField, Field, PhotoUpload, TextInput } from '../core/components';
import { formatGnf } from '../core/format';
import { createVariant, deleteVariant, updateVariant, uploadVariantImage } from './api';
import { isStockOnlyType, type Product, type Variant } from './records';
import {
  EMPTY_VARIANT_FORM,
  VARIANT_DEACTIVATED_TEXT,
  newVariantBody,
  variantFormValues,
  variantUpdateBody,
  type VariantFormValues,
} from './rules';

function VariantFields({
  prefix,
  values,
  stockOnly,
  onChange,
}: {
  prefix: string;
  values: VariantFormValues;
  stockOnly: boolean;
  onChange: (v: VariantFormValues) => void;
}) {
  const set = <K extends keyof VariantFormValues>(key: K, value: VariantFormValues[K]) => onChange({ ...values, [key]: value });
  const amount = (key: 'display_price' | 'floor_price' | 'cost_price' | 'wholesale_price', label: ReactNode, placeholder?: string) => (
    <div className="col-md-3">
      <Field label={label} htmlFor={prefix + key} small>
        <AmountInput id={prefix + key} className="form-control form-control-sm" placeholder={placeholder} value={values[key]} onChange={(v) => set(key, v)} />
      </Field>
    </div>
  );
  return (
    <>
      <div className="row g-2">
        <div className="col-md-4">
          <Field label="Nom variante" htmlFor={prefix + 'name'} small>
            <TextInput id={prefix + 'name'} className="form-control-sm" placeholder="Standard" value={values.name} onChange={(v) => set('name', v)} />
          </Field>
        </div>
        <div className="col-md-4">
          <Field label="SKU" htmlFor={prefix + 'sku'} small>
            <TextInput id={prefix + 'sku'} className="form-control-sm" placeholder="optionnel" value={values.sku} onChange={(v) => set('sku', v)} />
          </Field>
        </div>
        <div className="col-md-4">
          <Field label="Code-barres" htmlFor={prefix + 'barcode'} small>
            <TextInput id={prefix + 'barcode'} className="form-control-sm" placeholder="optionnel" value={values.barcode} onChange={(v) => set('barcode', v)} />
          </Field>
        </div>
      </div>
      <div className="row g-2">
        {!stockOnly && amount('display_price', 'Prix affiché (GNF)')}
        {!stockOnly && amount('floor_price', 'Prix plancher (GNF)')}
        {amount('cost_price', 'Prix coûtant (GNF)')}
        {amount(
          'wholesale_price',
          <>
            Prix gros fixe (GNF) <span className="text-muted">— fallback B2B</span>
          </>,
          'optionnel',
        )}
      </div>
      <Field label="Description" htmlFor={prefix + 'description'} small>
        <TextInput id={prefix + 'description'} className="form-control-sm" placeholder="optionnel" value={values.description} onChange={(v) => set('description', v)} />
      </Field>
      <CheckField id={prefix + 'negotiable'} small label="Négociable" checked={values.negotiable} onChange={(v) => set('negotiable', v)} />
    </>
  );
}

// More than a screen of rows: a row is at least 57 px high (its 48 px photo).
const FIRST_ROWS = 20;

export function VariantsCard({
  product,
  busy,
  setBusy,
  onProduct,
  onReload,
  onPageError,
  onGrid,
}: {
  product: Product;
  busy: boolean;
  setBusy: (b: boolean) => void;
  onProduct: (update: (p: Product | null) => Product | null) => void;
  onReload: () => Promise<void>;
  onPageError: (text: string) => void;
  onGrid: () => void;
}) {
  const [adding, setAdding] = useState<VariantFormValues | null>(null);
  const [addError, setAddError] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editValues, setEditValues] = useState<VariantFormValues>(EMPTY_VARIANT_FORM);
  const [editError, setEditError] = useState('');
  const stockOnly = isStockOnlyType(product.product_type);
  const active = product.variants.filter((v) => v.is_active !== false);
  const columnCount = 11;
  // Many rows arriving at once (a grid of 100) are drawn a screen first, with the count, and the
  // rest in the render after: each row is some 25 elements to make.
  const drawnBefore = useDeferredValue(active.length);
  const drawn = active.length > drawnBefore + FIRST_ROWS ? active.slice(0, drawnBefore + FIRST_ROWS) : active;

  async function onAdd() {
    if (!adding) return;
    setBusy(true);
    setAddError('');
    try {
      const made = await createVariant(product.id, newVariantBody(adding, stockOnly));
      onProduct((p) => (p ? { ...p, variants: [...p.variants, made] } : p));
      setAdding(null);
    } catch (e) {
      setAddError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onSaveEdit(v: Variant) {
    setBusy(true);
    setEditError('');
    try {
      const saved = await updateVariant(v.id, variantUpdateBody(editValues));
      onProduct((p) => (p ? { ...p, variants: p.variants.map((x) => (x.id === v.id ? { ...x, ...saved } : x)) } : p));
      setEditingId(null);
    } catch (e) {
      setEditError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onDelete(v: Variant) {
    if (!window.confirm(`Supprimer la variante « ${v.name} » ?`)) return;
    setBusy(true);
    onPageError('');
    try {
      const reply = await deleteVariant(v.id);
      if (reply.mode === 'deactivated') window.alert(VARIANT_DEACTIVATED_TEXT);
      if (editingId === v.id) setEditingId(null);
      await onReload();
    } catch (e) {
      onPageError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const header = adding ? undefined : (
    <div className="d-flex gap-2">
      <button type="button" className="btn btn-sm btn-soft-primary" onClick={onGrid}>
        <i className="ri-grid-line me-1" />
        Générer une grille
      </button>
      <button
        type="button"
        className="btn btn-sm btn-primary"
        onClick={() => {
          setAdding(EMPTY_VARIANT_FORM);
          setAddError('');
          setEditingId(null);
        }}
      >
        <i className="ri-add-line me-1" />
        Ajouter une variante
      </button>
    </div>
  );

  const addDisabled = busy || (!!adding && !stockOnly && (adding.display_price === '' || adding.floor_price === ''));
  const editDisabled =
    busy || editValues.name === '' || editValues.display_price === '' || editValues.floor_price === '';
  const price = (amount: string) => (stockOnly ? '—' : formatGnf(amount));

  return (
    <Card title={`Variantes (${active.length})`} actions={header} className="mb-3">
      {adding && (
        <form
          className="bg-light rounded p-3 mb-3"
          data-testid="variant-add-form"
          onSubmit={(e) => {
            e.preventDefault();
            void onAdd();
          }}
        >
          {addError && (
            <Alert tone="danger" onClose={() => setAddError('')}>
              {addError}
            </Alert>
          )}
          <VariantFields prefix="va-" values={adding} stockOnly={stockOnly} onChange={setAdding} />
          <div className="d-flex gap-2">
            <button type="submit" className="btn btn-sm btn-primary" disabled={addDisabled}>
              Ajouter
            </button>
            <button type="button" className="btn btn-sm btn-light" onClick={() => setAdding(null)}>
              Annuler
            </button>
          </div>
        </form>
      )}
      <div className="table-responsive">
        <table className="table table-sm align-middle mb-0">
          <thead className="table-light">
            <tr>
              <th scope="col">Photo</th>
              <th scope="col">Nom</th>
              <th scope="col">SKU</th>
              <th scope="col">Code-barres</th>
              <th scope="col" className="text-end">Affiché</th>
              <th scope="col" className="text-end">Plancher</th>
              <th scope="col" className="text-end">Coûtant</th>
              <th scope="col" className="text-end">Prix gros</th>
              <th scope="col">Nég.</th>
              <th scope="col" colSpan={2}>
                <span className="visually-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {active.length === 0 && (
              <tr>
                <td colSpan={columnCount} className="text-center text-muted py-3">
                  Aucune variante.
                </td>
              </tr>
            )}
            {drawn.map((v) => (
              <VariantRows
                key={v.id}
                variant={v}
                product={product}
                editing={editingId === v.id}
                busy={busy}
                deletable={active.length > 1}
                price={price}
                columnCount={columnCount}
                onPhoto={async (file) => {
                  const reply = await uploadVariantImage(v.id, file);
                  onProduct((p) =>
                    p ? { ...p, variants: p.variants.map((x) => (x.id === v.id ? { ...x, image_url: reply.image_url } : x)) } : p,
                  );
                }}
                onToggleEdit={() => {
                  if (editingId === v.id) {
                    setEditingId(null);
                    return;
                  }
                  setEditingId(v.id);
                  setEditValues(variantFormValues(v));
                  setEditError('');
                }}
                onDelete={() => void onDelete(v)}
                editor={
                  <form
                    onSubmit={(e) => {
                      e.preventDefault();
                      void onSaveEdit(v);
                    }}
                  >
                    {editError && (
                      <Alert tone="danger" onClose={() => setEditError('')}>
                        {editError}
                      </Alert>
                    )}
                    <VariantFields prefix="ve-" values={editValues} stockOnly={stockOnly} onChange={setEditValues} />
                    <div className="d-flex gap-2">
                      <button type="submit" className="btn btn-sm btn-primary" disabled={editDisabled}>
                        Enregistrer
                      </button>
                      <button type="button" className="btn btn-sm btn-light" onClick={() => setEditingId(null)}>
                        Annuler
                      </button>
                    </div>
                  </form>
                }
              />
            ))}
          </tbody>
        </table>
      </div>
    </Card>
  );
}

function VariantRows({
  variant: v,
  product,
  editing,
  busy,
  deletable,
  price,
  columnCount,
  onPhoto,
  onToggleEdit,
  onDelete,
  editor,
}: {
  variant: Variant;
  product: Product;
  editing: boolean;
  busy: boolean;
  deletable: boolean;
  price: (amount: string) => string;
  columnCount: number;
  onPhoto: (file: File) => Promise<void>;
  onToggleEdit: () => void;
  onDelete: () => void;
  editor: ReactNode;
}) {
  return (
    <>
      <tr data-testid="variant-row">
        <td>
          <PhotoUpload size={48} label={product.name + ' — ' + v.name} imageUrl={v.image_url} onUpload={onPhoto} />
        </td>
        <td>
          <div className="fw-semibold">{v.name}</div>
          {v.description && <div className="small text-muted">{v.description}</div>}
        </td>
        <td>{v.sku || '-'}</td>
        <td>{v.barcode || '-'}</td>
        <td className="text-end">{price(v.display_price)}</td>
        <td className="text-end">{price(v.floor_price)}</td>
        <td className="text-end">{formatGnf(v.cost_price ?? '0')}</td>
        <td className="text-end">{v.wholesale_price ? formatGnf(v.wholesale_price) : <span className="text-muted">—</span>}</td>
        <td>
          {v.negotiable ? (
            <span className="badge bg-info-subtle text-info">Oui</span>
          ) : (
            <span className="badge bg-secondary-subtle text-secondary">Non</span>
          )}
        </td>
        <td className="text-end">
          <button
            type="button"
            className="btn btn-sm btn-soft-primary"
            title="Modifier cette variante"
            aria-label="Modifier cette variante"
            aria-expanded={editing}
            onClick={onToggleEdit}
          >
            <i className={editing ? 'ri-close-line' : 'ri-pencil-line'} />
          </button>
        </td>
        <td>
          <button
            type="button"
            className="btn btn-sm btn-soft-danger"
            title="Supprimer cette variante"
            aria-label="Supprimer cette variante"
            disabled={busy || !deletable}
            onClick={onDelete}
          >
            <i className="ri-delete-bin-line" />
          </button>
        </td>
      </tr>
      {editing && (
        <tr className="table-warning" data-testid="variant-edit-row">
          <td colSpan={columnCount}>{editor}</td>
        </tr>
      )}
    </>
  );
}
