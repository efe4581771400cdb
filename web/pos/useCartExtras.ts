// What the register does beyond adding and counting lines: negotiated prices with a manager's
// approval, free lines, the sale's discount and its customer. Every change of the sale runs on the
// register's one chain of cart calls, and every reply becomes the register's sale.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useAuth, hasPermission } from '../core/auth';
import { errorMessage } from '../core/api';
import {
  deleteSaleItem,
  fetchExpenseCategories,
  fetchSale,
  fetchTreasuryAccounts,
  isForbidden,
  patchDiscount,
  patchSaleCustomer,
  postMiscItem,
  postNegotiatedItem,
  searchCustomers,
} from './api';
import { createCustomerSearch } from './customerSearch';
import { EMPTY_FREE_LINE, freeLineReady, freeLineRequest, type FreeLineForm } from './freeLine';
import {
  DISCOUNT_PERMISSION,
  NO_DISCOUNT_RIGHT,
  NO_PRICE_RIGHT,
  pinReady,
  runNegotiation,
  type NegotiationAttempt,
} from './negotiation';
import { isOpenSale, type Customer, type ExpenseCategory, type Sale, type SaleItem, type TreasuryAccount } from './records';
import type { TaskChain } from './rules';

// The register's side of things, as the hook needs it.
export interface RegisterLink {
  chain: TaskChain;
  currentSale: () => Sale | null;
  currentStore: () => string;
  // Makes a reply the register's sale, unless the store changed meanwhile.
  show: (store: string, sale: Sale) => void;
  ensureSale: () => Promise<Sale>;
  setError: (text: string) => void;
  setBusy: (busy: boolean) => void;
}

export interface PriceEditorState {
  itemId: string;
  price: string;
  reason: string;
}

export type ApprovalRequest = Omit<NegotiationAttempt, 'pin'>;

export function useCartExtras(link: RegisterLink) {
  const { user } = useAuth();
  const { chain, currentSale, currentStore, show, ensureSale, setError, setBusy } = link;
  const mayDiscount = hasPermission(user, DISCOUNT_PERMISSION);

  // ---- negotiated price ----
  const [editor, setEditor] = useState<PriceEditorState | null>(null);
  const [approval, setApproval] = useState<ApprovalRequest | null>(null);
  const [pin, setPin] = useState('');
  const [approvalError, setApprovalError] = useState('');
  const [priceSaving, setPriceSaving] = useState(false);

  const openEditor = useCallback(
    (item: SaleItem) => {
      setEditor({ itemId: item.id, price: item.unit_price, reason: '' });
      setError('');
    },
    [setError],
  );
  const closeApproval = useCallback(() => {
    setApproval(null);
    setPin('');
    setApprovalError('');
  }, []);
  const finish = useCallback(() => {
    setEditor(null);
    closeApproval();
  }, [closeApproval]);

  const negotiate = (attempt: NegotiationAttempt, inDialog: boolean) => {
    if (!hasPermission(user, DISCOUNT_PERMISSION)) {
      setError(NO_PRICE_RIGHT);
      return;
    }
    const store = currentStore();
    setPriceSaving(true);
    if (inDialog) setApprovalError('');
    else setError('');
    void chain
      .run(async () => {
        const current = currentSale();
        // The line belongs to the sale it was edited on; a new sale meanwhile ends the attempt.
        if (!current || current.id !== attempt.saleId || !isOpenSale(current)) {
          finish();
          return;
        }
        const calls = {
          post: postNegotiatedItem,
          remove: deleteSaleItem,
          reload: fetchSale,
          show: (next: Sale) => show(store, next),
          isForbidden,
        };
        const result = await runNegotiation(calls, attempt);
        if (result.status === 'done') {
          finish();
        } else if (inDialog) {
          setApproval((a) => a && { ...a, posted: result.posted });
          setApprovalError(errorMessage(result.error));
        } else if (result.status === 'refused') {
          const { saleId, item, price, reason } = attempt;
          setApproval({ saleId, item, price, reason, posted: result.posted });
          setApprovalError('');
        } else {
          setError(errorMessage(result.error));
          // The line at the new price is in: the editor has nothing more to send.
          if (result.posted) setEditor(null);
        }
      })
      .finally(() => setPriceSaving(false));
  };

  const submitEditor = () => {
    const current = currentSale();
    const item = current?.items.find((i) => i.id === editor?.itemId);
    if (!current || !item || !editor || editor.price === '' || priceSaving) return;
    negotiate({ saleId: current.id, item, price: editor.price, reason: editor.reason.trim(), posted: false }, false);
  };

  const submitPin = () => {
    if (!approval || !pinReady(pin) || priceSaving) return;
    negotiate({ ...approval, pin }, true);
  };

  // ---- free line ----
  const [freeLineOpen, setFreeLineOpen] = useState(false);
  const [freeLine, setFreeLine] = useState<FreeLineForm>(EMPTY_FREE_LINE);
  const [freeLineSaving, setFreeLineSaving] = useState(false);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [accounts, setAccounts] = useState<TreasuryAccount[]>([]);

  useEffect(() => {
    let live = true;
    fetchExpenseCategories().then(
      (list) => live && setCategories(Array.isArray(list) ? list : []),
      () => undefined,
    );
    fetchTreasuryAccounts().then(
      (list) => live && setAccounts(Array.isArray(list) ? list : []),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const changeFreeLine = useCallback((patch: Partial<FreeLineForm>) => setFreeLine((f) => ({ ...f, ...patch })), []);

  const submitFreeLine = () => {
    if (!freeLineReady(freeLine) || freeLineSaving) return;
    const store = currentStore();
    const request = freeLineRequest(freeLine);
    setFreeLineSaving(true);
    setError('');
    void chain
      .run(async () => {
        try {
          const target = await ensureSale();
          show(store, await postMiscItem(target.id, request));
          setFreeLineOpen(false);
          setFreeLine(EMPTY_FREE_LINE);
        } catch (e) {
          setError(errorMessage(e));
        }
      })
      .finally(() => setFreeLineSaving(false));
  };

  // A change of the open sale under the busy flag: its reply becomes the sale, then `after` runs.
  const changeSale = (call: (saleId: string) => Promise<Sale>, after: () => void) => {
    const store = currentStore();
    setBusy(true);
    void chain
      .run(async () => {
        const current = currentSale();
        if (!current) return;
        setError('');
        try {
          show(store, await call(current.id));
          after();
        } catch (e) {
          setError(errorMessage(e));
        }
      })
      .finally(() => setBusy(false));
  };

  // ---- discount ----
  const [discountOpen, setDiscountOpen] = useState(false);
  const [discountAmount, setDiscountAmount] = useState('');

  const closeDiscount = useCallback(() => {
    setDiscountOpen(false);
    setDiscountAmount('');
  }, []);

  const submitDiscount = () => {
    if (discountAmount === '') return;
    if (!hasPermission(user, DISCOUNT_PERMISSION)) {
      setError(NO_DISCOUNT_RIGHT);
      return;
    }
    const amount = discountAmount;
    changeSale((saleId) => patchDiscount(saleId, amount), closeDiscount);
  };

  // ---- customer ----
  const [customerOpen, setCustomerOpen] = useState(false);
  const [customerText, setCustomerText] = useState('');
  const [customerResults, setCustomerResults] = useState<Customer[]>([]);
  const search = useMemo(() => createCustomerSearch(searchCustomers, setCustomerResults), []);
  useEffect(() => search.cancel, [search]);

  const typeCustomer = (text: string) => {
    setCustomerText(text);
    search.type(text);
  };
  const closeCustomerSearch = useCallback(() => {
    search.cancel();
    setCustomerOpen(false);
    setCustomerText('');
    setCustomerResults([]);
  }, [search]);

  const attachCustomer = (customerId: string | null) =>
    changeSale((saleId) => patchSaleCustomer(saleId, customerId), closeCustomerSearch);

  // A new sale: nothing of these editors belongs to it.
  const resetRef = useRef(() => {});
  resetRef.current = () => {
    closeDiscount();
    closeCustomerSearch();
    finish();
  };
  const reset = useCallback(() => resetRef.current(), []);

  return {
    user,
    mayDiscount,
    price: {
      editor,
      saving: priceSaving,
      open: openEditor,
      change: (patch: Partial<Omit<PriceEditorState, 'itemId'>>) => setEditor((e) => e && { ...e, ...patch }),
      cancel: () => setEditor(null),
      submit: submitEditor,
    },
    approval: {
      request: approval,
      pin,
      error: approvalError,
      saving: priceSaving,
      setPin,
      cancel: closeApproval,
      submit: submitPin,
    },
    freeLine: {
      isOpen: freeLineOpen,
      form: freeLine,
      saving: freeLineSaving,
      categories,
      accounts,
      open: () => setFreeLineOpen(true),
      close: () => setFreeLineOpen(false),
      change: changeFreeLine,
      submit: submitFreeLine,
    },
    discount: {
      isOpen: discountOpen,
      amount: discountAmount,
      open: () => setDiscountOpen(true),
      close: closeDiscount,
      setAmount: setDiscountAmount,
      submit: submitDiscount,
    },
    customer: {
      isOpen: customerOpen,
      text: customerText,
      results: customerResults,
      open: () => setCustomerOpen(true),
      close: closeCustomerSearch,
      type: typeCustomer,
      attach: attachCustomer,
    },
    reset,
  };
}

export type CartExtras = ReturnType<typeof useCartExtras>;
