// The dialog that creates every combination of two attribute lists in one call. Every close
// forgets what was typed and the result.
import { useState } from 'react';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, CheckField, Field, Modal, TextInput } from '../core/components';
import type { AttributeLabels } from '../core/records';
import { createVariantGrid } from './api';
import {
  EMPTY_GRID,
  combinationCount,
  countText,
  gridBody,
  gridExamples,
  gridLabels,
  gridResultText,
  gridSubmitDisabled,
  splitAttributeList,
  type GridFields,
} from './gridRules';
import type { VariantGridResult } from './records';

export interface VariantGridModalProps {
  open: boolean;
  productId: string;
  attributeLabels: AttributeLabels | null | undefined;
  onClose: () => void;
  onDone: () => void;
}

export function VariantGridModal({ open, productId, attributeLabels, onClose, onDone }: VariantGridModalProps) {
  const [fields, setFields] = useState<GridFields>(EMPTY_GRID);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<VariantGridResult | null>(null);
  const labels = gridLabels(attributeLabels);
  const examples = gridExamples(labels.first);
  const count = combinationCount(splitAttributeList(fields.first), splitAttributeList(fields.second));
  const set = <K extends keyof GridFields>(key: K, value: GridFields[K]) => setFields((f) => ({ ...f, [key]: value }));

  function close() {
    setFields(EMPTY_GRID);
    setError('');
    setResult(null);
    onClose();
  }

  async function onSubmit() {
    if (gridSubmitDisabled(fields, busy)) return;
    setBusy(true);
    setError('');
    try {
      setResult(await createVariantGrid(productId, gridBody(fields)));
      onDone();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  const footer = result ? (
    <button type="button" className="btn btn-light" onClick={close}>
      Fermer
    </button>
  ) : (
    <>
      <button type="button" className="btn btn-light" onClick={close}>
        Annuler
      </button>
      <button type="submit" form="variant-grid-form" className="btn btn-primary" disabled={gridSubmitDisabled(fields, busy)}>
        {busy ? 'Création…' : `Créer ${count} variante(s)`}
      </button>
    </>
  );

  return (
    <Modal open={open} onClose={close} title="Générer une grille de variantes" size="lg" footer={footer}>
      <div className="modal-body">
        {result ? (
          <div data-testid="grid-result">
            <p className="text-success fw-semibold">{gridResultText(result.created.length, result.skipped.length)}</p>
            {result.created.length > 0 && (
              <p>
                <strong>Créées :</strong> {result.created.join(' ; ')}
              </p>
            )}
            {result.skipped.length > 0 && (
              <p className="text-muted">
                <strong>Ignorées :</strong> {result.skipped.join(' ; ')}
              </p>
            )}
          </div>
        ) : (
          <form
            id="variant-grid-form"
            onSubmit={(e) => {
              e.preventDefault();
              void onSubmit();
            }}
          >
            {error && (
              <Alert tone="danger" onClose={() => setError('')}>
                {error}
              </Alert>
            )}
            <div className="row g-2">
              <div className="col-md-6">
                <Field label={`${labels.first}s (séparées par des virgules)`} htmlFor="grid-first">
                  <TextInput id="grid-first" placeholder={examples.first} value={fields.first} onChange={(v) => set('first', v)} />
                </Field>
              </div>
              <div className="col-md-6">
                <Field label={`${labels.second}s (séparées par des virgules)`} htmlFor="grid-second">
                  <TextInput id="grid-second" placeholder={examples.second} value={fields.second} onChange={(v) => set('second', v)} />
                </Field>
              </div>
            </div>
            <Field
              label="Préfixe SKU (optionnel)"
              htmlFor="grid-prefix"
              hint={`Donne par exemple ${examples.sku}. Sans préfixe, pas de SKU.`}
            >
              <TextInput id="grid-prefix" placeholder="TS-COT" value={fields.sku_prefix} onChange={(v) => set('sku_prefix', v)} />
            </Field>
            <CheckField id="grid-negotiable" label="Prix négociable" checked={fields.negotiable} onChange={(v) => set('negotiable', v)} />
            <div className="row g-2">
              <div className="col-md-4">
                <Field label="Prix affiché (GNF) *" htmlFor="grid-display">
                  <AmountInput id="grid-display" value={fields.display_price} onChange={(v) => set('display_price', v)} />
                </Field>
              </div>
              <div className="col-md-4">
                <Field label="Prix plancher (GNF) *" htmlFor="grid-floor">
                  <AmountInput id="grid-floor" value={fields.floor_price} onChange={(v) => set('floor_price', v)} />
                </Field>
              </div>
              <div className="col-md-4">
                <Field label="Prix coûtant (GNF)" htmlFor="grid-cost">
                  <AmountInput id="grid-cost" value={fields.cost_price} onChange={(v) => set('cost_price', v)} />
                </Field>
              </div>
            </div>
            <p className="text-muted mb-0" data-testid="grid-count">
              {countText(count, labels)}
            </p>
          </form>
        )}
      </div>
    </Modal>
  );
}
