// Stand-in for the register's catalogue until the catalogue panel lands at this path: the same
// props and handle, a search over the active products and one button per variant and packaging.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import { api, errorMessage } from '../../core/api';
import { formatGnf } from '../../core/format';

export interface Packaging {
  id: string;
  name: string;
  unit_label: string;
  factor: string;
  is_base: boolean;
  barcode: string | null;
  display_price: string | null;
  floor_price: string | null;
  cost_price: string | null;
}

export interface VariantInfo {
  precision: number;
  unit: string;
  packagings: Packaging[];
  floorPrice: string | null;
  negotiable: boolean;
}

export interface RegisterCatalogueHandle {
  focusSearch(): void;
  handleEscape(): boolean;
}

export interface RegisterCatalogueProps {
  storeId: string;
  addLine: (variantId: string, quantity: number, packagingId: string | null, tag?: string) => Promise<void>;
  inFlight: ReadonlySet<string>;
  busy: boolean;
  saleStatus: string | null;
  saleLineCount: number;
  onVariantInfo: (info: ReadonlyMap<string, VariantInfo>) => void;
}

interface ProductRow {
  id: string;
  name: string;
  base_unit: string;
  quantity_precision: number;
  product_type: string;
  variants: {
    id: string;
    name: string;
    display_price: string;
    floor_price: string | null;
    negotiable: boolean;
    is_active: boolean;
    packagings: Packaging[];
  }[];
}

export const RegisterCatalogue = forwardRef<RegisterCatalogueHandle, RegisterCatalogueProps>(function RegisterCatalogue(
  { addLine, inFlight, busy, onVariantInfo },
  ref,
) {
  const [products, setProducts] = useState<ProductRow[]>([]);
  const [search, setSearch] = useState('');
  const [error, setError] = useState('');
  const input = useRef<HTMLInputElement>(null);

  useImperativeHandle(ref, () => ({
    focusSearch: () => input.current?.focus(),
    handleEscape: () => {
      if (search === '') return false;
      setSearch('');
      input.current?.focus();
      return true;
    },
  }));

  useEffect(() => {
    let live = true;
    api
      .get<ProductRow[]>('/catalogue/products', { params: { is_active: 'true' } })
      .then(({ data }) => {
        if (!live) return;
        const sold = data.filter((p) => p.product_type !== 'raw_material');
        setProducts(sold);
        const info = new Map<string, VariantInfo>();
        for (const p of sold)
          for (const v of p.variants)
            info.set(v.id, {
              precision: p.quantity_precision,
              unit: p.base_unit,
              packagings: v.packagings,
              floorPrice: v.floor_price,
              negotiable: v.negotiable,
            });
        onVariantInfo(info);
      })
      .catch((e: unknown) => live && setError(errorMessage(e)));
    return () => {
      live = false;
    };
  }, [onVariantInfo]);

  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return q === '' ? products : products.filter((p) => p.name.toLowerCase().includes(q));
  }, [products, search]);

  return (
    <div className="p-3">
      <input
        ref={input}
        className="form-control mb-3"
        type="search"
        placeholder="Rechercher un produit..."
        aria-label="Rechercher un produit"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {error && <div className="text-danger small mb-2">{error}</div>}
      <div className="d-flex flex-wrap gap-2">
        {shown.flatMap((p) =>
          p.variants
            .filter((v) => v.is_active)
            .flatMap((v) => [
              { key: v.id, label: p.variants.length > 1 ? `${p.name} ${v.name}` : p.name, price: v.display_price, pack: null as Packaging | null },
              ...v.packagings
                .filter((k) => !k.is_base)
                .map((k) => ({ key: `${v.id}:${k.id}`, label: `${p.name} (${k.name})`, price: k.display_price ?? '', pack: k })),
            ])
            .map((tile) => (
              <button
                key={tile.key}
                type="button"
                className="btn btn-outline-primary btn-sm text-start"
                disabled={busy || inFlight.has(tile.key)}
                onClick={() => void addLine(tile.key.split(':')[0], 1, tile.pack?.id ?? null, tile.key)}
              >
                {inFlight.has(tile.key) && <span className="spinner-border spinner-border-sm me-1" />}
                {tile.label}
                <span className="d-block small">{formatGnf(tile.price)}</span>
              </button>
            )),
        )}
      </div>
    </div>
  );
});
