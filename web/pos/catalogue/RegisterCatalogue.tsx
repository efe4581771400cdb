import {
  forwardRef,
  memo,
  useCallback,
  useDeferredValue,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useAuthedBlobUrl } from '../../core/api';
import { formatGnf } from '../../core/format';
import { formatMoneyGnf } from '../../core/money';
import { formatQuantity, ONE_UNIT, type Quantity } from '../../core/quantity';
import type { Packaging, Product, Promotion, Vehicle } from '../../catalogue';
import type { StockLevel } from '../../stock';
import {
  ALL,
  expandedEntries,
  filterCatalogue,
  groupedEntries,
  indexCatalogue,
  keepPromotions,
  lowestPrice,
  nameHue,
  pageOf,
  promotionFor,
  readCatalogView,
  readPageSize,
  readVariantDisplay,
  reduceCatalogue,
  serverNow,
  stockSummary,
  typingElsewhere,
  warmSearchKeys,
  writeViewSettings,
  type CatalogView,
  type Entry,
  type StockInfo,
  type VariantDisplay,
} from './rules';
import { fetchStock, takeCatalogueLists, takePopularity, takeStock } from './lists';
import { VariantModal, type VariantDialogState } from './VariantModal';

export type { StockInfo } from './rules';
export type { Packaging } from '../../catalogue';

export interface VariantInfo {
  precision: number;
  unit: string;
  packagings: Packaging[];
  floorPrice: string | null;
  negotiable: boolean;
}

export interface RegisterCatalogueHandle {
  focusSearch(): void;
  // The same, unless the cashier is typing in another field by now.
  focusSearchUnlessTyping(): void;
  handleEscape(): boolean;
}

export interface RegisterCatalogueProps {
  storeId: string;
  addLine: (variantId: string, quantity: Quantity, packagingId: string | null, tag?: string) => Promise<void>;
  inFlight: ReadonlySet<string>;
  busy: boolean;
  saleStatus: string | null;
  saleLineCount: number;
  onVariantInfo: (info: VariantInfoLookup) => void;
}

interface Loaded {
  products: Product[];
  promotions: Promotion[];
  popularity: Map<string, number>;
  vehicles: Vehicle[];
}

const EMPTY: Loaded = { products: [], promotions: [], popularity: new Map(), vehicles: [] };

// What the cart and the dialogs look up by variant.
export type VariantInfoLookup = Pick<ReadonlyMap<string, VariantInfo>, 'get'>;

// The table is made on the first look-up, not with the first tiles: an empty cart asks nothing.
export function variantInfoOf(products: readonly Product[]): VariantInfoLookup {
  let table: Map<string, VariantInfo> | null = null;
  const made = () => {
    const out = new Map<string, VariantInfo>();
    for (const p of products) {
      for (const v of p.variants) {
        out.set(v.id, {
          precision: p.quantity_precision ?? 0,
          unit: p.base_unit ?? '',
          packagings: v.packagings ?? [],
          floorPrice: v.floor_price ?? null,
          negotiable: !!v.negotiable,
        });
      }
    }
    return out;
  };
  return { get: (id) => (table ??= made()).get(id) };
}

// ---- windowing: only the rows in view are in the page ----------------------------------------

function useViewport(ref: React.RefObject<HTMLDivElement | null>): { top: number; height: number; width: number } {
  const [box, setBox] = useState({ top: 0, height: 600, width: 600 });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const update = () => setBox({ top: el.scrollTop, height: el.clientHeight || 600, width: el.clientWidth || 600 });
    update();
    el.addEventListener('scroll', update, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      observer?.disconnect();
    };
  }, [ref]);
  return box;
}

const TILE_WIDTH = 128;
const TILE_HEIGHT = 172;
const GAP = 8;
const ROW_HEIGHT = 44;
const OVERSCAN = 3;

function visibleRange(count: number, rowHeight: number, top: number, height: number): [number, number] {
  const first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((top + height) / rowHeight) + OVERSCAN);
  return [first, last];
}

// ---- pieces -----------------------------------------------------------------------------------

function Spinner() {
  return <span className="spinner-border spinner-border-sm text-primary" role="status" aria-label="Ajout en cours" />;
}

interface Priced {
  low: bigint | null;
  preview: ReturnType<typeof promotionFor>;
}

function priceOf(entry: Entry, promotions: readonly Promotion[], now: string): Priced {
  const low = lowestPrice(entry.variants);
  return { low, preview: low === null ? null : promotionFor(entry.product, low, promotions, now) };
}

function PriceText({ priced, suffix }: { priced: Priced; suffix?: string }) {
  if (priced.low === null) return <span>—</span>;
  if (priced.preview) {
    return (
      <span>
        <s className="text-muted me-1">{formatMoneyGnf(priced.low)}</s>
        <span className="visually-hidden">, devenu </span>
        <span className="text-danger fw-bold">{formatMoneyGnf(priced.preview.price)}</span>
        {suffix}
      </span>
    );
  }
  return (
    <span className="text-primary fw-bold">
      {formatMoneyGnf(priced.low)}
      {suffix}
    </span>
  );
}

function TileImage({ entry }: { entry: Entry }) {
  const url = useAuthedBlobUrl(entry.product.image_url);
  const hue = nameHue(entry.name);
  if (url) return <img src={url} alt="" style={{ width: '100%', height: 78, objectFit: 'cover' }} />;
  if (entry.product.image_url) return <div style={{ height: 78 }} className="bg-light" />;
  return (
    <div
      style={{ height: 78, background: `hsl(${hue}, 50%, 88%)`, color: `hsl(${hue}, 55%, 35%)` }}
      className="d-flex align-items-center justify-content-center fs-2 fw-bold"
      aria-hidden="true"
    >
      {entry.name.charAt(0).toUpperCase()}
    </div>
  );
}

interface TileProps {
  entry: Entry;
  priced: Priced;
  stock: ReadonlyMap<string, StockInfo>;
  pending: boolean;
  onClick: (entry: Entry) => void;
}

const Tile = memo(function Tile({ entry, priced, stock, pending, onClick }: TileProps) {
  const summary = stockSummary(entry.product, stock);
  const promo = priced.preview?.promotion;
  return (
    <button
      type="button"
      className="pos-tile btn border text-start p-0 position-relative overflow-hidden"
      style={{ height: TILE_HEIGHT - GAP }}
      data-entry={entry.id}
      aria-busy={pending || undefined}
      onClick={() => onClick(entry)}
    >
      {pending && (
        <span className="position-absolute top-0 start-0 m-1" style={{ zIndex: 2 }}>
          <Spinner />
        </span>
      )}
      {/* The badges repeat what the text says: the tile's name is its name, then its price. */}
      <div className="position-relative" aria-hidden="true">
        <TileImage entry={entry} />
        {promo && (
          <span className="badge bg-danger position-absolute top-0 end-0 m-1">
            {promo.discount_type === 'percentage' ? '-' + promo.value + '%' : '-' + formatGnf(promo.value)}
          </span>
        )}
        {summary && summary.tone !== 'success' && (
          <span
            className={'badge position-absolute bottom-0 start-0 m-1 ' + (summary.tone === 'danger' ? 'bg-danger' : 'bg-warning text-dark')}
          >
            {summary.tone === 'danger' ? 'Rupture' : 'Reste ' + formatQuantity(summary.qty)}
          </span>
        )}
      </div>
      <div className="p-2 small">
        <div className="fw-semibold pos-tile-name" style={{ display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical', overflow: 'hidden' }}>
          {entry.name}
        </div>
        {entry.variants.length > 1 && (
          <div className="text-muted">
            <span className="visually-hidden">, </span>
            {entry.variants.length + ' variantes'}
          </div>
        )}
        <span className="visually-hidden">, </span>
        <PriceText priced={priced} suffix={entry.variants.length > 1 ? ' +' : undefined} />
        {summary && summary.tone !== 'success' && (
          <span className="visually-hidden">{summary.tone === 'danger' ? ', rupture de stock' : ', reste ' + formatQuantity(summary.qty)}</span>
        )}
        {promo && <span className="visually-hidden">{', promotion ' + (promo.discount_type === 'percentage' ? '-' + promo.value + ' %' : '-' + formatGnf(promo.value))}</span>}
      </div>
    </button>
  );
});

function Empty({ icon }: { icon: boolean }): ReactNode {
  return (
    <div className="text-center text-muted py-5">
      {icon && <i className="ri-search-line fs-1 d-block mb-2" />}
      Aucun produit trouvé
    </div>
  );
}

const TONE_BADGES = {
  danger: 'bg-danger-subtle text-danger',
  warning: 'bg-warning-subtle text-warning',
  success: 'bg-success-subtle text-success',
} as const;

const stockInfo = (row: StockLevel): StockInfo => ({
  qty: Number(row.quantity) || 0,
  threshold: Number(row.threshold) || 0,
});

// ---- the catalogue ----------------------------------------------------------------------------

export const RegisterCatalogue = forwardRef<RegisterCatalogueHandle, RegisterCatalogueProps>(function RegisterCatalogue(
  { storeId, addLine, inFlight, busy, saleStatus, saleLineCount, onVariantInfo },
  ref,
) {
  const [loaded, setLoaded] = useState<Loaded>(EMPTY);
  const [stock, setStock] = useState<Map<string, StockInfo>>(new Map());
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState(ALL);
  const [vehicle, setVehicle] = useState(ALL);
  const [page, setPage] = useState(1);
  const [view, setView] = useState<CatalogView>(readCatalogView);
  const [display, setDisplay] = useState<VariantDisplay>(readVariantDisplay);
  const [pageSize, setPageSize] = useState<number>(readPageSize);
  const [dialog, setDialog] = useState<VariantDialogState | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const infoRef = useRef(onVariantInfo);
  infoRef.current = onVariantInfo;

  useEffect(() => {
    let live = true;
    setLoaded(EMPTY);
    void Promise.all([
      takeCatalogueLists(),
      takePopularity(storeId),
    ]).then(([{ products, promotions, vehicles }, popularity]) => {
      if (!live) return;
      setLoaded({
        products: reduceCatalogue(products),
        promotions: keepPromotions(promotions),
        popularity: new Map(popularity.map((row) => [row.product_id, Number(row.sales_count) || 0])),
        vehicles,
      });
    });
    return () => {
      live = false;
    };
  }, [storeId]);

  // The store's stock is read whole once; then a change of the sale (a line, a checkout) asks only
  // for the rows moved since the version last read.
  const stockVersion = useRef<string | null>(null);
  useEffect(() => {
    let live = true;
    stockVersion.current = null;
    takeStock(storeId).then(
      ({ rows, version }) => {
        if (!live) return;
        stockVersion.current = version;
        setStock(new Map(rows.map((row) => [row.variant_id, stockInfo(row)])));
      },
      () => {
        if (live) setStock(new Map());
      },
    );
    return () => {
      live = false;
    };
  }, [storeId]);

  useEffect(() => {
    const since = stockVersion.current;
    if (since === null) return;
    let live = true;
    fetchStock(storeId, since).then(
      ({ rows, version }) => {
        if (!live || stockVersion.current !== since) return;
        stockVersion.current = version ?? since;
        if (rows.length === 0) return;
        setStock((old) => {
          const next = new Map(old);
          for (const row of rows) next.set(row.variant_id, stockInfo(row));
          return next;
        });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [storeId, saleStatus, saleLineCount]);

  const info = useMemo(() => variantInfoOf(loaded.products), [loaded.products]);
  useEffect(() => {
    infoRef.current(info);
  }, [info]);

  useEffect(() => writeViewSettings(view, display, pageSize), [view, display, pageSize]);
  // The field shows a keystroke at once; the list follows in a render React may interrupt when the
  // next key comes.
  const listSearch = useDeferredValue(search);
  useEffect(() => setPage(1), [listSearch, category, vehicle, pageSize, display]);
  useEffect(() => searchRef.current?.focus(), []);

  const index = useMemo(() => indexCatalogue(loaded.products), [loaded.products]);
  useEffect(() => warmSearchKeys(index), [index]);
  const categories = useMemo(
    () => [...new Set(loaded.products.map((p) => p.category).filter((c): c is string => !!c))].sort(),
    [loaded.products],
  );
  const entries = useMemo(() => {
    const kept = filterCatalogue(index, { search: listSearch, category, vehicle }, loaded.popularity);
    return display === 'expanded' ? expandedEntries(kept, listSearch) : groupedEntries(kept);
  }, [index, listSearch, category, vehicle, loaded.popularity, display]);
  // The clock is read again with each load of the catalogue.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const now = useMemo(() => serverNow(), [loaded]);

  const paged = useMemo(() => pageOf(entries, page, pageSize), [entries, page, pageSize]);
  const shown = view === 'list' ? paged.rows : entries;
  const viewport = useViewport(scrollRef);
  useEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [entries, view, paged.page]);

  // The text is selected too: the next scan or keystroke replaces it instead of adding to it.
  const focusSearch = useCallback(() => {
    searchRef.current?.focus();
    searchRef.current?.select();
  }, []);
  useImperativeHandle(
    ref,
    () => ({
      focusSearch,
      focusSearchUnlessTyping() {
        if (!typingElsewhere(document.activeElement, searchRef.current)) focusSearch();
      },
      handleEscape() {
        if (dialog) {
          setDialog(null);
          focusSearch();
          return true;
        }
        if (search !== '') {
          setSearch('');
          focusSearch();
          return true;
        }
        return false;
      },
    }),
    [dialog, search, focusSearch],
  );

  // One click handler for every tile, so a keystroke re-renders only the tiles that changed.
  const clickRef = useRef<(entry: Entry) => void>(() => {});
  clickRef.current = (entry: Entry) => {
    if (inFlight.has(entry.id)) return;
    const [only] = entry.variants;
    if (entry.variants.length === 1 && !(entry.product.quantity_precision > 0) && !(only.packagings?.length)) {
      void addLine(only.id, ONE_UNIT, null, entry.id);
      return;
    }
    if (only) setDialog({ product: { ...entry.product, variants: entry.variants }, variantId: only.id, quantity: ONE_UNIT, packagingId: null });
  };
  const onEntry = useCallback((entry: Entry) => clickRef.current(entry), []);
  const pricedOf = useMemo(() => {
    const cache = new Map<string, Priced>();
    return (entry: Entry) => {
      let priced = cache.get(entry.id);
      if (!priced) cache.set(entry.id, (priced = priceOf(entry, loaded.promotions, now)));
      return priced;
    };
  }, [loaded.promotions, now]);

  const columns = Math.max(1, Math.floor((viewport.width + GAP) / (TILE_WIDTH + GAP)));
  let body: ReactNode;
  if (shown.length === 0) {
    body = <Empty icon={view === 'cards'} />;
  } else if (view === 'cards') {
    const rows = Math.ceil(shown.length / columns);
    const [first, last] = visibleRange(rows, TILE_HEIGHT, viewport.top, viewport.height);
    const slice = shown.slice(first * columns, last * columns);
    body = (
      <div style={{ height: rows * TILE_HEIGHT, position: 'relative' }}>
        <div
          style={{
            position: 'absolute',
            top: first * TILE_HEIGHT,
            left: 0,
            right: 0,
            display: 'grid',
            gridTemplateColumns: `repeat(${columns}, minmax(${TILE_WIDTH}px, 1fr))`,
            gap: `0 ${GAP}px`,
          }}
        >
          {slice.map((entry) => (
            <Tile
              key={entry.id}
              entry={entry}
              priced={pricedOf(entry)}
              stock={stock}
              pending={inFlight.has(entry.id)}
              onClick={onEntry}
            />
          ))}
        </div>
      </div>
    );
  } else {
    const [first, last] = visibleRange(shown.length, ROW_HEIGHT, viewport.top, viewport.height);
    body = (
      <table className="table table-hover table-sm align-middle mb-0" style={{ tableLayout: 'fixed' }}>
        <thead className="table-light" style={{ position: 'sticky', top: 0, zIndex: 1 }}>
          <tr>
            <th>Produit</th>
            <th style={{ width: '20%' }}>Catégorie</th>
            <th style={{ width: '16%' }}>Stock</th>
            <th style={{ width: '22%' }}>Prix</th>
            <th style={{ width: 36 }} />
          </tr>
        </thead>
        <tbody>
          {first > 0 && <tr style={{ height: first * ROW_HEIGHT }} aria-hidden="true" />}
          {shown.slice(first, last).map((entry) => {
            const summary = stockSummary(entry.product, stock);
            const priced = pricedOf(entry);
            return (
              <tr key={entry.id} style={{ height: ROW_HEIGHT, cursor: 'pointer' }} data-entry={entry.id} onClick={() => onEntry(entry)}>
                <td className="text-truncate">
                  <strong>{entry.name}</strong>
                  {entry.variants.length > 1 && <span className="text-muted ms-1">{'(' + entry.variants.length + ' variantes)'}</span>}
                </td>
                <td className="text-truncate">{entry.product.category || '—'}</td>
                <td>
                  {summary ? (
                    <span className={'badge ' + TONE_BADGES[summary.tone]}>{formatQuantity(summary.qty, entry.product.base_unit)}</span>
                  ) : (
                    '—'
                  )}
                </td>
                <td>
                  <PriceText
                    priced={priced}
                    suffix={!priced.preview && entry.product.sold_by_weight ? ' / ' + entry.product.base_unit : undefined}
                  />
                </td>
                <td>{inFlight.has(entry.id) && <Spinner />}</td>
              </tr>
            );
          })}
          {last < shown.length && <tr style={{ height: (shown.length - last) * ROW_HEIGHT }} aria-hidden="true" />}
        </tbody>
      </table>
    );
  }

  // The tiles come right after the search in the focus order; the filters and views follow them.
  return (
    <div className="d-flex flex-column h-100 pos-catalogue">
      <div className="d-flex gap-2 align-items-center mb-2">
        <div className="input-group flex-grow-1">
          <span className="input-group-text bg-white">
            <i className="ri-search-line" />
          </span>
          <input
            ref={searchRef}
            type="search"
            className="form-control"
            placeholder="Rechercher un produit, SKU…"
            aria-label="Rechercher un produit"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          {search !== '' && (
            <button type="button" className="btn btn-outline-secondary" title="Effacer" aria-label="Effacer la recherche" onClick={() => { setSearch(''); focusSearch(); }}>
              <i className="ri-close-line" />
            </button>
          )}
        </div>
      </div>
      <div ref={scrollRef} className="flex-grow-1 overflow-auto" style={{ minHeight: 0 }} data-testid="catalogue-scroll">
        {body}
      </div>
      <div className="pos-catalogue-filters">
      {categories.length > 0 && (
        <div className="pos-categories" role="group" aria-label="Catégories">
          {[ALL, ...categories].map((c) => (
            <button
              key={c}
              type="button"
              className={'btn btn-sm rounded-pill ' + (category === c ? 'btn-primary' : 'btn-light')}
              aria-pressed={category === c}
              onClick={() => setCategory(c)}
            >
              {c === ALL ? 'Tous' : c}
            </button>
          ))}
        </div>
      )}
        {loaded.vehicles.length > 0 && (
          <select className="form-select form-select-sm" value={vehicle} onChange={(e) => setVehicle(e.target.value)} aria-label="Véhicule">
            <option value={ALL}>Tous véhicules</option>
            {loaded.vehicles.map((v) => (
              <option key={v.id} value={v.id}>
                {v.label}
              </option>
            ))}
          </select>
        )}
        <div className="ms-auto d-flex gap-2">
          <div className="btn-group btn-group-sm" role="group" aria-label="Affichage des variantes">
            <button type="button" className={'btn ' + (display === 'grouped' ? 'btn-primary' : 'btn-outline-primary')} title="Une tuile par produit (variantes regroupées)" onClick={() => setDisplay('grouped')}>
              Groupé
            </button>
            <button type="button" className={'btn ' + (display === 'expanded' ? 'btn-primary' : 'btn-outline-primary')} title="Une tuile par variante (ajout direct au panier)" onClick={() => setDisplay('expanded')}>
              Étendu
            </button>
          </div>
          <div className="btn-group btn-group-sm" role="group" aria-label="Affichage du catalogue">
            <button type="button" className={'btn ' + (view === 'cards' ? 'btn-primary' : 'btn-outline-primary')} title="Cartes" onClick={() => setView('cards')}>
              <i className="ri-layout-grid-line" />
            </button>
            <button type="button" className={'btn ' + (view === 'list' ? 'btn-primary' : 'btn-outline-primary')} title="Liste" onClick={() => setView('list')}>
              <i className="ri-list-check" />
            </button>
          </div>
        </div>
      </div>
      {view === 'list' && entries.length > 0 && (
        <div className="d-flex align-items-center gap-2 pt-2 small">
          <label htmlFor="pos-page-size">Par page</label>
          <select id="pos-page-size" className="form-select form-select-sm w-auto" value={pageSize} onChange={(e) => setPageSize(Number(e.target.value))}>
            <option value={20}>20</option>
            <option value={50}>50</option>
            <option value={100}>100</option>
            <option value={0}>Tout</option>
          </select>
          <div className="ms-auto d-flex align-items-center gap-2">
            {pageSize === 0 ? (
              <span>{entries.length + ' produits'}</span>
            ) : (
              <>
                <button type="button" className="btn btn-sm btn-light" disabled={paged.page <= 1} onClick={() => setPage(paged.page - 1)}>
                  ‹ Précédent
                </button>
                <span>{'Page ' + paged.page + ' / ' + paged.pageCount + ' · ' + entries.length + ' produits'}</span>
                <button type="button" className="btn btn-sm btn-light" disabled={paged.page >= paged.pageCount} onClick={() => setPage(paged.page + 1)}>
                  Suivant ›
                </button>
              </>
            )}
          </div>
        </div>
      )}
      {dialog && (
        <VariantModal
          state={dialog}
          onChange={setDialog}
          onClose={() => {
            setDialog(null);
            focusSearch();
          }}
          onAdd={(variantId, quantity, packagingId) => void addLine(variantId, quantity, packagingId)}
          stock={stock}
          info={info}
          busy={busy}
        />
      )}
    </div>
  );
});
