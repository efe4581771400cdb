// An exchange on a paid sale: goods taken back against a credit note, goods taken away on a new
// sale that the register settles. Also opened by the invoicing screen on an issued invoice.
import { useEffect, useState } from 'react';
import { errorMessage } from '../../core/api';
import { Alert, Modal, SearchSelect, TextField, TextInput } from '../../core/components';
import { formatGnf } from '../../core/format';
import { formatMoneyGnf } from '../../core/money';
import { fetchCurrentCashSession, fetchStores } from '../api';
import type { Sale } from '../records';
import { fetchProducts, postExchange } from './api';
import type { SaleExchange } from './records';
import { ReturnLines } from './ReturnLines';
import {
  exchangeOptions,
  exchangeSummary,
  isPositiveQuantity,
  quantityLines,
  type ExchangeOption,
  type NewItem,
} from './rules';

export interface ExchangeModalProps {
  sale: Sale | null;
  onClose: () => void;
  onDone: () => void;
}

export const OTHER_STORE_TEXT = (saleStore: string, sessionStore: string) =>
  `Cette vente est au magasin « ${saleStore} » alors que la caisse ouverte est celle de « ${sessionStore} » : ` +
  `la caisse ne la reprendra pas. Ouvrez la caisse de « ${saleStore} » pour la régler.`;

// The register resumes a sale of its session's store only: say so before the link leads nowhere.
async function otherStoreNotice(saleStoreId: string): Promise<string> {
  let sessionStore: string;
  try {
    sessionStore = (await fetchCurrentCashSession()).store_id;
  } catch {
    // No session open (404): the register opens one, on the store the cashier picks.
    return '';
  }
  if (sessionStore === saleStoreId) return '';
  const stores = await fetchStores().catch(() => []);
  const name = (id: string) => stores.find((s) => s.id === id)?.name ?? id;
  return OTHER_STORE_TEXT(name(saleStoreId), name(sessionStore));
}

export function ExchangeModal({ sale, onClose, onDone }: ExchangeModalProps) {
  const [options, setOptions] = useState<ExchangeOption[]>([]);
  const [returned, setReturned] = useState<Record<string, string>>({});
  const [news, setNews] = useState<NewItem[]>([]);
  const [variantId, setVariantId] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [reason, setReason] = useState('');
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);
  const [result, setResult] = useState<SaleExchange | null>(null);
  const [storeNotice, setStoreNotice] = useState('');

  useEffect(() => {
    setReturned({});
    setNews([]);
    setVariantId('');
    setQuantity('1');
    setReason('');
    setError('');
    setResult(null);
    setStoreNotice('');
    if (!sale) return;
    let live = true;
    fetchProducts().then(
      (products) => live && setOptions(exchangeOptions(products)),
      () => live && setOptions([]),
    );
    return () => {
      live = false;
    };
  }, [sale]);

  useEffect(() => {
    if (!result || !sale) return;
    let live = true;
    void otherStoreNotice(sale.store_id).then((text) => live && setStoreNotice(text));
    return () => {
      live = false;
    };
  }, [result, sale]);

  if (!sale) return null;

  const summary = exchangeSummary(sale.items, returned, news, options);
  const choices = options.map((o) => ({ value: o.id, label: o.label + ' (' + formatGnf(o.price) + ')' }));
  const canSend = summary.returned > 0n && news.length > 0 && !sending;
  const number = sale.receipt_number ?? sale.invoice_number ?? '';

  const add = () => {
    const option = options.find((o) => o.id === variantId);
    if (!option || !isPositiveQuantity(quantity)) return;
    setNews((list) => [...list, { variantId: option.id, quantity: quantity.trim(), label: option.label }]);
    setVariantId('');
    setQuantity('1');
  };

  const send = async () => {
    if (!canSend) return;
    setSending(true);
    setError('');
    try {
      const reply = await postExchange(sale.id, {
        return_lines: quantityLines(sale.items, returned),
        new_items: news.map((n) => ({ variant_id: n.variantId, quantity: n.quantity })),
        reason: reason.trim() === '' ? null : reason,
      });
      setResult(reply);
      onDone();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSending(false);
    }
  };

  const footer = result ? (
    <>
      <button type="button" className="btn btn-light" onClick={onClose}>
        Fermer
      </button>
      <a className="btn btn-primary" href={'/pos?resume=' + encodeURIComponent(result.sale.id)}>
        Régler dans la caisse
      </a>
    </>
  ) : (
    <>
      <button type="button" className="btn btn-light" onClick={onClose}>
        Annuler
      </button>
      <button type="button" className="btn btn-primary" disabled={!canSend} onClick={() => void send()}>
        {sending ? 'Enregistrement…' : "Valider l'échange"}
      </button>
    </>
  );

  return (
    <Modal open onClose={onClose} size="lg" title={'Échange — ticket ' + number} footer={footer}>
      <div className="modal-body" data-testid="exchange-modal">
        {error && <Alert tone="danger">{error}</Alert>}
        {result ? (
          <div data-testid="exchange-result">
            <Alert tone="success">
              Avoir <strong>{result.credit_note.credit_note_number}</strong> de {formatGnf(result.credit_note.total_amount)} émis.
            </Alert>
            <p className="mb-1">
              Net à régler sur la nouvelle vente : <strong data-testid="exchange-net-due">{formatGnf(result.net_due)}</strong>
            </p>
            <p className="mb-0">Réglez la nouvelle vente en caisse avec l&apos;avoir.</p>
            {storeNotice && (
              <div className="alert alert-warning mt-3 mb-0" role="status" data-testid="exchange-other-store">
                {storeNotice}
              </div>
            )}
          </div>
        ) : (
          <>
            <h6>Articles repris</h6>
            <ReturnLines
              items={sale.items}
              column="Repris"
              quantities={returned}
              onChange={(id, text) => setReturned((r) => ({ ...r, [id]: text }))}
            />

            <h6>Articles emportés</h6>
            <div className="d-flex flex-wrap gap-2 mb-2">
              <label className="visually-hidden" htmlFor="exchange-new-item">
                Article emporté
              </label>
              <div style={{ minWidth: 260, maxWidth: 360, flex: '1 1 260px' }}>
                <SearchSelect
                  id="exchange-new-item"
                  size="sm"
                  value={variantId}
                  placeholder="— choisir un article —"
                  options={choices}
                  onChange={setVariantId}
                />
              </div>
              <TextInput
                type="number"
                min={1}
                step="any"
                className="form-control-sm"
                style={{ width: 96 }}
                aria-label="Quantité emportée"
                value={quantity}
                onChange={setQuantity}
              />
              <button type="button" className="btn btn-sm btn-outline-primary" onClick={add}>
                Ajouter
              </button>
            </div>
            {news.length > 0 && (
              <ul className="mb-3" data-testid="exchange-new-items">
                {news.map((n, index) => (
                  <li key={index}>{n.quantity + ' × ' + n.label}</li>
                ))}
              </ul>
            )}

            <TextField
              label="Motif (optionnel)"
              id="exchange-reason"
              placeholder="Article non conforme"
              value={reason}
              onChange={setReason}
            />

            <div data-testid="exchange-summary">
              <div>Valeur reprise : {formatMoneyGnf(summary.returned)}</div>
              <div>Valeur emportée : {formatMoneyGnf(summary.taken)}</div>
              <div className="fw-bold">
                Différence : {formatMoneyGnf(summary.difference)}
                {summary.surplus && " (l'avoir excédentaire reste disponible)"}
              </div>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
