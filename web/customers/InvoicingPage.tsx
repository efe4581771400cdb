// Proformas and invoices of the back office: the document list, the editor of a new document or of a
// proforma, the issue and conversion dialogs, the PDFs and the actions on a saved document.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router-dom';
import { api, errorMessage } from '../core/api';
import {
  Alert,
  AmountInput,
  DataTable,
  Modal,
  PageTitle,
  RowActionItem,
  RowActions,
  SearchSelect,
  type DataTableColumn,
  type SearchSelectOption,
} from '../core/components';
import { formatGnf } from '../core/format';
import { amountInputText, formatMoneyGnf, lineTotal, moneyText, parseMoney, ZERO } from '../core/money';
import { parseQuantity } from '../core/quantity';
import { hasRetailPrice, isStockOnlyType, type Product } from '../catalogue';
import { ExchangeModal } from '../pos';
import { cancelProforma, postHandOver, postIntroducer, sendInvoiceByWhatsApp } from './api';
import { HandOverDialog } from './HandOverDialog';
import { InvoiceLineRow } from './InvoiceLineRow';
import { IntroducerDialog } from './IntroducerDialog';
import { ToOrderModal } from './ToOrderModal';
import {
  CREDIT_NEEDS_CUSTOMER,
  DEPOSIT_NEEDED,
  EMPTY_INTRODUCER,
  HANDED_OVER,
  HANDOVER_EMPTY,
  HANDOVER_RECORDED,
  INVOICING_SETTLEMENT_BADGES,
  INVOICING_SETTLEMENT_LABELS,
  NO_LINE,
  ORPHAN_LINE,
  PAYMENT_METHODS,
  buildIntroducer,
  discountBody,
  documentSearchText,
  documentTotals,
  exchangeSaleOf,
  handOverLines,
  handOverPrefill,
  inTab,
  introducerDraftOf,
  isOrphanLine,
  issuedMessage,
  linesToSend,
  payLink,
  rateText,
  settleBody,
  stateTone,
  whatsAppMessage,
  type DiscountType,
  type DocumentMode,
  type IntroducerDraft,
  type IntroducerKind,
  type InvoiceLineDraft,
  type InvoicingDocument,
  type PricingMode,
  type SettleChoice,
  type Tab,
} from './invoicing';
import { openAuthedPdf } from './openAuthedPdf';

interface Named {
  id: string;
  name?: string;
  full_name?: string;
}
interface CustomerRef {
  id: string;
  code: string | null;
  full_name: string;
  phone: string;
  customer_type: string;
  discount_rate: string | null;
}
interface Fiscal {
  vat_enabled: boolean;
  vat_rate: string;
  invoice_deliver_default?: boolean;
}
interface FreeLineForm {
  label: string;
  quantity: string;
  unit_price: string;
  expense: boolean;
  expense_category_id: string;
  expense_amount: string;
  expense_account_id: string;
}
const EMPTY_FREE_LINE: FreeLineForm = {
  label: '',
  quantity: '1',
  unit_price: '',
  expense: false,
  expense_category_id: '',
  expense_amount: '',
  expense_account_id: '',
};

export async function quoteUnitPrice(variantId: string, quantity: string, mode: PricingMode): Promise<string | null> {
  const q = parseQuantity(quantity);
  try {
    const r = await api.get<{ unit_price: string }>('/pos/price-quote', {
      params: { variant_id: variantId, quantity: q !== null && q > 0n ? quantity : '1', pricing_mode: mode },
    });
    return r.data.unit_price;
  } catch {
    return null;
  }
}

// Lines re-quoted for a pricing mode, all quotes at once; free and hand-priced lines stay.
export async function repriceLines(lines: InvoiceLineDraft[], mode: PricingMode): Promise<InvoiceLineDraft[]> {
  return Promise.all(
    lines.map(async (line) => {
      if (!line.variant_id || line.is_misc || line.price_edited) return line;
      const price = await quoteUnitPrice(line.variant_id, line.quantity, mode);
      return price === null ? line : { ...line, unit_price: price };
    }),
  );
}

function personName(p: Named): string {
  return p.name ?? p.full_name ?? '';
}

function quantityAbove0(text: string): boolean {
  const q = parseQuantity(text);
  return q !== null && q > 0n;
}

export function InvoicingPage() {
  const [params, setParams] = useSearchParams();
  const [docs, setDocs] = useState<InvoicingDocument[]>([]);
  const [listLoaded, setListLoaded] = useState(false);
  const [tab, setTab] = useState<Tab>('all');
  const [stores, setStores] = useState<Named[]>([]);
  const [products, setProducts] = useState<Product[]>([]);
  const [customers, setCustomers] = useState<CustomerRef[]>([]);
  const [introducers, setIntroducers] = useState<Named[]>([]);
  const [employees, setEmployees] = useState<Named[]>([]);
  const [fiscal, setFiscal] = useState<Fiscal>({ vat_enabled: false, vat_rate: '0', invoice_deliver_default: true });
  const [categories, setCategories] = useState<Named[]>([]);
  const [accounts, setAccounts] = useState<Named[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  // The editor.
  const [editorOpen, setEditorOpen] = useState(false);
  const [mode, setMode] = useState<DocumentMode>('proforma');
  const [editing, setEditing] = useState<string | null>(null);
  const [storeId, setStoreId] = useState('');
  const [customerId, setCustomerId] = useState('');
  const [payerId, setPayerId] = useState('');
  const [projectId, setProjectId] = useState('');
  const [projects, setProjects] = useState<Named[]>([]);
  const [introducer, setIntroducer] = useState<IntroducerDraft>(EMPTY_INTRODUCER);
  const [pricing, setPricing] = useState<PricingMode>('retail');
  const [vatApplicable, setVatApplicable] = useState(true);
  const [lines, setLines] = useState<InvoiceLineDraft[]>([]);
  const [pick, setPick] = useState('');
  const [pickKey, setPickKey] = useState(0);
  const [addQty, setAddQty] = useState('1');
  const [freeOpen, setFreeOpen] = useState(false);
  const [free, setFree] = useState<FreeLineForm>(EMPTY_FREE_LINE);
  const [discountType, setDiscountType] = useState<DiscountType>('percent');
  const [discountValue, setDiscountValue] = useState('');
  // The value came from the customer's rate, not from the keyboard: the next customer's rate replaces it.
  const [discountFromRate, setDiscountFromRate] = useState(false);
  const [discountReason, setDiscountReason] = useState('');
  const [managerPin, setManagerPin] = useState('');
  const [newCustomerOpen, setNewCustomerOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [newPhone, setNewPhone] = useState('');
  const [newError, setNewError] = useState('');
  const [creating, setCreating] = useState(false);
  const qtyRef = useRef<HTMLInputElement>(null);
  const linesRef = useRef<InvoiceLineDraft[]>([]);
  linesRef.current = lines;
  const pricingRef = useRef<PricingMode>(pricing);
  pricingRef.current = pricing;

  // The dialogs.
  const [issueOpen, setIssueOpen] = useState(false);
  const [choice, setChoice] = useState<SettleChoice>('cash');
  const [method, setMethod] = useState('cash');
  const [deposit, setDeposit] = useState('');
  const [delivered, setDelivered] = useState(true);
  const [converting, setConverting] = useState<InvoicingDocument | null>(null);
  const [handingOver, setHandingOver] = useState<InvoicingDocument | null>(null);
  const [handOverQty, setHandOverQty] = useState<Record<string, string>>({});
  const [introducing, setIntroducing] = useState<InvoicingDocument | null>(null);
  const [introducerDraft, setIntroducerDraft] = useState<IntroducerDraft>(EMPTY_INTRODUCER);
  const [toOrder, setToOrder] = useState<InvoicingDocument | null>(null);
  const [exchanging, setExchanging] = useState<InvoicingDocument | null>(null);
  // One object per opening: the dialog starts afresh whenever its sale changes.
  const exchangeSale = useMemo(() => (exchanging ? exchangeSaleOf(exchanging) : null), [exchanging]);

  const deliverDefault = fiscal.invoice_deliver_default ?? true;
  const vatRate = fiscal.vat_enabled && vatApplicable ? fiscal.vat_rate : null;
  const totals = useMemo(
    () => documentTotals(lines, discountType, discountValue, vatRate),
    [lines, discountType, discountValue, vatRate],
  );

  const loadList = useCallback(async () => {
    try {
      const r = await api.get<InvoicingDocument[]>('/invoicing/documents');
      setDocs(r.data);
      setListLoaded(true);
    } catch (e) {
      setError(errorMessage(e));
    }
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const [s, p, c, i, e, f] = await Promise.all([
          api.get<Named[]>('/stores/'),
          api.get<Product[]>('/catalogue/products'),
          api.get<CustomerRef[]>('/customers/'),
          api.get<Named[]>('/treasury/third-parties', { params: { kind: 'introducer' } }),
          api.get<Named[]>('/payroll/employees'),
          api.get<Fiscal>('/tenant/fiscal'),
        ]);
        if (!live) return;
        setStores(s.data);
        setStoreId((current) => current || (s.data[0]?.id ?? ''));
        setProducts(p.data.filter((x) => x.variants.length > 0 && !isStockOnlyType(x.product_type)));
        setCustomers(c.data);
        setIntroducers(i.data);
        setEmployees(e.data);
        setFiscal(f.data);
        setLoaded(true);
      } catch (err) {
        if (live) setError(errorMessage(err));
      }
      try {
        const [cat, acc] = await Promise.all([api.get<Named[]>('/expenses/categories'), api.get<Named[]>('/treasury/accounts')]);
        if (!live) return;
        setCategories(cat.data);
        setAccounts(acc.data);
      } catch {
        // Without them a free line simply records no expense.
      }
    })();
    void loadList();
    return () => {
      live = false;
    };
  }, [loadList]);

  const catalogue: (SearchSelectOption & { price: string })[] = useMemo(
    () =>
      products.flatMap((p) =>
        p.variants
          .filter((v) => hasRetailPrice(v))
          .map((v) => ({
            value: v.id,
            label: (v.sku ? v.sku + ' · ' : '') + p.name + ' — ' + v.name,
            hint: formatGnf(v.display_price),
            price: v.display_price,
          })),
      ),
    [products],
  );
  const customerOptions: SearchSelectOption[] = useMemo(
    () => customers.map((c) => ({ value: c.id, label: (c.code ? c.code + ' · ' : '') + c.full_name, hint: c.phone })),
    [customers],
  );

  const pricingModeFor = useCallback(
    (id: string): PricingMode => (customers.find((c) => c.id === id)?.customer_type === 'b2b' ? 'wholesale' : 'retail'),
    [customers],
  );

  function reset() {
    setMode('proforma');
    setEditing(null);
    setCustomerId('');
    setPayerId('');
    setProjectId('');
    setProjects([]);
    setIntroducer(EMPTY_INTRODUCER);
    setPricing('retail');
    setVatApplicable(true);
    setLines([]);
    setPick('');
    setFreeOpen(false);
    setFree(EMPTY_FREE_LINE);
    setDiscountType('percent');
    setDiscountValue('');
    setDiscountFromRate(false);
    setDiscountReason('');
    setManagerPin('');
    setChoice('cash');
    setMethod('cash');
    setDeposit('');
  }

  async function changePricing(next: PricingMode) {
    setPricing(next);
    const repriced = await repriceLines(linesRef.current, next);
    setLines(repriced);
  }

  // The billed customer's sub-accounts follow the choice.
  useEffect(() => {
    setProjectId('');
    if (!customerId) {
      setProjects([]);
      return;
    }
    let live = true;
    api
      .get<Named[]>('/customers/' + customerId + '/projects')
      .then((r) => live && setProjects(r.data))
      .catch(() => live && setProjects([]));
    return () => {
      live = false;
    };
  }, [customerId]);

  // A new document takes the customer's rate unless a value was typed.
  useEffect(() => {
    if (editing) return;
    if (discountValue !== '' && !discountFromRate) return;
    const rateText = customers.find((c) => c.id === customerId)?.discount_rate ?? null;
    if ((parseMoney(rateText) ?? ZERO) > ZERO) {
      setDiscountType('percent');
      setDiscountValue(amountInputText(rateText));
      setDiscountFromRate(true);
    } else if (discountFromRate) {
      setDiscountValue('');
      setDiscountFromRate(false);
    }
    // Only a change of customer or of the list re-reads the rate.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [customerId, customers]);

  function changeCustomer(id: string) {
    setCustomerId(id);
    const next = pricingModeFor(id);
    if (next !== pricing) void changePricing(next);
  }

  function openNew() {
    reset();
    setEditorOpen(true);
  }

  // The deep link of the register's sale-kind chooser, once the reference data is there.
  useEffect(() => {
    if (!loaded || params.get('new') !== '1') return;
    reset();
    setEditorOpen(true);
    const customer = params.get('customer');
    if (customer) {
      setCustomerId(customer);
      setPricing(pricingModeFor(customer));
    }
    setParams({}, { replace: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded, params]);

  function openOn(doc: InvoicingDocument) {
    reset();
    setEditing(doc.id);
    setCustomerId(doc.customer_id ?? '');
    setVatApplicable(doc.vat_applicable);
    setPricing(doc.pricing_mode ?? 'retail');
    const discount = parseMoney(doc.discount_amount) ?? ZERO;
    setDiscountType('amount');
    setDiscountValue(discount > ZERO ? amountInputText(doc.discount_amount) : '');
    setLines(
      doc.items.map((i) => ({
        variant_id: i.variant_id,
        is_misc: i.is_misc,
        label: i.label,
        quantity: String(i.quantity),
        unit_price: i.unit_price,
      })),
    );
    setEditorOpen(true);
  }

  async function addArticle() {
    const option = catalogue.find((o) => o.value === pick);
    if (!option || !quantityAbove0(addQty)) return;
    const quantity = addQty;
    setPick('');
    setAddQty('1');
    setPickKey((k) => k + 1);
    const quoted = pricing === 'wholesale' ? await quoteUnitPrice(option.value, quantity, 'wholesale') : null;
    setLines((ls) => [
      ...ls,
      { variant_id: option.value, is_misc: false, label: option.label, quantity, unit_price: quoted ?? option.price },
    ]);
  }

  // The same functions at every render: the lines are memoised rows.
  const changeQuantity = useCallback((index: number, quantity: string) => {
    setLines((ls) => ls.map((l, i) => (i === index ? { ...l, quantity } : l)));
    const line = linesRef.current[index];
    if (pricingRef.current !== 'wholesale' || !line?.variant_id || line.is_misc || line.price_edited) return;
    void quoteUnitPrice(line.variant_id, quantity, 'wholesale').then((price) => {
      if (price === null) return;
      setLines((ls) =>
        ls.map((l, i) => (i === index && l.quantity === quantity && !l.price_edited ? { ...l, unit_price: price } : l)),
      );
    });
  }, []);
  const changePrice = useCallback((index: number, unit_price: string) => {
    setLines((ls) => ls.map((x, j) => (j === index ? { ...x, unit_price, price_edited: true } : x)));
  }, []);
  const deleteLine = useCallback((index: number) => setLines((ls) => ls.filter((_, j) => j !== index)), []);

  function addFreeLine() {
    setLines((ls) => [
      ...ls,
      {
        variant_id: null,
        is_misc: true,
        label: free.label.trim(),
        quantity: free.quantity,
        unit_price: free.unit_price,
        ...(free.expense
          ? {
              expense_category_id: free.expense_category_id || null,
              expense_amount: free.expense_amount,
              expense_account_id: free.expense_account_id || null,
              expense_note: '',
            }
          : {}),
      },
    ]);
    setFree(EMPTY_FREE_LINE);
    setFreeOpen(false);
  }

  function preIssue() {
    if (linesToSend(lines).length === 0) {
      setError(NO_LINE);
      return;
    }
    if (lines.some(isOrphanLine)) {
      setError(ORPHAN_LINE);
      return;
    }
    setError('');
    setDelivered(deliverDefault);
    setIssueOpen(true);
  }

  async function save() {
    const sent = linesToSend(lines);
    if (sent.length === 0) return setError(NO_LINE);
    if (lines.some(isOrphanLine)) return setError(ORPHAN_LINE);
    const invoice = !editing && mode === 'invoice';
    if (invoice && !customerId && choice !== 'cash') return setError(CREDIT_NEEDS_CUSTOMER);
    if (invoice && choice === 'partial' && !((parseMoney(deposit) ?? ZERO) > ZERO)) return setError(DEPOSIT_NEEDED);
    setBusy(true);
    setError('');
    try {
      if (editing) {
        await api.patch('/invoicing/documents/' + editing, {
          lines: sent,
          vat_applicable: vatApplicable,
          pricing_mode: pricing,
          customer_id: customerId || null,
          discount: discountBody(discountType, discountValue, managerPin, discountReason),
        });
        if (customerId || payerId || projectId)
          await api.post('/invoicing/documents/' + editing + '/customer', {
            customer_id: customerId || null,
            payer_customer_id: payerId || null,
            project_id: projectId || null,
          });
      } else {
        // Paid at once: the amount the dialog shows, VAT included when it applies.
        const body: Record<string, unknown> = {
          store_id: storeId,
          lines: sent,
          customer_id: customerId || null,
          payer_customer_id: payerId || null,
          project_id: projectId || null,
          introducer: buildIntroducer(introducer),
          mode,
          vat_applicable: vatApplicable,
          pricing_mode: pricing,
        };
        if (discountValue !== '') body.discount = discountBody(discountType, discountValue, managerPin, discountReason);
        if (invoice) {
          const sentTotals = documentTotals(sent as { quantity: string; unit_price: string }[], discountType, discountValue, vatRate);
          Object.assign(body, { delivered }, settleBody(choice, method, deposit, moneyText(sentTotals.total)));
        }
        await api.post('/invoicing/documents', body);
      }
      setIssueOpen(false);
      setSuccess(invoice ? issuedMessage(delivered) : 'Proforma enregistrée.');
      reset();
      setEditorOpen(false);
      await loadList();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function openConvert(doc: InvoicingDocument) {
    setChoice('cash');
    setMethod('cash');
    setDeposit('');
    setDelivered(deliverDefault);
    setConverting(doc);
  }

  async function convert() {
    if (!converting) return;
    setBusy(true);
    setError('');
    try {
      if (choice === 'partial' && !((parseMoney(deposit) ?? ZERO) > ZERO)) {
        setError(DEPOSIT_NEEDED);
        return;
      }
      const r = await api.post<{ id: string; invoice_number: string }>(
        '/invoicing/documents/' + converting.id + '/convert',
        { ...settleBody(choice, method, deposit, converting.total_amount), delivered },
      );
      setConverting(null);
      setSuccess(issuedMessage(delivered, r.data.invoice_number));
      await loadList();
      void openAuthedPdf('/api/v1/invoicing/documents/' + r.data.id + '/invoice.pdf', setError);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function clearMessages() {
    setError('');
    setSuccess('');
  }

  // No busy flag: a second click sends again, and the server answers it as the first.
  async function sendWhatsApp(doc: InvoicingDocument) {
    clearMessages();
    try {
      setSuccess(whatsAppMessage(await sendInvoiceByWhatsApp(doc.id)));
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function handOver(doc: InvoicingDocument) {
    if (doc.stock_mode === 'on_delivery') {
      setHandOverQty(handOverPrefill(doc));
      setHandingOver(doc);
      return;
    }
    clearMessages();
    try {
      await postHandOver(doc.id);
      setSuccess(HANDED_OVER);
      await loadList();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  async function confirmHandOver() {
    if (!handingOver) return;
    const sent = handOverLines(handingOver, handOverQty);
    if (sent.length === 0) return setError(HANDOVER_EMPTY);
    setBusy(true);
    clearMessages();
    try {
      await postHandOver(handingOver.id, sent);
      setSuccess(HANDOVER_RECORDED);
      setHandingOver(null);
      await loadList();
    } catch (e) {
      // The dialog stays open on what was typed.
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function openIntroducer(doc: InvoicingDocument) {
    setIntroducerDraft(introducerDraftOf(doc));
    setIntroducing(doc);
  }

  async function saveIntroducer() {
    if (!introducing) return;
    setBusy(true);
    setError('');
    try {
      await postIntroducer(introducing.id, buildIntroducer(introducerDraft) ?? {});
      setIntroducing(null);
      setSuccess('Apporteur enregistré.');
      await loadList();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  async function cancel(doc: InvoicingDocument) {
    if (!window.confirm('Annuler cette proforma ?')) return;
    try {
      await cancelProforma(doc.id);
      await loadList();
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  const columns: DataTableColumn<InvoicingDocument>[] = [
    {
      key: 'number',
      header: 'N°',
      render: (d) =>
        d.invoice_number ? (
          <>
            <div className="fw-medium text-success">{d.invoice_number}</div>
            {d.proforma_number && <div className="small text-muted">Proforma {d.proforma_number}</div>}
          </>
        ) : (
          <div className="fw-medium">{d.proforma_number}</div>
        ),
    },
    { key: 'customer', header: 'Client', render: (d) => d.customer_name ?? '—' },
    {
      key: 'amount',
      header: 'Montant',
      headerClassName: 'text-end',
      className: 'text-end',
      sortable: true,
      value: (d) => Number(parseMoney(d.total_amount) ?? ZERO),
      render: (d) => (
        <>
          <div>{formatGnf(d.total_amount)}</div>
          {(parseMoney(d.discount_amount) ?? ZERO) > ZERO && <div className="small text-muted">dont remise − {formatGnf(d.discount_amount)}</div>}
          {fiscal.vat_enabled && !d.vat_applicable && <div className="small text-muted">Exonérée TVA</div>}
        </>
      ),
    },
    {
      key: 'state',
      header: 'État',
      render: (d) => (
        <>
          {d.converted_to_order_id ? (
            <Link to={'/distribution/orders/' + d.converted_to_order_id} className="badge bg-info-subtle text-info" title="Proforma transformée en commande client">
              <i className="ri-arrow-right-line" /> Commande
            </Link>
          ) : d.status === 'cancelled' ? (
            <span className="badge bg-secondary">Annulée</span>
          ) : d.invoice_number ? (
            <span className="badge bg-success">Facturée</span>
          ) : (
            <span className="badge bg-warning text-dark">Proforma</span>
          )}
          {d.invoice_number && !(d.payment_state === 'paid' && (d.settlement === 'credit' || d.settlement === 'mixed')) && (
            <span className={'badge ms-1 ' + INVOICING_SETTLEMENT_BADGES[d.settlement]}>{INVOICING_SETTLEMENT_LABELS[d.settlement]}</span>
          )}
        </>
      ),
    },
    {
      key: 'situation',
      header: 'Règlement / livraison',
      render: (d) =>
        d.state_label ? (
          <span className={'badge ' + stateTone(d)}>
            {d.state_label}
            {d.delivery_state === 'partial' && d.delivery_pct > 0 ? ' (' + d.delivery_pct + ' %)' : ''}
          </span>
        ) : (
          <span className="text-muted">—</span>
        ),
    },
    {
      key: 'date',
      header: 'Date',
      sortable: true,
      value: (d) => d.created_at,
      render: (d) => new Date(d.created_at).toLocaleDateString('fr-FR'),
    },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (d) => {
        const invoice = !!d.invoice_number;
        const openProforma = !invoice && d.status !== 'cancelled';
        const link = payLink(d);
        const professional = customers.find((c) => c.id === d.customer_id)?.customer_type === 'b2b';
        return (
          <RowActions>
            {d.proforma_number && (
              <RowActionItem icon="ri-file-text-line" tone="secondary" label="Proforma (PDF)"
                onClick={() => void openAuthedPdf('/api/v1/invoicing/documents/' + d.id + '/proforma.pdf', setError)} />
            )}
            {invoice && (
              <RowActionItem icon="ri-file-pdf-line" tone="primary" label="Facture (PDF)"
                onClick={() => void openAuthedPdf('/api/v1/invoicing/documents/' + d.id + '/invoice.pdf', setError)} />
            )}
            {invoice && d.customer_id && link && (d.payment_state === 'unpaid' || d.payment_state === 'partial') && (
              <RowActionItem icon="ri-cash-line" tone="success" label="Régler cette facture" to={link} />
            )}
            {invoice && d.customer_id && (
              <RowActionItem icon="ri-whatsapp-line" tone="success" label="Envoyer par WhatsApp" onClick={() => void sendWhatsApp(d)} />
            )}
            {invoice && d.customer_id && d.status === 'paid' && (
              <RowActionItem icon="ri-arrow-left-right-line" tone="warning" label="Échanger un article livré" onClick={() => setExchanging(d)} />
            )}
            {invoice && d.status === 'paid' && !d.fully_delivered && (
              <RowActionItem icon="ri-hand-coin-line" tone="secondary" label="Remise au comptoir (sans livreur)" onClick={() => void handOver(d)} />
            )}
            {invoice && d.status === 'paid' && !d.fully_delivered && (
              <RowActionItem icon="ri-truck-line" tone="success" label="Livraison à domicile de cette facture" to={'/delivery/new?sale=' + d.id} />
            )}
            {openProforma && (
              <RowActionItem icon="ri-hand-coin-line" tone="info" label="Apporteur de l'affaire (invisible sur la facture)" onClick={() => openIntroducer(d)} />
            )}
            {openProforma && (
              <RowActionItem icon="ri-bill-line" tone="primary" label="Convertir en facture (encaissée ou à crédit)" onClick={() => openConvert(d)} />
            )}
            {openProforma && professional && (
              <RowActionItem icon="ri-file-list-2-line" tone="info" label="Transformer en commande client (livraisons en plusieurs fois)" onClick={() => setToOrder(d)} />
            )}
            {openProforma && <RowActionItem icon="ri-pencil-line" tone="secondary" label="Modifier la proforma" onClick={() => openOn(d)} />}
            {openProforma && <RowActionItem icon="ri-close-line" tone="danger" label="Annuler la proforma" onClick={() => void cancel(d)} />}
          </RowActions>
        );
      },
    },
  ];

  const shown = docs.filter((d) => inTab(d, tab));
  const counts = { all: docs.length, proforma: docs.filter((d) => inTab(d, 'proforma')).length, invoice: docs.filter((d) => inTab(d, 'invoice')).length };
  const amountShown = formatMoneyGnf(fiscal.vat_enabled && vatApplicable ? totals.total : totals.net);
  const saveLabel = editing ? 'Enregistrer' : mode === 'invoice' ? 'Émettre la facture…' : 'Créer la proforma';

  const settleFields = (hasCustomer: boolean) => (
    <>
      {(['cash', 'credit', 'partial'] as SettleChoice[]).map((c) => (
        <div className="form-check" key={c}>
          <input className="form-check-input" type="radio" id={'settle-' + c} checked={choice === c} onChange={() => setChoice(c)} />
          <label className="form-check-label" htmlFor={'settle-' + c}>
            {c === 'cash' ? 'Encaissée immédiatement' : c === 'credit' ? 'À crédit ' : 'Acompte maintenant, reste à crédit'}
            {c === 'credit' && !hasCustomer && <span className="text-danger">(client requis)</span>}
          </label>
        </div>
      ))}
      {choice === 'partial' && (
        <div className="mt-2">
          <label className="form-label" htmlFor="deposit">Acompte encaissé</label>
          <AmountInput id="deposit" value={deposit} onChange={setDeposit} />
        </div>
      )}
      <div className="form-check mt-2">
        <input className="form-check-input" type="checkbox" id="delivered" checked={delivered} onChange={(e) => setDelivered(e.target.checked)} />
        <label className="form-check-label" htmlFor="delivered">
          <b>Livrée</b> — sort le stock et émet le bon de livraison
        </label>
      </div>
      {!delivered && <div className="text-muted small">Facture à livrer : le stock sortira aux remises et livraisons.</div>}
      {choice !== 'credit' && (
        <div className="mt-2">
          <label className="form-label" htmlFor="pay-method">Mode de paiement</label>
          <select id="pay-method" className="form-select" value={method} onChange={(e) => setMethod(e.target.value)}>
            {PAYMENT_METHODS.map((m) => (
              <option key={m.value} value={m.value}>{m.label}</option>
            ))}
          </select>
        </div>
      )}
    </>
  );

  return (
    <>
      <PageTitle title="Devis & factures" />
      {error && <Alert tone="danger" onClose={() => setError('')}>{error}</Alert>}
      {success && <Alert tone="success" onClose={() => setSuccess('')}>{success}</Alert>}

      {editorOpen && (
        <div className="card mb-3">
          <div className="card-body">
            <h2 className="h5">{editing ? 'Modifier la proforma' : 'Nouvelle facturation'}</h2>
            {!editing && (
              <div className="mb-2">
                <div className="form-label">Type de document</div>
                <div className="btn-group">
                  <button type="button" className={'btn ' + (mode === 'proforma' ? 'btn-primary' : 'btn-outline-primary')} onClick={() => setMode('proforma')}>
                    <i className="ri-file-list-3-line" /> Proforma
                  </button>
                  <button type="button" className={'btn ' + (mode === 'invoice' ? 'btn-primary' : 'btn-outline-primary')} onClick={() => setMode('invoice')}>
                    <i className="ri-file-text-line" /> Facture directe
                  </button>
                </div>
              </div>
            )}
            <div className="mb-2">
              <div className="form-label">Tarif</div>
              <div className="btn-group btn-group-sm">
                <button type="button" className={'btn ' + (pricing === 'retail' ? 'btn-secondary' : 'btn-outline-secondary')} onClick={() => void changePricing('retail')}>Détail</button>
                <button type="button" className={'btn ' + (pricing === 'wholesale' ? 'btn-secondary' : 'btn-outline-secondary')} onClick={() => void changePricing('wholesale')}>En gros</button>
              </div>
              <div className="small text-muted">Choisi selon le client (professionnel = gros). Un prix modifié à la main est conservé.</div>
            </div>
            {fiscal.vat_enabled && (
              <div className="form-check form-switch mb-2">
                <input className="form-check-input" type="checkbox" role="switch" id="vat-switch" checked={vatApplicable} onChange={(e) => setVatApplicable(e.target.checked)} />
                <label className="form-check-label" htmlFor="vat-switch">Appliquer la TVA à cette facture</label>
                {!vatApplicable && <div className="small text-muted">Exonérée : la TVA du tenant ne s'applique pas à ce document précis (client exonéré, export...).</div>}
              </div>
            )}
            <div className="row g-2 mb-2">
              <div className="col-md-3">
                <label className="form-label" htmlFor="doc-store">Dépôt</label>
                <select id="doc-store" className="form-select" value={storeId} disabled={!!editing} onChange={(e) => setStoreId(e.target.value)}>
                  {stores.map((s) => (
                    <option key={s.id} value={s.id}>{s.name}</option>
                  ))}
                </select>
              </div>
              <div className="col-md-3">
                <label className="form-label" htmlFor="doc-customer">Client</label>
                <div className="d-flex gap-1">
                  <SearchSelect id="doc-customer" value={customerId} onChange={changeCustomer} options={customerOptions} clearable placeholder="— aucun —" />
                  <button type="button" className="btn btn-outline-secondary" title="Nouveau client" aria-label="Nouveau client"
                    onClick={() => { setNewName(''); setNewPhone(''); setNewError(''); setNewCustomerOpen(true); }}>
                    <i className="ri-user-add-line" />
                  </button>
                </div>
              </div>
              <div className="col-md-3">
                <label className="form-label" htmlFor="doc-payer">Payé par (si différent du client facturé)</label>
                <SearchSelect id="doc-payer" value={payerId} onChange={setPayerId} options={customerOptions} clearable placeholder="— le client facturé —" />
              </div>
              {projects.length > 0 && (
                <div className="col-md-3">
                  <label className="form-label" htmlFor="doc-project">Chantier / sous-compte</label>
                  <select id="doc-project" className="form-select" value={projectId} onChange={(e) => setProjectId(e.target.value)}>
                    <option value="">— compte principal —</option>
                    {projects.map((p) => (
                      <option key={p.id} value={p.id}>{p.name}</option>
                    ))}
                  </select>
                </div>
              )}
            </div>
            {!editing && (
              <div className="bg-light p-2 rounded mb-2">
                <label className="form-label" htmlFor="intro-kind">Apporteur de l'affaire (invisible sur la facture)</label>
                <div className="row g-2">
                  <div className="col-md-3">
                    <select id="intro-kind" className="form-select" value={introducer.kind}
                      onChange={(e) => setIntroducer({ ...introducer, kind: e.target.value as IntroducerKind, id: '' })}>
                      <option value="none">— aucun —</option>
                      <option value="third_party">Apporteur (tiers)</option>
                      <option value="employee">Employé</option>
                    </select>
                  </div>
                  {introducer.kind !== 'none' && (
                    <>
                      <div className="col-md-3">
                        <label className="form-label" htmlFor="intro-person">{introducer.kind === 'employee' ? 'Employé' : 'Apporteur'}</label>
                        <SearchSelect id="intro-person" value={introducer.id} onChange={(id) => setIntroducer({ ...introducer, id })}
                          options={(introducer.kind === 'employee' ? employees : introducers).map((p) => ({ value: p.id, label: personName(p) }))} />
                      </div>
                      <div className="col-md-2">
                        <label className="form-label" htmlFor="intro-mode">Commission</label>
                        <select id="intro-mode" className="form-select" value={introducer.mode}
                          onChange={(e) => setIntroducer({ ...introducer, mode: e.target.value as 'pct' | 'fixed' })}>
                          <option value="pct">%</option>
                          <option value="fixed">GNF</option>
                        </select>
                      </div>
                      <div className="col-md-3">
                        <label className="form-label" htmlFor="intro-value">{introducer.mode === 'pct' ? 'Taux (%)' : 'Montant'}</label>
                        {introducer.mode === 'pct' ? (
                          <input id="intro-value" type="number" min={0} className="form-control" value={introducer.value}
                            onChange={(e) => setIntroducer({ ...introducer, value: e.target.value })} />
                        ) : (
                          <AmountInput id="intro-value" value={introducer.value} onChange={(value) => setIntroducer({ ...introducer, value })} />
                        )}
                      </div>
                    </>
                  )}
                </div>
              </div>
            )}
            <div className="row g-2 align-items-end mb-2">
              <div className="col-md-6">
                <label className="form-label" htmlFor="add-article">Ajouter un article</label>
                <SearchSelect key={pickKey} id="add-article" autoFocus value={pick} options={catalogue} placeholder="Rechercher un article…"
                  onChange={(v) => { setPick(v); setTimeout(() => { qtyRef.current?.focus(); qtyRef.current?.select(); }, 0); }} />
              </div>
              <div className="col-md-2">
                <label className="form-label" htmlFor="add-qty">Qté</label>
                <input id="add-qty" ref={qtyRef} type="number" min={0} step="any" className="form-control" value={addQty} disabled={!pick}
                  onChange={(e) => setAddQty(e.target.value)} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); void addArticle(); } }} />
              </div>
              <div className="col-md-2">
                <button type="button" className="btn btn-outline-primary" disabled={!pick || !quantityAbove0(addQty)} onClick={() => void addArticle()}>
                  <i className="ri-add-line" /> Ajouter
                </button>
              </div>
            </div>
            <button type="button" className="btn btn-sm btn-outline-secondary mb-2" onClick={() => setFreeOpen(true)}>
              Ligne libre (service ou achat pour le client)
            </button>
            {freeOpen && (
              <div className="bg-light p-2 rounded mb-2">
                <div className="row g-2 align-items-end">
                  <div className="col-md-5">
                    <label className="form-label" htmlFor="free-label">Libellé (ex. Transport, Veste achetée pour le client)</label>
                    <input id="free-label" className="form-control" value={free.label} onChange={(e) => setFree({ ...free, label: e.target.value })} />
                  </div>
                  <div className="col-md-2">
                    <label className="form-label" htmlFor="free-qty">Qté</label>
                    <input id="free-qty" type="number" min={0} step="any" className="form-control" value={free.quantity} onChange={(e) => setFree({ ...free, quantity: e.target.value })} />
                  </div>
                  <div className="col-md-3">
                    <label className="form-label" htmlFor="free-price">Prix facturé au client</label>
                    <AmountInput id="free-price" value={free.unit_price} onChange={(unit_price) => setFree({ ...free, unit_price })} />
                  </div>
                  <div className="col-md-2 d-flex gap-1">
                    <button type="button" className="btn btn-outline-secondary" onClick={() => { setFree(EMPTY_FREE_LINE); setFreeOpen(false); }}>Annuler</button>
                    <button type="button" className="btn btn-primary" disabled={free.label.trim() === '' || !quantityAbove0(free.quantity) || free.unit_price === ''} onClick={addFreeLine}>OK</button>
                  </div>
                </div>
                <div className="form-check mt-2">
                  <input className="form-check-input" type="checkbox" id="free-expense" checked={free.expense} onChange={(e) => setFree({ ...free, expense: e.target.checked })} />
                  <label className="form-check-label" htmlFor="free-expense">J'ai payé ceci moi-même (enregistrer une dépense)</label>
                </div>
                {free.expense && (
                  <div className="row g-2 mt-1">
                    <div className="col-md-4">
                      <label className="form-label" htmlFor="free-category">Catégorie de dépense</label>
                      <select id="free-category" className="form-select" value={free.expense_category_id} onChange={(e) => setFree({ ...free, expense_category_id: e.target.value })}>
                        <option value="">— choisir —</option>
                        {categories.map((c) => (<option key={c.id} value={c.id}>{c.name}</option>))}
                      </select>
                    </div>
                    <div className="col-md-4">
                      <label className="form-label" htmlFor="free-account">Compte débité</label>
                      <select id="free-account" className="form-select" value={free.expense_account_id} onChange={(e) => setFree({ ...free, expense_account_id: e.target.value })}>
                        <option value="">— aucun (non suivi en trésorerie) —</option>
                        {accounts.map((a) => (<option key={a.id} value={a.id}>{a.name}</option>))}
                      </select>
                    </div>
                    <div className="col-md-4">
                      <label className="form-label" htmlFor="free-paid">Montant réellement payé (si différent du prix facturé)</label>
                      <AmountInput id="free-paid" value={free.expense_amount} onChange={(expense_amount) => setFree({ ...free, expense_amount })}
                        placeholder={formatMoneyGnf(lineTotal(parseMoney(free.unit_price) ?? ZERO, free.quantity || '0') ?? ZERO)} />
                    </div>
                  </div>
                )}
              </div>
            )}
            {/* Fixed widths: a keystroke in one line of a long document does not lay the whole table out again. */}
            <table className="table table-sm align-middle" style={{ tableLayout: 'fixed' }}>
              <thead>
                <tr>
                  <th>Article</th>
                  <th style={{ width: 110 }}>Qté</th>
                  <th style={{ width: 150 }}>P.U.</th>
                  <th className="text-end" style={{ width: 140 }}>Total</th>
                  <th style={{ width: 48 }}><span className="visually-hidden">Supprimer</span></th>
                </tr>
              </thead>
              <tbody>
                {lines.length === 0 && (
                  <tr><td colSpan={5} className="text-muted">Aucune ligne.</td></tr>
                )}
                {lines.map((l, i) => (
                  <InvoiceLineRow key={i} line={l} index={i} onQuantity={changeQuantity} onPrice={changePrice} onDelete={deleteLine} />
                ))}
              </tbody>
            </table>
            <div className="row g-2 align-items-end mb-2">
              <div className="col-auto">
                <label className="form-label" htmlFor="discount-value">Remise</label>
                <div className="input-group">
                  <select className="form-select" aria-label="Type de remise" value={discountType} onChange={(e) => setDiscountType(e.target.value as DiscountType)}>
                    <option value="percent">%</option>
                    <option value="amount">GNF</option>
                  </select>
                  <input id="discount-value" type="number" min={0} placeholder="0" aria-label="Valeur de la remise" className="form-control"
                    value={discountValue} onChange={(e) => { setDiscountValue(e.target.value); setDiscountFromRate(false); }} />
                </div>
              </div>
              {totals.discount > ZERO && (
                <>
                  <div className="col-md-3">
                    <label className="form-label" htmlFor="discount-reason">Motif (facultatif)</label>
                    <input id="discount-reason" className="form-control" maxLength={255} value={discountReason} onChange={(e) => setDiscountReason(e.target.value)} />
                  </div>
                  <div className="col-md-2">
                    <label className="form-label" htmlFor="manager-pin">PIN gérant</label>
                    <input id="manager-pin" type="password" autoComplete="off" placeholder="si requis" className="form-control" value={managerPin} onChange={(e) => setManagerPin(e.target.value)} />
                  </div>
                  <div className="col-auto text-muted">− {formatMoneyGnf(totals.discount)} sur {formatMoneyGnf(totals.base)}</div>
                </>
              )}
            </div>
            <div className="d-flex justify-content-between align-items-center">
              <div data-testid="invoice-totals">
                {vatRate !== null ? (
                  <>
                    Total HT : <b>{formatMoneyGnf(totals.net)}</b> · TVA {rateText(fiscal.vat_rate)} % : <b>{formatMoneyGnf(totals.vat)}</b> · TTC : <b>{formatMoneyGnf(totals.total)}</b>
                  </>
                ) : (
                  <>Total : <b>{formatMoneyGnf(totals.net)}</b></>
                )}
              </div>
              <div className="d-flex gap-2">
                <button type="button" className="btn btn-outline-secondary" onClick={() => { reset(); setEditorOpen(false); }}>Annuler</button>
                <button type="button" className="btn btn-primary" disabled={busy} onClick={() => (!editing && mode === 'invoice' ? preIssue() : void save())}>{saveLabel}</button>
              </div>
            </div>
          </div>
        </div>
      )}

      <DataTable
        title={'Documents (' + shown.length + ')'}
        columns={columns}
        rows={shown}
        rowKey={(d) => d.id}
        loading={!listLoaded}
        searchAccessor={documentSearchText}
        searchPlaceholder="Rechercher un document..."
        emptyText="Aucune facturation."
        pageSize={20}
        storageKey="/invoicing"
        headerActions={
          <div className="d-flex gap-2">
            <div className="btn-group btn-group-sm" role="group" aria-label="Type de document">
              {(['all', 'proforma', 'invoice'] as Tab[]).map((t) => (
                <button key={t} type="button" className={'btn ' + (tab === t ? 'btn-primary' : 'btn-outline-primary')} onClick={() => setTab(t)}>
                  {t === 'all' ? 'Toutes' : t === 'proforma' ? 'Proformas' : 'Factures'} ({counts[t]})
                </button>
              ))}
            </div>
            {!editorOpen && (
              <button type="button" className="btn btn-sm btn-primary" onClick={openNew}>Nouvelle facturation</button>
            )}
          </div>
        }
      />

      <Modal open={issueOpen} onClose={() => setIssueOpen(false)} title="Émettre la facture"
        footer={
          <>
            <button type="button" className="btn btn-outline-secondary" onClick={() => setIssueOpen(false)}>Annuler</button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void save()}>Émettre la facture</button>
          </>
        }>
        {error && <Alert tone="danger" onClose={() => setError('')}>{error}</Alert>}
        <p>Montant : {amountShown}</p>
        {settleFields(!!customerId)}
      </Modal>

      <Modal open={!!converting} onClose={() => setConverting(null)} title={'Convertir en facture — ' + (converting?.proforma_number ?? '')}
        footer={
          <>
            <button type="button" className="btn btn-outline-secondary" onClick={() => setConverting(null)}>Annuler</button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void convert()}>Émettre la facture</button>
          </>
        }>
        <p>Montant : {formatGnf(converting?.total_amount ?? '0')}</p>
        {settleFields(!!converting?.customer_id)}
      </Modal>

      <HandOverDialog doc={handingOver} quantities={handOverQty} busy={busy} error={error} onDismissError={() => setError('')}
        onChange={(id, text) => setHandOverQty((q) => ({ ...q, [id]: text }))}
        onConfirm={() => void confirmHandOver()} onClose={() => setHandingOver(null)} />

      <IntroducerDialog doc={introducing} draft={introducerDraft} onChange={setIntroducerDraft} employees={employees}
        introducers={introducers} busy={busy} error={error} onDismissError={() => setError('')}
        onSave={() => void saveIntroducer()} onClose={() => setIntroducing(null)} />

      <ToOrderModal doc={toOrder} onClose={() => setToOrder(null)} />

      <ExchangeModal sale={exchangeSale} onClose={() => setExchanging(null)}
        onDone={() => {
          setSuccess('Avoir émis. Réglez la nouvelle vente dans la caisse.');
          void loadList();
        }} />

      <Modal open={newCustomerOpen} onClose={() => setNewCustomerOpen(false)} title="Nouveau client"
        footer={
          <>
            <button type="button" className="btn btn-outline-secondary" onClick={() => setNewCustomerOpen(false)}>Annuler</button>
            <button type="button" className="btn btn-primary" disabled={creating || newName.trim() === '' || newPhone.trim() === ''}
              onClick={() => {
                setCreating(true);
                api
                  .post<CustomerRef>('/customers/', { full_name: newName.trim(), phone: newPhone.trim() })
                  .then((r) => {
                    setCustomers((cs) => [...cs, r.data]);
                    setCustomerId(r.data.id);
                    setNewCustomerOpen(false);
                    setNewName('');
                    setNewPhone('');
                  })
                  .catch((e: unknown) => setNewError(errorMessage(e)))
                  .finally(() => setCreating(false));
              }}>
              {creating ? 'Création...' : 'Créer'}
            </button>
          </>
        }>
        {newError && <Alert tone="danger" onClose={() => setNewError('')}>{newError}</Alert>}
        <label className="form-label" htmlFor="new-name">Nom complet</label>
        <input id="new-name" className="form-control mb-2" value={newName} onChange={(e) => setNewName(e.target.value)} />
        <label className="form-label" htmlFor="new-phone">Téléphone</label>
        <input id="new-phone" className="form-control" value={newPhone} onChange={(e) => setNewPhone(e.target.value)} />
      </Modal>
    </>
  );
}
