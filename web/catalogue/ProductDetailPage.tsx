// The product sheet: its photo and attributes with their editing, its duplication and deletion,
// its variants (add, inline edit, photos, delete-or-deactivate, reactivation, the grid), the move
// and merge panels, and the cards of packagings, tiers, packs and vehicle compatibility. One busy flag serves every
// product and variant action; the cards and panels have their own.
import { startTransition, useCallback, useDeferredValue, useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { Alert, Card, PageTitle, PhotoUpload } from '../core/components';
import { deleteProduct, fetchProduct, fetchRefList, updateProduct, uploadProductImage } from './api';
import { TypeBadge } from './badges';
import { BundleCard } from './BundleCard';
import { activeVariants } from './gridRules';
import { InactiveVariantsList } from './InactiveVariantsList';
import { PackagingsCard } from './PackagingsCard';
import { ProductEditForm, ProductReadView, type RefLists } from './ProductInfo';
import type { CatalogueRefItem, Product } from './records';
import { deleteQuestion, deletedText, productEditValues, productUpdateBody, type ProductEditValues } from './rules';
import { VariantGridModal } from './VariantGridModal';
import { VehicleFitmentCard } from './VehicleFitmentCard';
import { VariantsCard } from './VariantsCard';
import { VariantTransferActions } from './VariantTransferActions';
import { WholesaleTiersCard } from './WholesaleTiersCard';

const NO_LISTS: RefLists = { categories: [], families: [], brands: [], collections: [], units: [] };

// `value` as it was at the last commit: a change reaches the caller in a render of its own, once
// every render of the change before it is on the page (a deferred value would join the table's
// deferred rows in their render).
function useCommitLater<T>(value: T): T {
  const [held, setHeld] = useState(value);
  useEffect(() => startTransition(() => setHeld(value)), [value]);
  return held;
}

export function ProductDetailPage() {
  const { id = '' } = useParams();
  return <ProductSheet key={id} id={id} />;
}

function ProductSheet({ id }: { id: string }) {
  const navigate = useNavigate();
  const { user } = useAuth();
  const [gridOpen, setGridOpen] = useState(false);
  const [product, setProduct] = useState<Product | null>(null);
  // A product that cannot be fetched: the page shows only this.
  const [loadError, setLoadError] = useState('');
  // A refused action: shown above the sheet, which stays.
  const [pageError, setPageError] = useState('');
  const [busy, setBusy] = useState(false);
  const [lists, setLists] = useState<RefLists>(NO_LISTS);
  const [edit, setEdit] = useState<ProductEditValues | null>(null);
  const [editError, setEditError] = useState('');
  // The cards under the variants table follow a change of the product once the table has it all:
  // after a grid of 100, the count and a screen of rows are drawn first, then the table's other
  // rows, then the packagings' two lists of 100 variants, the tiers' chooser and the 200 collapsed
  // pack and vehicle cards.
  const later = useCommitLater(useDeferredValue(product));

  const reload = useCallback(async () => {
    setProduct(await fetchProduct(id));
  }, [id]);

  useEffect(() => {
    let live = true;
    const quiet = (name: keyof RefLists) => fetchRefList(name).catch(() => [] as CatalogueRefItem[]);
    void Promise.all([
      fetchProduct(id).then(
        (p) => live && setProduct(p),
        (e) => live && setLoadError(errorMessage(e)),
      ),
      Promise.all([quiet('categories'), quiet('families'), quiet('brands'), quiet('collections'), quiet('units')]).then(
        ([categories, families, brands, collections, units]) => {
          if (live) setLists({ categories, families, brands, collections, units });
        },
      ),
    ]);
    return () => {
      live = false;
    };
  }, [id]);

  if (loadError) return <div className="alert alert-danger" role="alert">{loadError}</div>;
  if (!product) {
    return (
      <div className="d-flex justify-content-center py-5">
        <span className="spinner-border text-primary" role="status" aria-label="Chargement" />
      </div>
    );
  }

  async function onSave() {
    if (!edit || !product) return;
    setBusy(true);
    setEditError('');
    try {
      setProduct(await updateProduct(product.id, productUpdateBody(edit)));
      setEdit(null);
    } catch (e) {
      setEditError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function onDelete() {
    if (!product || !window.confirm(deleteQuestion(product.name))) return;
    setBusy(true);
    setPageError('');
    try {
      const reply = await deleteProduct(product.id);
      if (reply.mode === 'deactivated') window.alert(deletedText(product.name, reply.mode));
      navigate('/products');
    } catch (e) {
      setPageError(errorMessage(e));
      setBusy(false);
    }
  }

  const active = activeVariants(product);
  const activeCount = active.length;
  const laterProduct = later ?? product;
  const laterActive = later === product ? active : activeVariants(laterProduct);

  return (
    <>
      <PageTitle title={product.name} pageTitle="Produits" parentTo="/products" />
      {pageError && (
        <Alert tone="danger" onClose={() => setPageError('')}>
          {pageError}
        </Alert>
      )}
      <div className="row">
        <div className="col-lg-4">
          <Card title="Fiche produit">
            <div className="d-flex flex-column align-items-center mb-3">
              <PhotoUpload
                size={100}
                label={product.name}
                imageUrl={product.image_url}
                onUpload={async (file) => {
                  const reply = await uploadProductImage(product.id, file);
                  setProduct((p) => (p ? { ...p, image_url: reply.image_url } : p));
                }}
              />
              {!edit && (
                <>
                  <h5 className="mt-2 mb-1 text-center">{product.name}</h5>
                  <TypeBadge type={product.product_type} />
                  <div className="small text-muted mt-1">Cliquer sur la photo pour la modifier</div>
                </>
              )}
            </div>
            {edit ? (
              <ProductEditForm
                values={edit}
                lists={lists}
                error={editError}
                busy={busy}
                onChange={setEdit}
                onCloseError={() => setEditError('')}
                onSave={() => void onSave()}
                onCancel={() => {
                  setEdit(null);
                  setEditError('');
                }}
              />
            ) : (
              <ProductReadView
                product={product}
                busy={busy}
                onEdit={() => setEdit(productEditValues(product))}
                onDuplicate={() => navigate('/products/new', { state: { duplicateFrom: product } })}
                onDelete={() => void onDelete()}
              />
            )}
          </Card>
          <VariantTransferActions product={product} />
        </div>
        <div className="col-lg-8">
          <VariantsCard
            product={product}
            busy={busy}
            setBusy={setBusy}
            onProduct={setProduct}
            onReload={reload}
            onPageError={setPageError}
            onGrid={() => setGridOpen(true)}
          />
          <InactiveVariantsList product={product} activeCount={activeCount} onReactivated={reload} />
          <PackagingsCard variants={laterActive} stockUnit={laterProduct.base_unit} />
          <WholesaleTiersCard variants={laterActive} />
          {laterActive.map((v) => (
            <BundleCard key={v.id} variantId={v.id} label={laterProduct.name + ' — ' + v.name} isBundle={!!v.is_bundle} />
          ))}
          {laterActive.map((v) => (
            <VehicleFitmentCard key={v.id} variantId={v.id} label={laterProduct.name + ' — ' + v.name} />
          ))}
        </div>
      </div>
      <VariantGridModal
        open={gridOpen}
        productId={product.id}
        attributeLabels={user?.attribute_labels}
        onClose={() => setGridOpen(false)}
        onDone={() => void reload().catch((e) => setPageError(errorMessage(e)))}
      />
    </>
  );
}

