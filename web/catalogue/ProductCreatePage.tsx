// A new product with its first variant, or the copy of a product given as `duplicateFrom` with its
// other variants and their packagings. A copy that fails half-way is resumed, never made twice.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, CheckField, Field, PageTitle, Select, TextAreaField, TextField } from '../core/components';
import { createProduct, createVariant, fetchRefList, replacePackagings } from './api';
import { DIMENSION_MODES, DIMENSION_MODE_LABELS, PRODUCT_TYPES, PRODUCT_TYPE_LABELS, isStockOnlyType, type CatalogueRefItem, type Product } from './records';
import {
  CreationStepError,
  MISSING_FIELDS_TEXT,
  NO_PROGRESS,
  createFieldsFrom,
  duplicationStrip,
  missingFields,
  nameOptions,
  otherVariantsLine,
  runCreation,
  stepLabel,
  withSoldByWeight,
  type CreateFields,
  type CreationProgress,
} from './rules';

const TYPE_OPTIONS = PRODUCT_TYPES.map((t) => ({ value: t, label: PRODUCT_TYPE_LABELS[t] }));
const DIMENSION_OPTIONS = DIMENSION_MODES.map((m) => ({ value: m, label: DIMENSION_MODE_LABELS[m] }));
const PRECISION_OPTIONS = [
  { value: 0, label: '0 (entier)' },
  { value: 2, label: '2' },
  { value: 3, label: '3' },
];

interface RefLists {
  categories: CatalogueRefItem[];
  families: CatalogueRefItem[];
  brands: CatalogueRefItem[];
  units: CatalogueRefItem[];
}

const NO_LISTS: RefLists = { categories: [], families: [], brands: [], units: [] };

function sourceOf(state: unknown): Product | null {
  const from = (state as { duplicateFrom?: unknown } | null)?.duplicateFrom;
  return from && typeof from === 'object' && Array.isArray((from as Product).variants) ? (from as Product) : null;
}

function SettingsLink({ children }: { children: ReactNode }) {
  return (
    <div className="form-text">
      <a href="/products/settings" target="_blank" rel="noreferrer">
        {children}
      </a>
    </div>
  );
}

export function ProductCreatePage() {
  const location = useLocation();
  const navigate = useNavigate();
  const [source] = useState(() => sourceOf(location.state));
  const [fields, setFields] = useState<CreateFields>(() => createFieldsFrom(source));
  const [lists, setLists] = useState<RefLists>(NO_LISTS);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  // What a failed creation did: the next submission goes on from there.
  const progress = useRef<CreationProgress>(NO_PROGRESS);
  const [madeId, setMadeId] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const quiet = (name: keyof RefLists) => fetchRefList(name).catch(() => [] as CatalogueRefItem[]);
    void Promise.all([quiet('categories'), quiet('families'), quiet('brands'), quiet('units')]).then(
      ([categories, families, brands, units]) => {
        if (live) setLists({ categories, families, brands, units });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const set = <K extends keyof CreateFields>(key: K, value: CreateFields[K]) => setFields((f) => ({ ...f, [key]: value }));
  const stockOnly = isStockOnlyType(fields.product_type);

  async function onSubmit() {
    setError('');
    if (progress.current.done === 0 && missingFields(fields)) {
      setError(MISSING_FIELDS_TEXT);
      return;
    }
    setSaving(true);
    try {
      const done = await runCreation(fields, source, progress.current, { createProduct, createVariant, replacePackagings });
      progress.current = done;
      navigate('/products/' + encodeURIComponent(done.productId!));
    } catch (e) {
      if (e instanceof CreationStepError) {
        progress.current = e.progress;
        setMadeId(e.progress.productId);
        const text = errorMessage(e.cause);
        setError(e.step.kind === 'product' ? text : stepLabel(e.step, source) + ' : ' + text);
      } else {
        setError(errorMessage(e));
      }
      setSaving(false);
    }
  }

  function refField(
    id: string,
    label: string,
    key: 'category' | 'family' | 'brand',
    list: CatalogueRefItem[],
    placeholder: string,
    create: string,
  ) {
    return (
      <Field label={label} htmlFor={id} col={4}>
        {list.length > 0 ? (
          <Select id={id} value={fields[key]} options={nameOptions(list, fields[key], '-- choisir --')} onChange={(v) => set(key, v)} />
        ) : (
          <>
            <input id={id} className="form-control" value={fields[key]} placeholder={placeholder} onChange={(e) => set(key, e.target.value)} />
            <SettingsLink>{create}</SettingsLink>
          </>
        )}
      </Field>
    );
  }

  const back = (
    <Link to="/products" className="btn btn-sm btn-light">
      <i className="ri-arrow-left-line me-1" />
      Retour
    </Link>
  );
  const others = source && otherVariantsLine(source);

  return (
    <>
      <PageTitle title={source ? 'Dupliquer un produit' : 'Nouveau produit'} pageTitle="Produits" parentTo="/products" />
      {source && (
        <div className="alert alert-info" data-testid="duplication-strip">
          {duplicationStrip(source.name)}
        </div>
      )}
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
          {madeId && (
            <div className="mt-1">
              <Link to={'/products/' + encodeURIComponent(madeId)}>Ouvrir la copie déjà créée</Link>
            </div>
          )}
        </Alert>
      )}
      <Card title="Informations produit" actions={back}>
        <form
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void onSubmit();
          }}
        >
          <div className="row">
            <TextField id="pc-name" col={8} label="Nom *" placeholder="Pain de mie" value={fields.name} onChange={(v) => set('name', v)} />
            <Field label="Type de produit *" htmlFor="pc-type" col={4}>
              <Select id="pc-type" value={fields.product_type} options={TYPE_OPTIONS} onChange={(v) => set('product_type', v)} />
            </Field>
          </div>
          <div className="row">
            {refField('pc-category', 'Catégorie', 'category', lists.categories, 'Boulangerie', 'Créer des catégories')}
            {refField('pc-family', 'Famille / Rayon', 'family', lists.families, 'Alimentaire', 'Créer des familles')}
            {refField('pc-brand', 'Marque', 'brand', lists.brands, 'Marque Maison', 'Créer des marques')}
          </div>
          <div className="row">
            <Field label="Unite de mesure (libre)" htmlFor="pc-unit" col={3}>
              <Select id="pc-unit" value={fields.unit} options={nameOptions(lists.units, fields.unit, '-- choisir --')} onChange={(v) => set('unit', v)} />
              {lists.units.length === 0 && <SettingsLink>Créer des unités</SettingsLink>}
            </Field>
            <Field label="Unite de stock *" htmlFor="pc-base-unit" col={3}>
              <Select id="pc-base-unit" value={fields.base_unit} options={nameOptions(lists.units, fields.base_unit)} onChange={(v) => set('base_unit', v)} />
            </Field>
            <Field label="Decimales" htmlFor="pc-precision" col={2}>
              <Select id="pc-precision" value={fields.quantity_precision} options={PRECISION_OPTIONS} onChange={(v) => set('quantity_precision', v)} />
            </Field>
            <Field label="Dimension" htmlFor="pc-dimension" col={4}>
              <Select id="pc-dimension" value={fields.dimension_mode} options={DIMENSION_OPTIONS} onChange={(v) => set('dimension_mode', v)} />
            </Field>
          </div>
          <CheckField id="pc-weight" label="Vendu au poids" checked={fields.sold_by_weight} onChange={(on) => setFields((f) => withSoldByWeight(f, on))} />
          <TextAreaField
            id="pc-description"
            label="Description"
            rows={3}
            placeholder="Ingredients, origine, conditions de conservation..."
            value={fields.description}
            onChange={(v) => set('description', v)}
          />
          <h6 className="mt-3">{source ? 'Première variante' : 'Variante initiale'}</h6>
          {others && <p className="text-muted small">{others}</p>}
          <div className="row">
            <TextField id="pc-vname" col={4} label="Nom variante" placeholder="Standard" value={fields.variant_name} onChange={(v) => set('variant_name', v)} />
            <TextField id="pc-sku" col={4} label="SKU" placeholder="SKU-001" value={fields.sku} onChange={(v) => set('sku', v)} />
            <TextField id="pc-barcode" col={4} label="Code-barres" placeholder="3760000000000" value={fields.barcode} onChange={(v) => set('barcode', v)} />
          </div>
          <TextField
            id="pc-vnote"
            label="Note variante (conditionnement, couleur...)"
            placeholder="Sac 25 kg"
            value={fields.variant_description}
            onChange={(v) => set('variant_description', v)}
          />
          <div className="row">
            {!stockOnly && (
              <>
                <Field label="Prix affiche (GNF) *" htmlFor="pc-display" col={4}>
                  <AmountInput id="pc-display" placeholder="10000" value={fields.display_price} onChange={(v) => set('display_price', v)} />
                </Field>
                <Field label="Prix plancher (GNF) *" htmlFor="pc-floor" col={4}>
                  <AmountInput id="pc-floor" placeholder="8000" value={fields.floor_price} onChange={(v) => set('floor_price', v)} />
                </Field>
              </>
            )}
            <Field label="Prix coutant (GNF)" htmlFor="pc-cost" col={4}>
              <AmountInput id="pc-cost" placeholder="5000" value={fields.cost_price} onChange={(v) => set('cost_price', v)} />
            </Field>
          </div>
          <CheckField
            id="pc-negotiable"
            label="Prix negociable (l'agent peut proposer un rabais)"
            checked={fields.negotiable}
            onChange={(v) => set('negotiable', v)}
          />
          <div className="d-flex gap-2">
            <button type="submit" className="btn btn-primary" disabled={saving}>
              {saving && <span className="spinner-border spinner-border-sm me-1" aria-hidden="true" />}
              Creer le produit
            </button>
            <Link to="/products" className="btn btn-light">
              Annuler
            </Link>
          </div>
        </form>
      </Card>
    </>
  );
}
