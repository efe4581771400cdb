// Turns a variant into a variant of another product: it keeps its stock and history. The name
// clash and the unit mismatch are told here before the server is asked.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, Card, CheckField, Field, SearchSelect, Select, TextInput, optionsOf } from '../core/components';
import { fetchAllProducts, moveVariant } from './api';
import { activeVariants, moveConfirmLabel, moveNewName, nameClash, unitMismatch } from './gridRules';
import type { Product } from './records';

// The other products, fetched each time a panel opens; a failure is the panel's error.
export function useCandidateProducts(product: Product, onError: (text: string) => void): Product[] {
  const [candidates, setCandidates] = useState<Product[]>([]);
  useEffect(() => {
    let live = true;
    fetchAllProducts().then(
      (all) => live && setCandidates(all.filter((p) => p.id !== product.id)),
      (e) => live && onError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [product.id]);
  return candidates;
}

export function MoveVariantPanel({ product, onClose }: { product: Product; onClose: () => void }) {
  const navigate = useNavigate();
  const variants = activeVariants(product);
  const [sourceId, setSourceId] = useState(variants[0]?.id ?? '');
  const [targetId, setTargetId] = useState('');
  const [newName, setNewName] = useState(variants[0]?.name ?? '');
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const candidates = useCandidateProducts(product, setError);
  const options = useMemo(
    () =>
      optionsOf(
        candidates,
        (p) => p.id,
        (p) => p.name,
        (p) => 'unité : ' + p.base_unit,
      ),
    [candidates],
  );
  const source = variants.find((v) => v.id === sourceId) ?? variants[0];
  const target = candidates.find((p) => p.id === targetId);
  const clash = nameClash(target, newName);
  const mismatch = unitMismatch(product, target);
  const disabled = busy || !target || !confirmed || newName.trim() === '' || clash !== null || mismatch !== null;

  async function onMove() {
    if (disabled || !source || !target) return;
    setBusy(true);
    setError('');
    try {
      const moved = await moveVariant(source.id, target.id, moveNewName(source, newName));
      navigate('/products/' + moved.product_id);
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  }

  return (
    <Card title="Transformer en variante d'un autre produit" className="mb-3">
      <p className="text-muted small">La variante garde son stock et son historique. Les deux produits doivent avoir la même unité de stock.</p>
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {variants.length > 1 && (
        <Field label="Variante à déplacer" htmlFor="move-source" small>
          <Select
            id="move-source"
            className="form-select-sm"
            value={source?.id ?? ''}
            options={variants.map((v) => ({ value: v.id, label: v.name }))}
            onChange={(id) => {
              setSourceId(id);
              setNewName(variants.find((v) => v.id === id)?.name ?? '');
            }}
          />
        </Field>
      )}
      <Field label="Produit de destination" htmlFor="move-target" small>
        <SearchSelect id="move-target" size="sm" value={targetId} options={options} placeholder="Rechercher le produit…" onChange={setTargetId} />
      </Field>
      <Field label="Nom de la variante dans ce produit" htmlFor="move-name" small>
        <TextInput
          id="move-name"
          className={'form-control-sm' + (clash ? ' is-invalid' : '')}
          maxLength={120}
          value={newName}
          aria-describedby={clash ? 'move-name-clash' : undefined}
          onChange={setNewName}
        />
        {clash && (
          <div id="move-name-clash" className="invalid-feedback">
            {clash}
          </div>
        )}
      </Field>
      {mismatch && <div className="alert alert-warning py-2 small">{mismatch}</div>}
      <CheckField id="move-confirm" small label={moveConfirmLabel(variants.length)} checked={confirmed} onChange={setConfirmed} />
      <div className="d-flex gap-2">
        <button type="button" className="btn btn-sm btn-light" onClick={onClose}>
          Annuler
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={disabled} onClick={() => void onMove()}>
          {busy ? 'Déplacement…' : 'Déplacer'}
        </button>
      </div>
    </Card>
  );
}
