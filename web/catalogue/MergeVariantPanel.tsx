// Folds a duplicate record into the one to keep: its stock goes over through a factor, then it is
// deactivated; its history stays with it.
import { useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, Card, CheckField, Field, SearchSelect, Select, TextInput } from '../core/components';
import { mergeVariant } from './api';
import { activeVariants, factorLabel, factorUsable, MergeTargets, mergedText, plainFactor } from './gridRules';
import { useCandidateProducts } from './MoveVariantPanel';
import type { Product } from './records';

export function MergeVariantPanel({ product, onClose }: { product: Product; onClose: () => void }) {
  const navigate = useNavigate();
  const variants = activeVariants(product);
  const [sourceId, setSourceId] = useState(variants[0]?.id ?? '');
  const [targetId, setTargetId] = useState('');
  const [factor, setFactor] = useState('1');
  const [note, setNote] = useState('');
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const candidates = useCandidateProducts(product, setError);
  const options = useMemo(() => new MergeTargets(candidates), [candidates]);
  const source = variants.find((v) => v.id === sourceId) ?? variants[0];
  const target = useMemo(() => (targetId === '' ? undefined : options.find(targetId)), [options, targetId]);
  const packagings = target?.variant.packagings ?? [];
  const disabled = busy || !target || !confirmed || !factorUsable(factor);

  async function onMerge() {
    if (disabled || !source || !target) return;
    setBusy(true);
    setError('');
    try {
      const result = await mergeVariant({
        source_variant_id: source.id,
        target_variant_id: target.variant.id,
        factor,
        note: note === '' ? null : note,
      });
      window.alert(mergedText(result, target.product));
      navigate('/products/' + target.product.id);
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  }

  return (
    <Card title="Fusionner une fiche en doublon" className="mb-3">
      <p className="text-muted small">
        Le stock est transféré sur la fiche conservée, puis cette fiche est désactivée. L'historique reste attaché à cette fiche.
      </p>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {variants.length > 1 && (
        <Field label="Variante à fusionner" htmlFor="merge-source" small>
          <Select
            id="merge-source"
            className="form-select-sm"
            value={source?.id ?? ''}
            options={variants.map((v) => ({ value: v.id, label: v.name }))}
            onChange={setSourceId}
          />
        </Field>
      )}
      <Field label="Fiche à conserver" htmlFor="merge-target" small>
        <SearchSelect
          id="merge-target"
          size="sm"
          value={targetId}
          options={options}
          placeholder="Rechercher la fiche active…"
          onChange={(id) => {
            setTargetId(id);
            setFactor('1');
          }}
        />
      </Field>
      <Field label={factorLabel(product, target?.product)} htmlFor="merge-factor" small>
        <input
          id="merge-factor"
          type="number"
          min={0}
          step="any"
          className="form-control form-control-sm"
          value={factor}
          onChange={(e) => setFactor(e.target.value)}
        />
      </Field>
      {target && packagings.length > 0 && (
        <Field label="… ou reprendre un conditionnement de la fiche conservée" htmlFor="merge-packaging" small>
          <Select
            id="merge-packaging"
            className="form-select-sm"
            value=""
            options={[
              { value: '', label: '— choisir —' },
              ...packagings.map((k) => ({
                value: k.id,
                label: `1 ${product.base_unit} = 1 ${k.name} (${plainFactor(k.factor)} ${target.product.base_unit})`,
              })),
            ]}
            onChange={(id) => {
              const chosen = packagings.find((k) => k.id === id);
              if (chosen) setFactor(plainFactor(chosen.factor));
            }}
          />
        </Field>
      )}
      <Field label="Motif (optionnel)" htmlFor="merge-note" small>
        <TextInput
          id="merge-note"
          className="form-control-sm"
          maxLength={150}
          placeholder="ex. BC-00001 saisi sur l'ancienne fiche"
          value={note}
          onChange={setNote}
        />
      </Field>
      <CheckField
        id="merge-confirm"
        small
        label="Je confirme : cette fiche sera désactivée après transfert de son stock."
        checked={confirmed}
        onChange={setConfirmed}
      />
      <div className="d-flex gap-2">
        <button type="button" className="btn btn-sm btn-light" onClick={onClose}>
          Annuler
        </button>
        <button type="button" className="btn btn-sm btn-warning" disabled={disabled} onClick={() => void onMerge()}>
          {busy ? 'Fusion…' : 'Fusionner'}
        </button>
      </div>
    </Card>
  );
}
