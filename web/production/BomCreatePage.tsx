// A new recipe.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, PageTitle } from '../core/components';
import { createBom, fetchBoms, fetchProducts } from './api';
import { BomFormCard } from './BomFormCard';
import type { Bom } from './records';
import { EMPTY_BOM_FORM, variantOptions, type VariantOption } from './rules';

export function BomCreatePage() {
  const navigate = useNavigate();
  const [options, setOptions] = useState<VariantOption[]>([]);
  const [boms, setBoms] = useState<Bom[]>([]);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    Promise.all([fetchProducts(), fetchBoms()]).then(
      ([products, list]) => {
        if (!live) return;
        setOptions(variantOptions(products));
        setBoms(list);
      },
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <>
      <PageTitle title="Nouvelle nomenclature" pageTitle="Production" parentTo="/production/boms" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <BomFormCard
        title="Nouvelle nomenclature"
        submitLabel="Créer la nomenclature"
        initial={EMPTY_BOM_FORM}
        options={options}
        nextChoices={boms}
        onError={setError}
        onSubmit={async (body) => {
          try {
            await createBom(body);
            navigate('/production/boms');
          } catch (e) {
            setError(errorMessage(e));
            throw e;
          }
        }}
      />
    </>
  );
}
