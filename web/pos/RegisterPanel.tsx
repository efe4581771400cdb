// The cash register: one sale at a time on the local server, the store's held draft across
// reloads, the cart and the keyboard of the till.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { readDevice, removeDevice, writeDevice } from '../core/storage';
import { labelOf, SALE_CHANNEL_LABELS } from '../core/vocabulary';
import { cancelSale, createSale, deleteSaleItem, fetchSale, patchSaleItem, postSaleItem } from './api';
import { CartPanel } from './CartPanel';
import { RegisterCatalogue, type RegisterCatalogueHandle, type VariantInfo } from './catalogue/RegisterCatalogue';
import { isOpenSale, type Sale } from './records';
import { draftKey, receiptLabel, resumeSale, TaskChain } from './rules';

const CHANNEL = 'pos_cashier';

export interface RegisterPanelProps {
  storeId: string;
}

function fromField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

export function RegisterPanel({ storeId }: RegisterPanelProps) {
  const [sale, setSaleState] = useState<Sale | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  const [variantInfo, setVariantInfo] = useState<ReadonlyMap<string, VariantInfo>>(new Map());
  // The store whose held draft has been read: until then nothing writes the entry.
  const [resumedFor, setResumedFor] = useState<string | null>(null);
  const [searchParams, setSearchParams] = useSearchParams();
  const catalogue = useRef<RegisterCatalogueHandle>(null);

  // The chain's tasks read the sale as it is when they start, not as it was when they were queued.
  const saleRef = useRef<Sale | null>(null);
  const storeRef = useRef(storeId);
  storeRef.current = storeId;
  const chain = useRef(new TaskChain());

  const setSale = useCallback((next: Sale | null) => {
    saleRef.current = next;
    setSaleState(next);
  }, []);

  // A reply that comes back after the store changed belongs to another register.
  const applyFor = useCallback(
    (store: string, next: Sale | null) => {
      if (storeRef.current === store) setSale(next);
    },
    [setSale],
  );

  const focusSearch = useCallback(() => catalogue.current?.focusSearch(), []);

  // ---- held draft and resume ----

  const resumeParam = searchParams.get('resume');
  useEffect(() => {
    if (saleRef.current) {
      setResumedFor(storeId);
      return;
    }
    let live = true;
    const key = draftKey(storeId);
    void resumeSale(storeId, resumeParam, readDevice(key), fetchSale, isOpenSale).then((outcome) => {
      if (!live || storeRef.current !== storeId) return;
      if (outcome.dropHeld) removeDevice(key);
      if (outcome.sale && !saleRef.current) setSale(outcome.sale);
      if (resumeParam !== null) setSearchParams({}, { replace: true });
      setResumedFor(storeId);
    });
    return () => {
      live = false;
    };
    // The query is read once per store; clearing it must not start another attempt.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storeId]);

  useEffect(() => {
    if (resumedFor !== storeId) return;
    const key = draftKey(storeId);
    if (sale && isOpenSale(sale) && sale.store_id === storeId) writeDevice(key, sale.id);
    else removeDevice(key);
  }, [sale, storeId, resumedFor]);

  // ---- the cart calls, all on one chain ----

  const ensureSale = useCallback(async (): Promise<Sale> => {
    const current = saleRef.current;
    if (current && isOpenSale(current)) return current;
    const store = storeRef.current;
    const created = await createSale(store, CHANNEL);
    applyFor(store, created);
    return created;
  }, [applyFor]);

  const addLine = useCallback(
    async (variantId: string, quantity: number, packagingId: string | null, tag?: string) => {
      if (tag) setInFlight((s) => new Set(s).add(tag));
      const store = storeRef.current;
      try {
        await chain.current.run(async () => {
          setError('');
          try {
            const target = await ensureSale();
            applyFor(store, await postSaleItem(target.id, variantId, quantity, packagingId ?? null));
          } catch (e) {
            setError(errorMessage(e));
          }
        });
      } finally {
        if (tag)
          setInFlight((s) => {
            const next = new Set(s);
            next.delete(tag);
            return next;
          });
        focusSearch();
      }
    },
    [applyFor, ensureSale, focusSearch],
  );

  const setLineQuantity = useCallback(
    (itemId: string, quantity: number) => {
      const store = storeRef.current;
      setBusy(true);
      void chain.current
        .run(async () => {
          const current = saleRef.current;
          if (!current) return;
          setError('');
          try {
            const next =
              quantity <= 0
                ? await deleteSaleItem(current.id, itemId)
                : await patchSaleItem(current.id, itemId, quantity);
            applyFor(store, next);
          } catch (e) {
            setError(errorMessage(e));
          }
        })
        .finally(() => setBusy(false));
    },
    [applyFor],
  );

  const resetRegister = useCallback(() => {
    setSale(null);
    setError('');
    setDrafts({});
    window.setTimeout(focusSearch, 50);
  }, [focusSearch, setSale]);

  const cancel = useCallback(() => {
    if (!saleRef.current || !window.confirm('Annuler cette vente ?')) return;
    setBusy(true);
    void chain.current
      .run(async () => {
        const current = saleRef.current;
        if (!current) return;
        setError('');
        try {
          await cancelSale(current.id);
          resetRegister();
        } catch (e) {
          setError(errorMessage(e));
        }
      })
      .finally(() => setBusy(false));
  }, [resetRegister]);

  const onDraft = useCallback((itemId: string, text: string | null) => {
    setDrafts((d) => {
      const next = { ...d };
      if (text === null) delete next[itemId];
      else next[itemId] = text;
      return next;
    });
  }, []);

  // ---- keyboard ----

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F2') {
        // Checkout takes F2; the browser's own use of it is kept away from the till.
        e.preventDefault();
      } else if (e.key === 'Escape') {
        catalogue.current?.handleEscape();
      } else if (e.key === '/' && !fromField(e.target)) {
        e.preventDefault();
        focusSearch();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [focusSearch]);

  const open = isOpenSale(sale);

  return (
    <div
      className="card d-flex flex-column overflow-hidden mb-3"
      style={{ height: 'calc(100vh - 240px)', minHeight: 520 }}
      data-testid="register"
    >
      <div className="d-flex align-items-center gap-2 px-3 py-2 border-bottom bg-light">
        <span className="badge bg-primary-subtle text-primary fs-6">
          <i className="ri-store-2-line me-1" />
          {labelOf(SALE_CHANNEL_LABELS, CHANNEL)}
        </span>
        {sale && (
          <span className="badge bg-secondary-subtle text-secondary fs-6" data-testid="sale-number">
            {receiptLabel(sale.receipt_number)}
          </span>
        )}
        <div className="flex-grow-1" />
        {sale && open && (
          <button type="button" className="btn btn-sm btn-outline-danger" disabled={busy} onClick={cancel}>
            <i className="ri-close-circle-line me-1" />
            Annuler la vente
          </button>
        )}
        {sale && !open && (
          <button type="button" className="btn btn-sm btn-primary" onClick={resetRegister}>
            <i className="ri-add-line me-1" />
            Nouvelle vente
          </button>
        )}
      </div>
      {error && (
        <div className="alert alert-danger alert-dismissible rounded-0 mb-0 py-2" role="alert">
          <i className="ri-error-warning-line me-1" />
          {error}
          <button type="button" className="btn-close py-2" aria-label="Fermer le message" onClick={() => setError('')} />
        </div>
      )}
      <div className="d-flex flex-grow-1 min-h-0" style={{ minHeight: 0 }}>
        <div className="overflow-auto" style={{ width: '60%' }}>
          <RegisterCatalogue
            ref={catalogue}
            storeId={storeId}
            addLine={addLine}
            inFlight={inFlight}
            busy={busy}
            saleStatus={sale?.status ?? null}
            saleLineCount={sale?.items.length ?? 0}
            onVariantInfo={setVariantInfo}
          />
        </div>
        <div className="flex-grow-1 border-start" style={{ minWidth: 0 }}>
          <CartPanel
            sale={sale}
            busy={busy}
            variantInfo={variantInfo}
            drafts={drafts}
            onDraft={onDraft}
            onQuantity={setLineQuantity}
          />
        </div>
      </div>
    </div>
  );
}
