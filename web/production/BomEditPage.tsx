// The edit of a recipe: its output stays, and it is offered every recipe but itself as next step.
import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, ListLoading, PageTitle } from '../core/components';
import { fetchBom, fetchBoms, fetchProducts, updateBom } from './api';
import { BomFormCard } from './BomFormCard';
import type { Bom } from './records';
import { bomForm, EMPTY_BOM_FORM, labelOf, variantOptions, type VariantOption } from './rules';

interface Loaded {
  options: VariantOption[];
  boms: Bom[];
  bom: Bom | null;
}

export function BomEditPage() {
  const { bomId = '' } = useParams();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    Promise.all([fetchProducts(), fetchBoms(), fetchBom(bomId)]).then(
      ([products, boms, bom]) => live && setLoaded({ options: variantOptions(products), boms, bom }),
      (e: unknown) => {
        if (!live) return;
        setError(errorMessage(e));
        setLoaded({ options: [], boms: [], bom: null });
      },
    );
    return () => {
      live = false;
    };
  }, [bomId]);

  const bom = loaded?.bom ?? null;
  const choices = (loaded?.boms ?? []).filter((b) => b.id !== bomId).map((b) => ({ id: b.id, name: b.name }));
  // A next step deleted since it was chosen is still named, by its id.
  if (bom?.next_bom_id && !choices.some((c) => c.id === bom.next_bom_id)) choices.push({ id: bom.next_bom_id, name: bom.next_bom_id });

  return (
    <>
      <PageTitle title="Modifier une nomenclature" pageTitle="Production" parentTo="/production/boms" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      {loaded === null ? (
        <ListLoading />
      ) : (
        <BomFormCard
          key={bom?.id ?? 'none'}
          title="Modifier la nomenclature"
          submitLabel="Sauvegarder"
          initial={bom ? bomForm(bom) : EMPTY_BOM_FORM}
          options={loaded.options}
          nextChoices={choices}
          fixedOutput={bom ? labelOf(loaded.options, bom.output_variant_id) : ''}
          onError={setError}
          onSubmit={async (body) => {
            try {
              await updateBom(bomId, body);
              navigate('/production/boms');
            } catch (e) {
              setError(errorMessage(e));
              throw e;
            }
          }}
        />
      )}
    </>
  );
}
