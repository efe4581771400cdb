// The cash register: one sale at a time on the local server, the store's held draft across
// reloads, the cart, the payments and checkout, and the keyboard of the till.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { BACK_OFFICE_ROLES } from '../core/auth';
import { saveBlob, useDownloadNotice } from '../core/downloads';
import { formatMoneyGnf, parseMoney, ZERO, type Money } from '../core/money';
import { NO_QUANTITY, type Quantity } from '../core/quantity';
import { printTicket } from '../printing';
import { readDevice, removeDevice, writeDevice } from '../core/storage';
import { labelOf, SALE_CHANNEL_LABELS } from '../core/vocabulary';
import {
  cancelSale,
  checkoutSale,
  createSale,
  deleteSaleItem,
  fetchInvoicePdf,
  fetchReceipt,
  fetchSale,
  patchSaleItem,
  postPayment,
  postSaleItem,
} from './api';
import { HandoverModal } from './HandoverModal';
import { NOT_STORED_TEXT, queuedSaleText, type OfflineHandoff } from './offline';
import { OfflineSaleBanners } from './OfflineSaleBanners';
import { useOfflineQueue } from './useOfflineQueue';
import { printOfflineTicket } from './offlineTicket';
import { AfterPayment, ChangeDue, PaymentBlock } from './PaymentBlock';
import { checkOut, recordPayment as recordPaymentStep, type Refusal } from './checkoutFlow';
import {
  applyHeld,
  changeAfterPayment,
  makeIdempotencyKey,
  readHeldPayments,
  writeHeldPayments,
  type HeldPayment,
} from './payments';
import { CartPanel } from './CartPanel';
import { FreeLineDialog } from './FreeLineDialog';
import { mayNegotiate } from './negotiation';
import { ApprovalDialog, LinePrice } from './PriceEditor';
import { DiscountControl, SaleCustomer } from './SaleCustomer';
import { useCartExtras } from './useCartExtras';
import { usePaymentForm } from './usePaymentForm';
import { RegisterCatalogue, type RegisterCatalogueHandle, type VariantInfoLookup } from './catalogue/RegisterCatalogue';
import { fromField } from './catalogue/rules';
import { isOpenSale, type DeliveryChoice, type Sale } from './records';
import { draftKey, receiptLabel, resumeSale, TaskChain } from './rules';

const CHANNEL = 'pos_cashier';

export interface RegisterPanelProps {
  storeId: string;
  // The offline queue: a checkout that gets no reply hands the sale to it.
  offline?: OfflineHandoff;
  // Leaves the register for the opening of a cash session; the sale stays held for the store.
  onOpenSession?: () => void;
}

export const HELD_TEXT = 'Hors-ligne : paiement gardé sur ce poste. La vente sera envoyée au retour du réseau.';
export const HELD_NOT_KEPT = " Ce poste n'a pas pu l'enregistrer : ne rechargez pas la page.";

function saveInvoice(blob: Blob, sale: Sale): void {
  saveBlob(blob, 'facture-' + (sale.invoice_number ?? sale.receipt_number ?? sale.id) + '.pdf', 'application/pdf');
}

// On a wide screen the register fills the window down to the round quick-actions button, never
// under it; on a narrow one it flows with the page, catalogue above the cart.
function useFillHeight(ref: React.RefObject<HTMLDivElement | null>): void {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const update = () => {
      const top = el.getBoundingClientRect().top + window.scrollY;
      const fab = document.querySelector('.quick-actions-button');
      const floor = fab ? fab.getBoundingClientRect().top - 8 : window.innerHeight - 16;
      el.style.setProperty('--pos-register-height', Math.max(480, Math.floor(floor - top)) + 'px');
    };
    update();
    window.addEventListener('resize', update);
    // A banner shown above the register moves it down.
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    if (el.parentElement) observer?.observe(el.parentElement);
    return () => {
      window.removeEventListener('resize', update);
      observer?.disconnect();
    };
  }, [ref]);
}

export function RegisterPanel({ storeId, offline, onOpenSession }: RegisterPanelProps) {
  const [sale, setSaleState] = useState<Sale | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setErrorText] = useState('');
  // A payment or a checkout refused for want of an open cash session: said beside the payment.
  const [sessionNeeded, setSessionNeeded] = useState('');
  const setError = useCallback((text: string) => {
    setErrorText(text);
    setSessionNeeded('');
  }, []);
  const showRefusal = useCallback(
    (refusal: Refusal) => {
      setError(refusal.noSession ? '' : refusal.message);
      if (refusal.noSession) setSessionNeeded(refusal.message);
    },
    [setError],
  );
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  // Lines on their way to the server: the amount due shown does not count them yet.
  const [adding, setAdding] = useState(0);
  const [variantInfo, setVariantInfo] = useState<VariantInfoLookup>(new Map());
  // The store whose held draft has been read: until then nothing writes the entry.
  const [resumedFor, setResumedFor] = useState<string | null>(null);
  const [searchParams, setSearchParams] = useSearchParams();
  const catalogue = useRef<RegisterCatalogueHandle>(null);
  const [delivery, setDelivery] = useState<DeliveryChoice>('now');
  const [handoverOpen, setHandoverOpen] = useState(false);
  // The change of the last cash checkout, shown until the next sale starts (also after an offline
  // checkout, whose sale leaves the register at once).
  const [lastChange, setLastChange] = useState<Money | null>(null);
  const download = useDownloadNotice();
  const box = useRef<HTMLDivElement>(null);
  useFillHeight(box);

  // The chain's tasks read the sale as it is when they start, not as it was when they were queued.
  const saleRef = useRef<Sale | null>(null);
  const storeRef = useRef(storeId);
  storeRef.current = storeId;
  const chain = useRef(new TaskChain());

  const setSale = useCallback((next: Sale | null) => {
    saleRef.current = next;
    setSaleState(next);
  }, []);

  // Payments collected while the server could not be reached, for the sale they belong to. They
  // are kept on the device too, so a reload or a crash does not lose money already taken.
  const held = useRef<{ saleId: string; list: HeldPayment[] } | null>(null);
  const setHeld = useCallback((saleId: string, list: HeldPayment[]): boolean => {
    held.current = list.length > 0 ? { saleId, list } : null;
    return writeHeldPayments(saleId, list);
  }, []);
  const heldFor = (saleId: string): HeldPayment[] => (held.current?.saleId === saleId ? held.current.list : []);

  // A sale from the server, with the payments still held on it mirrored on top.
  const showServerSale = useCallback(
    (next: Sale | null) => setSale(next && heldFor(next.id).length > 0 ? applyHeld(next, heldFor(next.id)) : next),
    [setSale],
  );

  // A reply that comes back after the store changed belongs to another register.
  const applyFor = useCallback(
    (store: string, next: Sale | null) => {
      if (storeRef.current === store) showServerSale(next);
    },
    [showServerSale],
  );

  const focusSearch = useCallback(() => catalogue.current?.focusSearch(), []);

  const form = usePaymentForm(sale, () => saleRef.current);
  const setAmount = form.setAmount;

  // ---- the offline queue ----

  const queue = useOfflineQueue(offline, storeId);
  const { setInfo, setLastOffline, readCounts: readQueueCounts } = queue;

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
      if (outcome.sale && !saleRef.current) {
        const kept = readHeldPayments(outcome.sale.id);
        if (kept.length > 0) {
          held.current = { saleId: outcome.sale.id, list: kept };
          setInfo(HELD_TEXT);
        }
        showServerSale(outcome.sale);
      }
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
    setLastChange(null);
    applyFor(store, created);
    return created;
  }, [applyFor]);

  const extras = useCartExtras({
    chain: chain.current,
    currentSale: () => saleRef.current,
    currentStore: () => storeRef.current,
    show: applyFor,
    ensureSale,
    setError,
    setBusy,
  });
  const resetExtras = extras.reset;

  const addLine = useCallback(
    async (variantId: string, quantity: Quantity, packagingId: string | null, tag?: string) => {
      if (tag) setInFlight((s) => new Set(s).add(tag));
      setAdding((n) => n + 1);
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
        setAdding((n) => n - 1);
        if (tag)
          setInFlight((s) => {
            const next = new Set(s);
            next.delete(tag);
            return next;
          });
        catalogue.current?.focusSearchUnlessTyping();
      }
    },
    [applyFor, ensureSale, setError],
  );

  // A call on the sale shown, queued behind the others with the till busy meanwhile. It reads the
  // sale as it is when it starts; with `openOnly`, a sale closed by then is left alone.
  const onSale = useCallback((task: (current: Sale) => Promise<void>, openOnly = false) => {
    setBusy(true);
    void chain.current
      .run(async () => {
        const current = saleRef.current;
        if (!current || (openOnly && !isOpenSale(current))) return;
        setError('');
        await task(current);
      })
      .finally(() => setBusy(false));
  }, [setError]);

  // The same for a single call, whose refusal is the register's error.
  const callOnSale = useCallback(
    (call: (current: Sale) => Promise<void>) =>
      onSale(async (current) => {
        try {
          await call(current);
        } catch (e) {
          setError(errorMessage(e));
        }
      }),
    [onSale, setError],
  );

  const setLineQuantity = useCallback(
    (itemId: string, quantity: Quantity) => {
      const store = storeRef.current;
      callOnSale(async (current) => {
        const next =
          quantity <= NO_QUANTITY ? await deleteSaleItem(current.id, itemId) : await patchSaleItem(current.id, itemId, quantity);
        applyFor(store, next);
      });
    },
    [applyFor, callOnSale],
  );

  const resetRegister = useCallback(() => {
    if (held.current) setHeld(held.current.saleId, []);
    setSale(null);
    setError('');
    setDrafts({});
    setDelivery('now');
    setAmount('');
    setHandoverOpen(false);
    setLastChange(null);
    resetExtras();
    window.setTimeout(focusSearch, 50);
  }, [focusSearch, resetExtras, setAmount, setError, setHeld, setSale]);

  const cancel = useCallback(() => {
    if (!saleRef.current || !window.confirm('Annuler cette vente ?')) return;
    callOnSale(async (current) => {
      await cancelSale(current.id);
      resetRegister();
    });
  }, [callOnSale, resetRegister]);

  const onDraft = useCallback((itemId: string, text: string | null) => {
    setDrafts((d) => {
      const next = { ...d };
      if (text === null) delete next[itemId];
      else next[itemId] = text;
      return next;
    });
  }, []);

  // ---- payments and checkout ----

  const holdPayment = (current: Sale, payment: HeldPayment) => {
    const kept = setHeld(current.id, [...heldFor(current.id), payment]);
    setSale(applyHeld(current, [payment]));
    setAmount('');
    setInfo(kept ? HELD_TEXT : HELD_TEXT + HELD_NOT_KEPT);
  };

  const recordPayment = () => {
    const store = storeRef.current;
    const ask = form.ask();
    onSale(async (current) => {
      const outcome = await recordPaymentStep(current, ask, postPayment, makeIdempotencyKey());
      if (outcome.kind === 'refused') showRefusal(outcome.refusal);
      else if (outcome.kind === 'held') {
        if (storeRef.current === store) holdPayment(current, outcome.payment);
      } else {
        applyFor(store, outcome.sale);
        form.recorded(ask);
      }
    }, true);
  };

  const checkoutAllowed =
    sale !== null && isOpenSale(sale) && sale.items.length > 0 && (parseMoney(sale.balance_due) ?? ZERO) <= ZERO;

  const checkout = () => {
    const store = storeRef.current;
    const choice = delivery;
    onSale(async (start) => {
      const outcome = await checkOut(start, heldFor(start.id), choice, {
        post: postPayment,
        checkout: checkoutSale,
        onHeldSent: (remaining, sale) => {
          setHeld(start.id, remaining);
          if (storeRef.current === store) setSale(sale);
        },
        offline,
      });
      if (outcome.kind === 'done') {
        applyFor(store, outcome.sale);
        setInfo('');
        setLastOffline(null);
        setLastChange(changeAfterPayment(outcome.sale));
        focusSearch();
      } else if (outcome.kind === 'refused') {
        // The sale stays here with what is still held.
        showRefusal(outcome.refusal);
      } else if (outcome.kind === 'notStored') {
        // The cart and what is still held stay, to be cashed again or paid otherwise; no earlier
        // notice may still say the sale will be sent.
        setInfo('');
        setLastOffline(null);
        setError(NOT_STORED_TEXT);
      } else {
        readQueueCounts();
        setHeld(start.id, []);
        setLastOffline(outcome.queued);
        setInfo(queuedSaleText(outcome.queued));
        resetRegister();
        setLastChange(changeAfterPayment(outcome.sale));
      }
    });
  };

  const printReceipt = () => {
    const current = saleRef.current;
    if (!current) return;
    setError('');
    fetchReceipt(current.id).then(
      (reply) => void printTicket(reply.data, reply.text).catch(() => undefined),
      (e) => setError(errorMessage(e)),
    );
  };

  const downloadInvoice = () => {
    const current = saleRef.current;
    if (!current) return;
    setError('');
    download.clear();
    fetchInvoicePdf(current.id).then(
      (blob) => saveInvoice(blob, current),
      (e) => setError(errorMessage(e)),
    );
  };

  const checkoutRef = useRef(() => {});
  checkoutRef.current = () => {
    if (checkoutAllowed && !busy) checkout();
  };

  // ---- keyboard ----

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F2') {
        // Checkout takes F2; the browser's own use of it is kept away from the till.
        e.preventDefault();
        checkoutRef.current();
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
  const changeShown = sale ? (sale.status === 'paid' ? changeAfterPayment(sale) : null) : lastChange;
  // Said once by screen readers: the sale cashed, then the change to give back.
  const announced =
    sale?.status === 'paid'
      ? 'Vente encaissée.' + (changeShown && changeShown > ZERO ? ' Monnaie à rendre : ' + formatMoneyGnf(changeShown) : '')
      : !sale && lastChange !== null && lastChange > ZERO
        ? 'Monnaie à rendre : ' + formatMoneyGnf(lastChange)
        : '';

  return (
    <div className="card pos-register mb-3" ref={box} data-testid="register">
      <div className="visually-hidden" role="status" aria-live="polite" data-testid="register-announce">
        {announced}
      </div>
      <div className="pos-register-head border-bottom bg-light">
        <span className="badge bg-primary-subtle text-primary fs-6">
          <i className="ri-store-2-line me-1" />
          {labelOf(SALE_CHANNEL_LABELS, CHANNEL)}
        </span>
        {sale && (
          <span className="badge bg-secondary-subtle text-secondary fs-6" data-testid="sale-number">
            {receiptLabel(sale.receipt_number)}
          </span>
        )}
        {sale && open && (
          <SaleCustomer
            sale={sale}
            busy={busy}
            searchOpen={extras.customer.isOpen}
            text={extras.customer.text}
            results={extras.customer.results}
            onOpen={extras.customer.open}
            onClose={extras.customer.close}
            onType={extras.customer.type}
            onAttach={extras.customer.attach}
          />
        )}
        <div className="flex-grow-1" />
        {sale && open && (
          <button type="button" className="btn btn-outline-danger pos-touch" disabled={busy} onClick={cancel}>
            <i className="ri-close-circle-line me-1" />
            Annuler la vente
          </button>
        )}
        {sale && !open && (
          <button type="button" className="btn btn-primary pos-touch" onClick={resetRegister}>
            <i className="ri-add-line me-1" />
            Nouvelle vente
          </button>
        )}
      </div>
      {download.notice && (
        <div
          className={'alert alert-dismissible rounded-0 mb-0 py-2 ' + (download.notice.status === 'saved' ? 'alert-success' : 'alert-danger')}
          role="status"
        >
          {download.notice.message}
          <button type="button" className="btn-close py-2" aria-label="Fermer le message" onClick={download.clear} />
        </div>
      )}
      {error && (
        <div className="alert alert-danger alert-dismissible rounded-0 mb-0 py-2" role="alert">
          <i className="ri-error-warning-line me-1" />
          {error}
          <button type="button" className="btn-close py-2" aria-label="Fermer le message" onClick={() => setError('')} />
        </div>
      )}
      <OfflineSaleBanners
        info={queue.info}
        lastOffline={queue.lastOffline}
        pending={queue.pending}
        rejected={queue.rejected}
        onPrint={printOfflineTicket}
        onCloseInfo={() => {
          setInfo('');
          setLastOffline(null);
        }}
        onSync={() => queue.runUpload((q) => q.flushOfflineSales())}
        onRetry={(reference) => queue.runUpload((q) => q.retryOfflineSale(reference))}
        onDiscard={(reference) => void queue.discard(reference)}
        discardError={queue.discardError}
      />
      <div className="pos-register-body">
        <div className="pos-register-catalogue">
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
        <div className="pos-register-cart">
          <CartPanel
            sale={sale}
            busy={busy}
            variantInfo={variantInfo}
            drafts={drafts}
            onDraft={onDraft}
            onQuantity={setLineQuantity}
            linePrice={(item) => (
              <LinePrice
                item={item}
                info={item.variant_id ? variantInfo.get(item.variant_id) : undefined}
                editable={mayNegotiate(extras.user, sale, item, variantInfo)}
                busy={busy}
                saving={extras.price.saving}
                editing={extras.price.editor?.itemId === item.id ? extras.price.editor : null}
                onOpen={() => extras.price.open(item)}
                onChange={extras.price.change}
                onSubmit={extras.price.submit}
                onCancel={extras.price.cancel}
              />
            )}
            headerExtra={
              (!sale || open) && (
                <button
                  type="button"
                  className="btn btn-outline-secondary pos-touch"
                  title="Service ou produit hors catalogue (transport, achat pour le client...)"
                  onClick={extras.freeLine.open}
                >
                  <i className="ri-add-box-line" /> Ligne libre
                </button>
              )
            }
            afterLines={
              extras.mayDiscount && (
                <DiscountControl
                  open={extras.discount.isOpen}
                  amount={extras.discount.amount}
                  busy={busy}
                  onOpen={extras.discount.open}
                  onAmount={extras.discount.setAmount}
                  onSubmit={extras.discount.submit}
                  onClose={extras.discount.close}
                />
              )
            }
          />
        </div>
        <div className="pos-register-pay">
          {sessionNeeded && (
            <div className="alert alert-warning mb-2" role="alert" data-testid="session-needed">
              <p className="mb-2">{sessionNeeded}</p>
              {onOpenSession && (
                <button type="button" className="btn btn-warning pos-touch" onClick={onOpenSession}>
                  <i className="ri-play-circle-line me-1" />
                  Ouvrir une session
                </button>
              )}
            </div>
          )}
          {!sale && lastChange !== null && lastChange > ZERO && <ChangeDue change={lastChange} testId="change-after" />}
          {sale &&
              (open ? (
                <PaymentBlock
                  sale={sale}
                  busy={busy || adding > 0}
                  method={form.method}
                  amount={form.amount}
                  creditNotes={form.creditNotes}
                  creditNoteId={form.creditNoteId}
                  delivery={delivery}
                  canCheckout={checkoutAllowed}
                  onMethod={form.chooseMethod}
                  onAmount={setAmount}
                  onCreditNote={form.chooseCreditNote}
                  onDelivery={setDelivery}
                  onPay={recordPayment}
                  onCheckout={checkout}
                />
              ) : (
                <AfterPayment
                  sale={sale}
                  canDeliver={BACK_OFFICE_ROLES.some((r) => r === extras.user?.role)}
                  onHandover={() => setHandoverOpen(true)}
                  onReceipt={printReceipt}
                  onInvoice={downloadInvoice}
                  onNewSale={resetRegister}
                />
              ))}
        </div>
      </div>
      <ApprovalDialog
        price={extras.approval.request?.price ?? null}
        pin={extras.approval.pin}
        error={extras.approval.error}
        saving={extras.approval.saving}
        onPin={extras.approval.setPin}
        onCancel={extras.approval.cancel}
        onSubmit={extras.approval.submit}
      />
      <FreeLineDialog
        open={extras.freeLine.isOpen}
        form={extras.freeLine.form}
        categories={extras.freeLine.categories}
        accounts={extras.freeLine.accounts}
        saving={extras.freeLine.saving}
        onChange={extras.freeLine.change}
        onClose={extras.freeLine.close}
        onSubmit={extras.freeLine.submit}
      />
      <HandoverModal
        sale={handoverOpen ? sale : null}
        onClose={() => setHandoverOpen(false)}
        onDone={(next) => {
          showServerSale(next);
          setHandoverOpen(false);
        }}
      />
    </div>
  );
}
