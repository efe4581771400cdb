// "4 · Documents en cours au démarrage": supplier invoices, purchase orders, customer orders and
// earlier counter sales still open at go-live, and the list of those already entered.
import { useEffect, useId, useState, type FormEvent } from 'react';
import { AmountInput, Card, Field, SearchSelect, Select, Tabs, type SearchSelectOption } from '../../core/components';
import { formatGnf } from '../../core/format';
import {
  postOpeningCustomerOrder,
  postOpeningPosSale,
  postOpeningPurchaseOrder,
  postOpeningSupplierInvoice,
} from './api';
import { ArticlePicker, Input, LinesTable, type LineColumn } from './parts';
import type { CustomerOrderLine, NamedRow, Party, PurchaseLine, RepriseDocuments, SaleLine } from './records';
import { keptDepot, keptDocumentLines } from './rules';

type Tab = 'invoice' | 'po' | 'so' | 'sale';
const TABS: { key: Tab; title: string }[] = [
  { key: 'invoice', title: 'Facture fournisseur' },
  { key: 'po', title: 'BC fournisseur' },
  { key: 'so', title: 'Commande client' },
  { key: 'sale', title: 'Vente comptoir' },
];

const PO_COLUMNS: LineColumn<PurchaseLine>[] = [
  { title: 'Commandée', field: 'quantity', kind: 'number' },
  { title: 'Déjà reçue', field: 'received_qty', kind: 'number' },
  { title: 'Coût unitaire', field: 'unit_cost', kind: 'amount' },
];
const SO_COLUMNS: LineColumn<CustomerOrderLine>[] = [
  { title: 'Commandée', field: 'quantity', kind: 'number' },
  { title: 'Déjà livrée', field: 'delivered_qty', kind: 'number' },
  { title: 'Prix unitaire', field: 'unit_price', kind: 'amount' },
];
const SALE_COLUMNS: LineColumn<SaleLine>[] = [
  { title: 'Quantité', field: 'quantity', kind: 'number' },
  { title: 'Prix unitaire', field: 'unit_price', kind: 'amount' },
];

export interface OpenDocumentsCardProps {
  stores: NamedRow[];
  suppliers: NamedRow[];
  wholesalers: NamedRow[];
  counterCustomers: Party[];
  articles: SearchSelectOption[];
  labels: ReadonlyMap<string, string>;
  documents: RepriseDocuments | null;
  locked: boolean;
  busy: string | null;
  // Runs one write under its busy marker, messages cleared first; false when it failed.
  run: (marker: string, write: () => Promise<void>, success: string) => Promise<boolean>;
  fail: (message: string) => void;
  // After a write: the status and the documents, and after an invoice the lookups too.
  reload: (lookups: boolean) => void;
}

const trimmedOrNull = (text: string) => (text.trim() === '' ? null : text.trim());
const toOptions = (rows: readonly NamedRow[]) => rows.map((r) => ({ value: r.id, label: r.name }));

export function OpenDocumentsCard(props: OpenDocumentsCardProps) {
  const { stores, locked, busy, articles, labels } = props;
  const ids = useId();
  const [tab, setTab] = useState<Tab>('invoice');
  const [invoice, setInvoice] = useState({ supplier_id: '', amount: '', invoice_date: '', number: '' });
  const [po, setPo] = useState({ supplier_id: '', store_id: '', supplier_reference: '', expected_date: '', lines: [] as PurchaseLine[] });
  const [so, setSo] = useState({ customer_id: '', store_id: '', note: '', lines: [] as CustomerOrderLine[] });
  const [sale, setSale] = useState({ store_id: '', customer_id: '', sale_date: '', lines: [] as SaleLine[] });

  // The depots chosen stay chosen when the lookups come again; the first store is only the start.
  useEffect(() => {
    setPo((f) => ({ ...f, store_id: keptDepot(f.store_id, stores) }));
    setSo((f) => ({ ...f, store_id: keptDepot(f.store_id, stores) }));
    setSale((f) => ({ ...f, store_id: keptDepot(f.store_id, stores) }));
  }, [stores]);

  const storeOptions = toOptions(stores);
  const off = locked;

  async function saveInvoice(event: FormEvent) {
    event.preventDefault();
    if (invoice.supplier_id === '' || invoice.amount === '' || invoice.invoice_date === '') return;
    const ok = await props.run(
      'si',
      () =>
        postOpeningSupplierInvoice(invoice.supplier_id, {
          amount: invoice.amount,
          invoice_date: invoice.invoice_date,
          number: trimmedOrNull(invoice.number),
        }),
      "Facture fournisseur d'ouverture enregistrée.",
    );
    if (!ok) return;
    setInvoice((f) => ({ ...f, amount: '', number: '' }));
    props.reload(true);
  }

  async function savePo() {
    const lines = keptDocumentLines(po.lines);
    if (po.supplier_id === '' || po.store_id === '' || lines.length === 0) {
      props.fail('Fournisseur, dépôt et au moins une ligne sont requis.');
      return;
    }
    const ok = await props.run(
      'po',
      () =>
        postOpeningPurchaseOrder(po.supplier_id, {
          store_id: po.store_id,
          supplier_reference: trimmedOrNull(po.supplier_reference),
          expected_date: po.expected_date === '' ? null : po.expected_date,
          lines,
        }),
      'Bon de commande fournisseur en cours enregistré.',
    );
    if (!ok) return;
    setPo((f) => ({ ...f, supplier_reference: '', expected_date: '', lines: [] }));
    props.reload(false);
  }

  async function saveSo() {
    const lines = keptDocumentLines(so.lines);
    if (so.customer_id === '' || so.store_id === '' || lines.length === 0) {
      props.fail('Client, dépôt et au moins une ligne sont requis.');
      return;
    }
    const ok = await props.run(
      'so',
      () => postOpeningCustomerOrder({ customer_id: so.customer_id, store_id: so.store_id, note: trimmedOrNull(so.note), lines }),
      'Commande client en cours enregistrée.',
    );
    if (!ok) return;
    setSo((f) => ({ ...f, note: '', lines: [] }));
    props.reload(false);
  }

  async function saveSale() {
    const lines = keptDocumentLines(sale.lines);
    if (sale.store_id === '' || lines.length === 0) {
      props.fail('Dépôt et au moins une ligne sont requis.');
      return;
    }
    const ok = await props.run(
      'sale',
      () =>
        postOpeningPosSale({
          store_id: sale.store_id,
          customer_id: sale.customer_id === '' ? null : sale.customer_id,
          sale_date: sale.sale_date === '' ? null : sale.sale_date,
          lines,
        }),
      'Vente comptoir antérieure enregistrée.',
    );
    if (!ok) return;
    setSale((f) => ({ ...f, lines: [] }));
    props.reload(false);
  }

  const docs = props.documents;
  const entered =
    docs !== null &&
    docs.supplier_invoices.length + docs.purchase_orders.length + docs.customer_orders.length + docs.pos_sales.length > 0;

  return (
    <Card title="4 · Documents en cours au démarrage" className="mb-3">
      <p className="text-muted">Factures et commandes en cours à la mise en service, sans effet sur le stock ni la trésorerie.</p>
      <Tabs tabs={TABS} current={tab} onChange={setTab} label="Documents en cours" />

      {tab === 'invoice' && (
        <form onSubmit={(e) => void saveInvoice(e)} className="row g-2 align-items-end">
          <Field col={4} htmlFor={ids + 'si-s'} label="Fournisseur">
            <SearchSelect
              id={ids + 'si-s'}
              value={invoice.supplier_id}
              onChange={(v) => setInvoice((f) => ({ ...f, supplier_id: v }))}
              options={toOptions(props.suppliers)}
              placeholder="Rechercher un fournisseur…"
              disabled={off}
            />
          </Field>
          <Field col={3} htmlFor={ids + 'si-a'} label="Montant restant dû">
            <AmountInput id={ids + 'si-a'} value={invoice.amount} onChange={(v) => setInvoice((f) => ({ ...f, amount: v }))} disabled={off} />
          </Field>
          <Field col={2} htmlFor={ids + 'si-d'} label="Date facture">
            <Input id={ids + 'si-d'} type="date" value={invoice.invoice_date} onChange={(v) => setInvoice((f) => ({ ...f, invoice_date: v }))} disabled={off} />
          </Field>
          <Field col={2} htmlFor={ids + 'si-n'} label="N° d'origine">
            <Input id={ids + 'si-n'} type="text" value={invoice.number} onChange={(v) => setInvoice((f) => ({ ...f, number: v }))} disabled={off} />
          </Field>
          <div className="col-md-1 mb-3">
            <button type="submit" className="btn btn-primary" disabled={off || busy === 'si'}>
              Enregistrer
            </button>
          </div>
        </form>
      )}

      {tab === 'po' && (
        <div>
          <div className="row g-2">
            <Field col={4} htmlFor={ids + 'po-s'} label="Fournisseur">
              <SearchSelect
                id={ids + 'po-s'}
                value={po.supplier_id}
                onChange={(v) => setPo((f) => ({ ...f, supplier_id: v }))}
                options={toOptions(props.suppliers)}
                placeholder="Rechercher un fournisseur…"
                disabled={off}
              />
            </Field>
            <Field col={3} htmlFor={ids + 'po-d'} label="Dépôt">
              <Select id={ids + 'po-d'} value={po.store_id} options={storeOptions} onChange={(v) => setPo((f) => ({ ...f, store_id: v }))} disabled={off} />
            </Field>
            <Field col={3} htmlFor={ids + 'po-r'} label="Réf. devis (optionnel)">
              <Input id={ids + 'po-r'} type="text" value={po.supplier_reference} onChange={(v) => setPo((f) => ({ ...f, supplier_reference: v }))} disabled={off} />
            </Field>
            <Field col={2} htmlFor={ids + 'po-e'} label="Livraison attendue">
              <Input id={ids + 'po-e'} type="date" value={po.expected_date} onChange={(v) => setPo((f) => ({ ...f, expected_date: v }))} disabled={off} />
            </Field>
          </div>
          <ArticlePicker
            options={articles}
            disabled={off}
            onAdd={(v) => setPo((f) => ({ ...f, lines: [...f.lines, { variant_id: v, quantity: '0', received_qty: '0', unit_cost: '' }] }))}
          />
          <LinesTable lines={po.lines} columns={PO_COLUMNS} labels={labels} disabled={off} onChange={(lines) => setPo((f) => ({ ...f, lines }))} />
          <button type="button" className="btn btn-primary" disabled={off || busy === 'po' || po.lines.length === 0} onClick={() => void savePo()}>
            Enregistrer le bon de commande
          </button>
          <p className="text-muted small mt-2 mb-0">« Déjà reçue » doit correspondre à l'inventaire d'ouverture.</p>
        </div>
      )}

      {tab === 'so' && (
        <div>
          <div className="row g-2">
            <Field col={4} htmlFor={ids + 'so-c'} label="Client (grossiste)">
              <SearchSelect
                id={ids + 'so-c'}
                value={so.customer_id}
                onChange={(v) => setSo((f) => ({ ...f, customer_id: v }))}
                options={toOptions(props.wholesalers)}
                placeholder="Rechercher un client…"
                disabled={off}
              />
            </Field>
            <Field col={3} htmlFor={ids + 'so-d'} label="Dépôt">
              <Select id={ids + 'so-d'} value={so.store_id} options={storeOptions} onChange={(v) => setSo((f) => ({ ...f, store_id: v }))} disabled={off} />
            </Field>
            <Field col={5} htmlFor={ids + 'so-n'} label="Note (optionnel)">
              <Input id={ids + 'so-n'} type="text" value={so.note} onChange={(v) => setSo((f) => ({ ...f, note: v }))} disabled={off} />
            </Field>
          </div>
          <ArticlePicker
            options={articles}
            disabled={off}
            onAdd={(v) => setSo((f) => ({ ...f, lines: [...f.lines, { variant_id: v, quantity: '0', delivered_qty: '0', unit_price: '' }] }))}
          />
          <LinesTable lines={so.lines} columns={SO_COLUMNS} labels={labels} disabled={off} onChange={(lines) => setSo((f) => ({ ...f, lines }))} />
          <button type="button" className="btn btn-primary" disabled={off || busy === 'so' || so.lines.length === 0} onClick={() => void saveSo()}>
            Enregistrer la commande
          </button>
          <p className="text-muted small mt-2 mb-0">L'encours du client se saisit dans « 2 · Soldes d'ouverture ».</p>
        </div>
      )}

      {tab === 'sale' && (
        <div>
          <p className="text-muted">Pour mémoire : sans effet sur le stock, la trésorerie ni le chiffre d'affaires.</p>
          <div className="row g-2">
            <Field col={3} htmlFor={ids + 'sa-d'} label="Dépôt">
              <Select id={ids + 'sa-d'} value={sale.store_id} options={storeOptions} onChange={(v) => setSale((f) => ({ ...f, store_id: v }))} disabled={off} />
            </Field>
            <Field col={5} htmlFor={ids + 'sa-c'} label="Client (optionnel)">
              <SearchSelect
                id={ids + 'sa-c'}
                value={sale.customer_id}
                onChange={(v) => setSale((f) => ({ ...f, customer_id: v }))}
                options={props.counterCustomers.map((c) => ({ value: c.id, label: c.name }))}
                placeholder="Vente comptant…"
                clearable
                disabled={off}
              />
            </Field>
            <Field col={4} htmlFor={ids + 'sa-t'} label="Date de la vente">
              <Input id={ids + 'sa-t'} type="date" value={sale.sale_date} onChange={(v) => setSale((f) => ({ ...f, sale_date: v }))} disabled={off} />
            </Field>
          </div>
          <ArticlePicker
            options={articles}
            disabled={off}
            onAdd={(v) => setSale((f) => ({ ...f, lines: [...f.lines, { variant_id: v, quantity: '1', unit_price: '' }] }))}
          />
          <LinesTable lines={sale.lines} columns={SALE_COLUMNS} labels={labels} disabled={off} onChange={(lines) => setSale((f) => ({ ...f, lines }))} />
          <button type="button" className="btn btn-primary" disabled={off || busy === 'sale' || sale.lines.length === 0} onClick={() => void saveSale()}>
            Enregistrer la vente
          </button>
        </div>
      )}

      {entered && docs && (
        <div className="mt-4" data-testid="reprise-entered">
          <h6 className="text-muted">Déjà saisi</h6>
          <table className="table table-sm mb-0">
            <tbody>
              {docs.supplier_invoices.map((d) => (
                <tr key={'si' + d.id}>
                  <td>
                    <span className="badge bg-secondary-subtle text-secondary">Facture fourn.</span>
                  </td>
                  <td>{d.number ?? '—'}</td>
                  <td>{d.invoice_date}</td>
                  <td className="text-end">{formatGnf(d.outstanding)}</td>
                </tr>
              ))}
              {docs.purchase_orders.map((d) => (
                <tr key={'po' + d.id}>
                  <td>
                    <span className="badge bg-secondary-subtle text-secondary">BC fourn.</span>
                  </td>
                  <td>{d.reference ?? '—'}</td>
                  <td>{d.status}</td>
                  <td className="text-end">{formatGnf(d.total)}</td>
                </tr>
              ))}
              {docs.customer_orders.map((d) => (
                <tr key={'so' + d.id}>
                  <td>
                    <span className="badge bg-secondary-subtle text-secondary">Commande client</span>
                  </td>
                  <td>{d.reference ?? '—'}</td>
                  <td>{d.status}</td>
                  <td className="text-end">{formatGnf(d.total)}</td>
                </tr>
              ))}
              {docs.pos_sales.map((d) => (
                <tr key={'sale' + d.id}>
                  <td>
                    <span className="badge bg-secondary-subtle text-secondary">Vente comptoir</span>
                  </td>
                  <td>—</td>
                  <td>{d.sale_date}</td>
                  <td className="text-end">{formatGnf(d.total)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}
