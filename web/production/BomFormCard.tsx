// The recipe form of the creation and edit pages: output, yield, costs, shelf life, components,
// by-products and the next step of a chain.
import { useState } from 'react';
import { Link } from 'react-router-dom';
import { AmountInput, Card, Field, SearchSelect } from '../core/components';
import type { BomBody } from './records';
import { bomBody, type BomForm, type VariantOption } from './rules';

export interface BomFormCardProps {
  title: string;
  submitLabel: string;
  initial: BomForm;
  options: readonly VariantOption[];
  // The recipes offered as the next step.
  nextChoices: readonly { id: string; name: string }[];
  // The output's label when it may not change (the edit); the creation offers every variant.
  fixedOutput?: string;
  // Resolves once saved; rejects to keep the form as it is.
  onSubmit: (body: BomBody) => Promise<void>;
  onError: (message: string) => void;
}

interface LineRowProps {
  testId: string;
  id: string;
  label: string;
  placeholder: string;
  options: readonly { value: string; label: string }[];
  line: { variant: string; quantity: string };
  unit: string;
  quantityLabel: string;
  // By-products carry a note; components do not.
  note?: { value: string; label: string };
  onChange: (patch: { variant?: string; quantity?: string; note?: string }) => void;
  // Absent: the line cannot be taken out (the only component).
  onRemove?: () => void;
}

// One line of a recipe's list: the variant, its quantity per run with its unit, a note for a by-product.
function LineRow({ testId, id, label, placeholder, options, line, unit, quantityLabel, note, onChange, onRemove }: LineRowProps) {
  return (
    <div className="row g-2 align-items-center mb-2" data-testid={testId}>
      <div className={note ? 'col-md-5' : 'col-md-7'}>
        <label className="visually-hidden" htmlFor={id}>
          {label}
        </label>
        <SearchSelect id={id} value={line.variant} onChange={(v) => onChange({ variant: v })} options={[...options]} placeholder={placeholder} />
      </div>
      <div className={note ? 'col-md-2' : 'col-md-3'}>
        <div className="input-group">
          <input
            type="number"
            min={0.001}
            step="any"
            className="form-control"
            placeholder={note ? 'Qté' : undefined}
            aria-label={quantityLabel}
            value={line.quantity}
            onChange={(e) => onChange({ quantity: e.target.value })}
          />
          {unit && <span className="input-group-text">{unit}</span>}
        </div>
      </div>
      {note && (
        <div className="col-md-3">
          <input className="form-control" placeholder="Note (optionnel)" aria-label={note.label} value={note.value} onChange={(e) => onChange({ note: e.target.value })} />
        </div>
      )}
      <div className="col-md-2">
        {onRemove && (
          <button type="button" className="btn btn-outline-danger btn-sm" onClick={onRemove}>
            Retirer
          </button>
        )}
      </div>
    </div>
  );
}

export function BomFormCard({ title, submitLabel, initial, options, nextChoices, fixedOutput, onSubmit, onError }: BomFormCardProps) {
  const [form, setForm] = useState<BomForm>(initial);
  const [saving, setSaving] = useState(false);
  const unitOf = (variant: string) => options.find((o) => o.value === variant)?.unit ?? '';
  const selectOptions = options.map((o) => ({ value: o.value, label: o.label }));

  async function submit() {
    onError('');
    const made = bomBody(form, fixedOutput === undefined);
    if ('error' in made) {
      onError(made.error);
      return;
    }
    setSaving(true);
    try {
      await onSubmit(made.body);
    } catch {
      // The page shows why; the form stays for another try.
    } finally {
      setSaving(false);
    }
  }

  const setComponent = (i: number, patch: Partial<BomForm['components'][number]>) =>
    setForm((f) => ({ ...f, components: f.components.map((c, j) => (j === i ? { ...c, ...patch } : c)) }));
  const setByProduct = (i: number, patch: Partial<BomForm['byProducts'][number]>) =>
    setForm((f) => ({ ...f, byProducts: f.byProducts.map((c, j) => (j === i ? { ...c, ...patch } : c)) }));

  return (
    <Card
      title={title}
      actions={
        <Link to="/production/boms" className="btn btn-light btn-sm">
          <i className="ri-arrow-left-line me-1" />
          Retour
        </Link>
      }
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div className="row">
          <Field label="Nom" htmlFor="bom-name" col={4}>
            <input id="bom-name" className="form-control" placeholder="Recette Pain" value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </Field>
          <Field label="Produit fini" htmlFor="bom-output" col={5}>
            {fixedOutput === undefined ? (
              <SearchSelect id="bom-output" value={form.output} onChange={(v) => setForm({ ...form, output: v })} options={selectOptions} placeholder="Rechercher un produit…" />
            ) : (
              <input id="bom-output" className="form-control" value={fixedOutput} disabled readOnly />
            )}
          </Field>
          <Field label="Rendement / run" htmlFor="bom-yield" col={3}>
            <div className="input-group">
              <input id="bom-yield" type="number" min={0.001} step="any" className="form-control" value={form.yield} onChange={(e) => setForm({ ...form, yield: e.target.value })} />
              {unitOf(form.output) && <span className="input-group-text">{unitOf(form.output)}</span>}
            </div>
          </Field>
        </div>
        <div className="row">
          <Field label="Main d'œuvre / run (GNF)" htmlFor="bom-labor" col={4}>
            <AmountInput id="bom-labor" value={form.labor} onChange={(v) => setForm({ ...form, labor: v })} />
          </Field>
          <Field label="Frais généraux / run (GNF)" htmlFor="bom-overhead" col={4}>
            <AmountInput id="bom-overhead" value={form.overhead} onChange={(v) => setForm({ ...form, overhead: v })} />
          </Field>
          <Field label="Péremption (jours)" htmlFor="bom-shelf" col={4}>
            <input id="bom-shelf" type="number" min={1} className="form-control" placeholder="optionnel" value={form.shelf} onChange={(e) => setForm({ ...form, shelf: e.target.value })} />
          </Field>
        </div>

        <h6 className="mt-2">Composants (matières premières)</h6>
        {form.components.map((c, i) => (
          <LineRow
            key={i}
            testId="bom-component"
            id={'bom-component-' + i}
            label={'Composant ' + (i + 1)}
            placeholder="Rechercher une matière…"
            options={selectOptions}
            line={c}
            unit={unitOf(c.variant)}
            quantityLabel={'Quantité du composant ' + (i + 1)}
            onChange={(patch) => setComponent(i, patch)}
            onRemove={form.components.length > 1 ? () => setForm((f) => ({ ...f, components: f.components.filter((_, j) => j !== i) })) : undefined}
          />
        ))}
        <button type="button" className="btn btn-link px-0" onClick={() => setForm((f) => ({ ...f, components: [...f.components, { variant: '', quantity: '1' }] }))}>
          Ajouter un composant
        </button>

        <h6 className="mt-3">Co-produits (produits secondaires)</h6>
        {form.byProducts.map((b, i) => (
          <LineRow
            key={i}
            testId="bom-by-product"
            id={'bom-by-product-' + i}
            label={'Co-produit ' + (i + 1)}
            placeholder="Rechercher un co-produit…"
            options={selectOptions}
            line={b}
            unit={unitOf(b.variant)}
            quantityLabel={'Quantité du co-produit ' + (i + 1)}
            note={{ value: b.note, label: 'Note du co-produit ' + (i + 1) }}
            onChange={(patch) => setByProduct(i, patch)}
            onRemove={() => setForm((f) => ({ ...f, byProducts: f.byProducts.filter((_, j) => j !== i) }))}
          />
        ))}
        <button
          type="button"
          className="btn btn-link px-0"
          onClick={() => setForm((f) => ({ ...f, byProducts: [...f.byProducts, { variant: '', quantity: '1', note: '' }] }))}
        >
          Ajouter un co-produit
        </button>

        <div className="mt-3">
          <Field label="Étape suivante (chaîne BOM)" htmlFor="bom-next">
            <SearchSelect
              id="bom-next"
              clearable
              value={form.next}
              onChange={(v) => setForm({ ...form, next: v })}
              options={nextChoices.map((b) => ({ value: b.id, label: b.name }))}
              placeholder="— Aucune (BOM terminal) —"
            />
          </Field>
        </div>
        <div className="d-flex gap-2">
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? 'Enregistrement…' : submitLabel}
          </button>
          <Link to="/production/boms" className="btn btn-light">
            Annuler
          </Link>
        </div>
      </form>
    </Card>
  );
}
