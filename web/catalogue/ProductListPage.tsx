// The product list: its filters kept for the browser tab, the search over the loaded rows, the
// deletion and the way to a duplication.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, RowActionItem, RowActions, Select, type DataTableColumn } from '../core/components';
import { formatGnf } from '../core/format';
import { deleteProduct } from './api';
import { ActiveBadge, TypeBadge } from './badges';
import { takeProductList, takeProductListIfIn } from './early';
import { PRODUCT_TYPES, type Product } from './records';
import {
  DEFAULT_PRODUCT_FILTERS,
  deleteQuestion,
  deletedText,
  filterStripText,
  listPriceCell,
  loadProductListFilters,
  productSearchText,
  saveProductListFilters,
  shortDescription,
  typeLabel,
  type ProductListFilters,
} from './rules';

const STATUS_OPTIONS = [
  { value: 'active' as const, label: 'Actifs' },
  { value: 'inactive' as const, label: 'Inactifs' },
];

const TYPE_OPTIONS = [
  { value: '', label: 'Tous les types' },
  ...PRODUCT_TYPES.map((t) => ({ value: t as string, label: typeLabel(t) })),
];

const productId = (p: Product) => p.id;

function PriceCell({ product }: { product: Product }) {
  const cell = listPriceCell(product);
  return <>{typeof cell === 'string' ? cell : formatGnf(cell.amount)}</>;
}

export function ProductListPage() {
  const navigate = useNavigate();
  const [filters, setFilters] = useState<ProductListFilters>(() => loadProductListFilters());
  // A new key rebuilds the table: empty search box, first page, no sort.
  const [tableKey, setTableKey] = useState(0);
  const [rows, setRows] = useState<Product[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [deleting, setDeleting] = useState(false);
  const lastLoad = useRef(0);

  const change = useCallback((next: Partial<ProductListFilters>) => {
    setFilters((was) => {
      const merged = { ...was, ...next };
      saveProductListFilters(merged);
      return merged;
    });
  }, []);

  const load = useCallback(async (status: ProductListFilters['status'], type: string) => {
    const mine = ++lastLoad.current;
    // A list already in is drawn at once, in the commit that asks for it.
    const inHand = takeProductListIfIn(status === 'active', type);
    if (inHand) {
      setRows(inHand);
      setLoaded(true);
      return;
    }
    try {
      const list = await takeProductList(status === 'active', type);
      if (mine === lastLoad.current) setRows(list);
    } catch (e) {
      if (mine === lastLoad.current) setError(errorMessage(e));
    } finally {
      if (mine === lastLoad.current) setLoaded(true);
    }
  }, []);

  // A layout effect, not a passive one: a list already in is then drawn in the task that commits
  // the page, not after the frame's passive effects and a paint.
  useLayoutEffect(() => {
    void load(filters.status, filters.type);
  }, [filters.status, filters.type, load]);

  const onQueryChange = useCallback((query: string) => change({ query }), [change]);
  // Kept from one render to the next, so a keystroke redraws only the rows it brings in.
  const onRowClick = useCallback((p: Product) => navigate('/products/' + encodeURIComponent(p.id)), [navigate]);

  const onDelete = useCallback(
    async (product: Product) => {
      if (!window.confirm(deleteQuestion(product.name))) return;
      setError('');
      setSuccess('');
      setDeleting(true);
      try {
        const reply = await deleteProduct(product.id);
        setSuccess(deletedText(product.name, reply.mode));
        await load(filters.status, filters.type);
      } catch (e) {
        setError(errorMessage(e));
      } finally {
        setDeleting(false);
      }
    },
    [filters.status, filters.type, load],
  );

  const columns = useMemo<DataTableColumn<Product>[]>(
    () => [
      {
        key: 'name',
        header: 'Produit',
        sortable: true,
        value: (p) => p.name,
        render: (p) => (
          <>
            <div className="fw-semibold">{p.name}</div>
            {p.description && <div className="small text-muted">{shortDescription(p.description)}</div>}
          </>
        ),
      },
      { key: 'type', header: 'Type', render: (p) => <TypeBadge type={p.product_type} /> },
      { key: 'category', header: 'Categorie', render: (p) => p.category || '-' },
      { key: 'family', header: 'Famille', render: (p) => p.family || '-' },
      { key: 'collection', header: 'Collection', render: (p) => p.collection || '-' },
      { key: 'brand', header: 'Marque', render: (p) => p.brand || '-' },
      { key: 'variants', header: 'Var.', render: (p) => p.variants.length },
      {
        key: 'price',
        header: 'Prix affiche',
        headerClassName: 'text-end',
        className: 'text-end',
        render: (p) => <PriceCell product={p} />,
      },
      { key: 'status', header: 'Statut', render: (p) => <ActiveBadge active={p.is_active !== false} /> },
      {
        key: 'actions',
        header: 'Actions',
        headerClassName: 'text-end',
        className: 'text-end',
        render: (p) => (
          // The menu's clicks are its own, never the row's.
          <span onClick={(e) => e.stopPropagation()}>
            <RowActions>
              <RowActionItem icon="ri-eye-line" label="Voir la fiche" to={'/products/' + encodeURIComponent(p.id)} />
              <RowActionItem
                icon="ri-file-copy-line"
                label="Dupliquer"
                onClick={() => navigate('/products/new', { state: { duplicateFrom: p } })}
              />
              <RowActionItem
                icon="ri-delete-bin-line"
                label="Supprimer"
                tone="danger"
                disabled={deleting}
                onClick={() => void onDelete(p)}
              />
            </RowActions>
          </span>
        ),
      },
    ],
    [deleting, navigate, onDelete],
  );

  const strip = filterStripText(filters);

  const selects = (
    <>
      <Select
        className="form-select-sm w-auto"
        aria-label="Statut"
        value={filters.status}
        options={STATUS_OPTIONS}
        onChange={(status) => change({ status })}
      />
      <Select
        className="form-select-sm w-auto"
        aria-label="Type de produit"
        value={filters.type}
        options={TYPE_OPTIONS}
        onChange={(type) => change({ type })}
      />
    </>
  );

  const actions = (
    <Link to="/products/new" className="btn btn-sm btn-primary">
      <i className="ri-add-line me-1" />
      Nouveau produit
    </Link>
  );

  return (
    <>
      <PageTitle title="Liste des produits" pageTitle="Produits" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      {strip && (
        <div className="alert alert-info d-flex align-items-center gap-2 py-2" data-testid="filter-strip">
          <i className="ri-filter-3-line" aria-hidden="true" />
          <span className="flex-grow-1">{strip}</span>
          <button
            type="button"
            className="btn btn-sm btn-light"
            onClick={() => {
              setFilters(DEFAULT_PRODUCT_FILTERS);
              saveProductListFilters(DEFAULT_PRODUCT_FILTERS);
              setTableKey((k) => k + 1);
            }}
          >
            Réinitialiser
          </button>
        </div>
      )}
      <DataTable
        key={tableKey}
        title={`Catalogue (${rows.length})`}
        columns={columns}
        rows={rows}
        rowKey={productId}
        // The table lower-cases each row's text once per loaded list: a keystroke only compares.
        searchAccessor={productSearchText}
        searchPlaceholder="Rechercher un produit..."
        initialQuery={filters.query}
        onQueryChange={onQueryChange}
        emptyText="Aucun produit."
        loading={!loaded}
        filters={selects}
        headerActions={actions}
        onRowClick={onRowClick}
      />
    </>
  );
}
