// The stock of every variant in every store: reserved and available quantities, the alert threshold
// edited in place, the total value, and the four stock operations in their dialogs.
import { useCallback, useDeferredValue, useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import type { Product } from '../catalogue';
import { errorMessage } from '../core/api';
import { DataTable, Notices, PageTitle, type DataTableColumn } from '../core/components';
import { formatGnf, formatQty } from '../core/format';
import { formatMoneyGnf, parseMoney, ZERO } from '../core/money';
import { quantityOf, quantityText } from '../core/quantity';
import {
  fetchExpenseCategories,
  fetchProducts,
  fetchStockLevels,
  fetchSuppliers,
  fetchTreasuryAccounts,
  updateThreshold,
} from './api';
import type { ExpenseCategory, NamedStore, StockLevel, Supplier } from './records';
import { takeLevelsLists } from './early';
import { availableQuantity, quantityNumber, typedQuantity, variantOptions } from './rules';
import { InventoryDialog, LossDialog, RestockDialog, TransferDialog, type DialogKind, type StockDialogProps, type StockLists } from './StockDialogs';

interface Loaded extends StockLists {
  levels: StockLevel[];
}

const EMPTY: Loaded = { stores: [], levels: [], options: [], suppliers: [], categories: [], accounts: [] };

// What only the dialogs need. The catalogue alone is tens of megabytes at 50,000 variants: it is
// asked once the rows are shown, so it never holds them back nor competes with their list.
async function loadDialogLists(): Promise<Omit<StockLists, 'stores'>> {
  const [products, suppliers, categories, accounts] = await Promise.all([
    fetchProducts(),
    fetchSuppliers(),
    fetchExpenseCategories(),
    fetchTreasuryAccounts(),
  ]);
  return { options: variantOptions(products as Product[]), suppliers: suppliers as Supplier[], categories, accounts };
}

// A category made in a dialog before the lists arrived stays.
function mergeCategories(made: readonly ExpenseCategory[], loaded: ExpenseCategory[]): ExpenseCategory[] {
  return [...loaded, ...made.filter((c) => !loaded.some((l) => l.id === c.id))];
}

const textOf = (l: StockLevel) => l.product + ' ' + l.variant + ' ' + (l.sku ?? '');

function storeName(stores: readonly NamedStore[], id: string): string {
  return stores.find((s) => s.id === id)?.name ?? id;
}

export function StockLevelsPage() {
  const [data, setData] = useState<Loaded>(EMPTY);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [storeFilter, setStoreFilter] = useState('');
  const [dialog, setDialog] = useState<DialogKind | null>(null);
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);

  // After an operation only the levels change.
  const reload = useCallback(async () => {
    try {
      const levels = await fetchStockLevels();
      setData((d) => ({ ...d, levels }));
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const [stores, levels] = await takeLevelsLists();
        if (!live) return;
        setData((d) => ({ ...d, stores, levels }));
        setLoaded(true);
        const lists = await loadDialogLists();
        if (live) setData((d) => ({ ...d, ...lists, categories: mergeCategories(d.categories, lists.categories) }));
      } catch (e) {
        if (live) setError(errorMessage(e));
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  const rows = useMemo(
    () => (storeFilter ? data.levels.filter((l) => l.store_id === storeFilter) : data.levels),
    [data.levels, storeFilter],
  );
  // Built behind the first rows, in a background render, so that neither the first rows nor the first
  // keystroke wait for 100,000 texts; a keystroke before it makes the texts it needs.
  const textLevels = useDeferredValue(data.levels);
  const searchTexts = useMemo(() => {
    const texts = new Map<StockLevel, string>();
    for (const l of textLevels) texts.set(l, textOf(l).toLowerCase());
    return texts;
  }, [textLevels]);
  const searchText = useCallback((l: StockLevel) => searchTexts.get(l) ?? textOf(l), [searchTexts]);
  // Summed behind the first rows: 100,000 amounts are read in a background render.
  const totalRows = useDeferredValue(rows);
  const total = useMemo(() => totalRows.reduce((sum, l) => sum + (parseMoney(l.stock_value) ?? ZERO), ZERO), [totalRows]);

  function open(kind: DialogKind) {
    setError('');
    setSuccess('');
    setDialog(kind);
  }

  async function saveThreshold() {
    if (!editing) return;
    setError('');
    try {
      await updateThreshold(editing.id, quantityNumber(typedQuantity(editing.text)));
      setEditing(null);
      setSuccess("Seuil d'alerte mis à jour.");
      await reload();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  function onThresholdKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Enter') {
      event.preventDefault();
      void saveThreshold();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setEditing(null);
    }
  }

  // Clears both texts, checks the fields, runs the call with the dialog busy; on success shows the
  // text, resets, closes and reloads. Resolves true when the call succeeded.
  const submit: StockDialogProps['submit'] = async (missing, call, text) => {
    setError('');
    setSuccess('');
    if (missing) {
      setError(missing);
      return false;
    }
    setBusy(true);
    try {
      await call();
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
      return false;
    }
    setSuccess(text);
    setDialog(null);
    setBusy(false);
    await reload();
    return true;
  };

  const columns: DataTableColumn<StockLevel>[] = [
    { key: 'store', header: 'Magasin', render: (l) => storeName(data.stores, l.store_id) },
    { key: 'product', header: 'Produit', sortable: true, value: (l) => l.product, render: (l) => l.product },
    {
      key: 'variant',
      header: 'Variante',
      render: (l) => (
        <>
          {l.variant}
          {l.sku && <small className="text-muted ms-1">({l.sku})</small>}
        </>
      ),
    },
    {
      key: 'quantity',
      header: 'Qté',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (l) => Number(quantityOf(l.quantity)),
      render: (l) => <span className={l.needs_reorder ? 'text-danger fw-semibold' : ''}>{formatQty(quantityText(quantityOf(l.quantity)), l.unit)}</span>,
    },
    {
      key: 'reserved',
      header: 'Facturé non livré',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (l) => Number(quantityOf(l.reserved)),
      render: (l) =>
        quantityOf(l.reserved) > 0n ? (
          <span className="text-warning-emphasis fw-semibold" title="Déjà facturé, pas encore sorti du stock">
            {formatQty(quantityText(quantityOf(l.reserved)), l.unit)}
          </span>
        ) : (
          <span className="text-muted">—</span>
        ),
    },
    {
      key: 'available',
      header: 'Disponible',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (l) => Number(availableQuantity(l)),
      render: (l) => {
        const available = availableQuantity(l);
        return <span className={available < 0n ? 'text-danger fw-semibold' : ''}>{formatQty(quantityText(available), l.unit)}</span>;
      },
    },
    {
      key: 'threshold',
      header: 'Seuil alerte',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (l) =>
        editing?.id === l.id ? (
          <div className="d-inline-flex align-items-center gap-1">
            <input
              type="number"
              min={0}
              className="form-control form-control-sm text-end"
              style={{ width: 80 }}
              aria-label="Seuil alerte"
              autoFocus
              value={editing.text}
              onChange={(e) => setEditing({ id: l.id, text: e.target.value })}
              onKeyDown={onThresholdKey}
            />
            <button type="button" className="btn btn-sm btn-soft-success" title="Enregistrer" aria-label="Enregistrer" onClick={() => void saveThreshold()}>
              <i className="ri-check-line" />
            </button>
            <button type="button" className="btn btn-sm btn-light" title="Annuler" aria-label="Annuler" onClick={() => setEditing(null)}>
              <i className="ri-close-line" />
            </button>
          </div>
        ) : (
          <button
            type="button"
            className="btn btn-link btn-sm p-0 text-reset text-decoration-none"
            style={{ cursor: 'pointer' }}
            title="Cliquer pour modifier le seuil"
            onClick={() => setEditing({ id: l.id, text: quantityText(quantityOf(l.threshold)) })}
          >
            {formatQty(quantityText(quantityOf(l.threshold)))}
            <i className="ri-pencil-line ms-1 small text-muted" aria-hidden="true" />
          </button>
        ),
    },
    {
      key: 'value',
      header: 'Valeur stock',
      headerClassName: 'text-end',
      className: 'text-end text-muted',
      render: (l) => formatGnf(l.stock_value),
    },
    {
      key: 'alert',
      header: 'Alerte',
      render: (l) =>
        l.needs_reorder ? <span className="badge bg-danger-subtle text-danger">Bas</span> : <span className="badge bg-success-subtle text-success">OK</span>,
    },
  ];

  const lists: StockLists = data;
  const dialogProps: StockDialogProps = {
    lists,
    levels: data.levels,
    busy,
    error,
    onError: setError,
    onCategory: (c: ExpenseCategory) => setData((d) => ({ ...d, categories: [...d.categories, c] })),
    submit,
    onClose: () => setDialog(null),
  };

  return (
    <>
      <PageTitle title="Niveaux de stock" pageTitle="Stock" />
      <Notices error={dialog ? '' : error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      <DataTable
        title={'Niveaux de stock (' + rows.length + ')'}
        rows={rows}
        rowKey={(l) => l.id}
        loading={!loaded}
        searchAccessor={searchText}
        searchPlaceholder="Rechercher un produit ou un SKU..."
        emptyText="Aucun stock enregistré."
        columns={columns}
        filters={
          <select
            className="form-select form-select-sm"
            style={{ width: 200 }}
            aria-label="Magasin"
            value={storeFilter}
            onChange={(e) => setStoreFilter(e.target.value)}
          >
            <option value="">— Tous les magasins —</option>
            {data.stores.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        }
        headerActions={
          <>
            <button type="button" className="btn btn-sm btn-primary" onClick={() => open('restock')}>
              <i className="ri-add-line" /> Réapprovisionner
            </button>
            <button type="button" className="btn btn-sm btn-soft-primary" onClick={() => open('inventory')}>
              <i className="ri-clipboard-line" /> Inventaire
            </button>
            <button type="button" className="btn btn-sm btn-soft-primary" onClick={() => open('transfer')}>
              <i className="ri-arrow-left-right-line" /> Transfert
            </button>
            <button type="button" className="btn btn-sm btn-soft-danger" onClick={() => open('loss')}>
              <i className="ri-alert-line" /> Perte / Casse
            </button>
          </>
        }
      />
      <div className="card">
        <div className="card-body d-flex justify-content-between align-items-center">
          <span className="text-muted">Valeur totale du stock</span>
          <span className="fs-5 fw-semibold" data-testid="stock-total">
            {formatMoneyGnf(total)}
          </span>
        </div>
      </div>
      <RestockDialog {...dialogProps} open={dialog === 'restock'} />
      <InventoryDialog {...dialogProps} open={dialog === 'inventory'} />
      <TransferDialog {...dialogProps} open={dialog === 'transfer'} />
      <LossDialog {...dialogProps} open={dialog === 'loss'} />
    </>
  );
}
