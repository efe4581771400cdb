// A home delivery of a paid counter sale or a web-shop order, whole or partial: the recipient, an
// optional fee and courier. A delivery made before its courier's assignment failed is kept: the next
// "Créer" only assigns it.
import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { Alert, AmountInput, Card, PageTitle } from '../core/components';
import { clampQuantity, NO_QUANTITY, quantityOf, quantityText, type Quantity } from '../core/quantity';
import { assignCourier, createHomeDelivery, fetchCustomers, fetchEmployees, fetchOnlineOrders, fetchPaidSales, fetchSale, fetchStores } from './api';
import type { DeliverableSale, DeliveryCustomer, Employee, NamedStore } from './records';
import {
  candidateLabel,
  deliveryCandidates,
  deliveryPrefillOf,
  homeDeliveryLines,
  isPaidCounterSale,
  itemsToDeliver,
  missingRecipientText,
  NOTHING_TO_DELIVER,
  typedQuantity,
} from './rules';

const OTHER = '__other__';
const soft = <T,>(call: Promise<T[]>) => call.catch(() => [] as T[]);

export function DeliveryCreatePage() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [candidates, setCandidates] = useState<DeliverableSale[]>([]);
  const [stores, setStores] = useState<NamedStore[]>([]);
  const [employees, setEmployees] = useState<Employee[]>([]);
  const [customers, setCustomers] = useState<DeliveryCustomer[]>([]);
  const [saleId, setSaleId] = useState(params.get('sale') ?? '');
  const [courier, setCourier] = useState('');
  const [recipient, setRecipient] = useState('');
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [address, setAddress] = useState('');
  const [city, setCity] = useState('');
  const [fee, setFee] = useState('0');
  const [quantities, setQuantities] = useState<Record<string, Quantity>>({});
  const [submitted, setSubmitted] = useState(false);
  const [created, setCreated] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const named = params.get('sale');

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const [online, paid, s, e, c] = await Promise.all([soft(fetchOnlineOrders()), fetchPaidSales(), fetchStores(), soft(fetchEmployees()), fetchCustomers()]);
        // The sale the register names may be older than the latest paid ones: read on its own.
        let extra: DeliverableSale[] = [];
        if (named && !online.some((x) => x.id === named) && !paid.some((x) => x.id === named)) extra = await soft(fetchSale(named).then((x) => [x]));
        if (!live) return;
        setCandidates(deliveryCandidates(online, [...paid, ...extra]));
        setStores(s);
        setEmployees(e.filter((x) => x.is_active));
        setCustomers(c);
      } catch (e) {
        if (live) setError(errorMessage(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [named]);

  const sale = candidates.find((s) => s.id === saleId);
  const counterSale = isPaidCounterSale(sale);
  const storeNames = useMemo(() => new Map(stores.map((s) => [s.id, s.name])), [stores]);
  const customerById = useMemo(() => new Map(customers.map((c) => [c.id, c])), [customers]);

  function fillFrom(customer: DeliveryCustomer | undefined) {
    setName(customer?.full_name ?? '');
    setPhone(customer?.phone ?? '');
    setAddress(customer?.address ?? '');
  }

  // A new sale, or the customers arriving: the quantities start at what is left, the recipient is
  // the sale's customer when known.
  useEffect(() => {
    setQuantities(deliveryPrefillOf(sale));
  }, [sale]);
  const saleCustomer = sale?.customer_id ?? null;
  useEffect(() => {
    const known = saleCustomer ? customerById.get(saleCustomer) : undefined;
    setRecipient(known?.id ?? '');
    setName(known?.full_name ?? '');
    setPhone(known?.phone ?? '');
    setAddress(known?.address ?? '');
  }, [saleId, saleCustomer, customerById]);

  function chooseRecipient(value: string) {
    setRecipient(value);
    const customer = customerById.get(value);
    if (customer) fillFrom(customer);
    else setName('');
  }

  async function submit() {
    setSubmitted(true);
    setError('');
    const missing = missingRecipientText({ sale_id: sale ? sale.id : '', name, phone, address });
    if (missing || !sale) {
      setError(missing ?? '');
      return;
    }
    const lines = homeDeliveryLines(sale, quantities);
    if (lines.length === 0) {
      setError(NOTHING_TO_DELIVER);
      return;
    }
    setBusy(true);
    try {
      let id = created;
      if (id === null) {
        const made = await createHomeDelivery({
          sale_id: sale.id,
          recipient_name: name,
          recipient_phone: phone,
          address,
          ...(city.trim() !== '' ? { city } : {}),
          delivery_fee: counterSale ? '0' : fee || '0',
          lines,
        });
        id = made.id;
        setCreated(id);
      }
      if (courier) await assignCourier(id, courier);
      navigate('/delivery');
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  }

  const invalid = (empty: boolean) => (submitted && empty ? ' is-invalid' : '');

  return (
    <>
      <PageTitle title="Nouvelle livraison" pageTitle="Livraison B2C" parentTo="/delivery" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <Card
        title="Nouvelle livraison"
        actions={
          <Link to="/delivery" className="btn btn-sm btn-light">
            Retour
          </Link>
        }
      >
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <div className="row g-3">
            <div className="col-md-6">
              <label className="form-label" htmlFor="delivery-sale">
                Vente
              </label>
              <select id="delivery-sale" className={'form-select' + invalid(!sale)} value={sale ? saleId : ''} disabled={created !== null} onChange={(e) => setSaleId(e.target.value)}>
                <option value="">— Choisir une vente —</option>
                {candidates.map((c) => (
                  <option key={c.id} value={c.id}>
                    {candidateLabel(c, storeNames.get(c.store_id) ?? c.store_id)}
                  </option>
                ))}
              </select>
              {candidates.length === 0 && <div className="form-text">Aucune vente en attente de livraison.</div>}
            </div>
            <div className="col-md-6">
              <label className="form-label" htmlFor="delivery-courier">
                Livreur (employé)
              </label>
              <select id="delivery-courier" className="form-select" value={courier} onChange={(e) => setCourier(e.target.value)}>
                <option value="">— À assigner plus tard —</option>
                {employees.map((e) => (
                  <option key={e.id} value={e.id}>
                    {e.name}
                  </option>
                ))}
              </select>
            </div>
            <div className="col-md-6">
              <label className="form-label" htmlFor="delivery-recipient">
                Destinataire
              </label>
              <select id="delivery-recipient" className={'form-select' + invalid(name.trim() === '')} value={recipient} onChange={(e) => chooseRecipient(e.target.value)}>
                <option value="">— Choisir un client —</option>
                {customers.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.full_name} · {c.phone ?? ''}
                  </option>
                ))}
                <option value={OTHER}>Autre (non enregistré)</option>
              </select>
              {recipient === OTHER && (
                <input
                  className={'form-control mt-2' + invalid(name.trim() === '')}
                  placeholder="Nom du destinataire"
                  aria-label="Nom du destinataire"
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              )}
            </div>
            <div className="col-md-6">
              <label className="form-label" htmlFor="delivery-phone">
                Téléphone
              </label>
              <input id="delivery-phone" className={'form-control' + invalid(phone.trim() === '')} placeholder="Téléphone" value={phone} onChange={(e) => setPhone(e.target.value)} />
            </div>
            <div className="col-md-6">
              <label className="form-label" htmlFor="delivery-address">
                Adresse
              </label>
              <input id="delivery-address" className={'form-control' + invalid(address.trim() === '')} placeholder="Adresse" value={address} onChange={(e) => setAddress(e.target.value)} />
            </div>
            <div className="col-md-3">
              <label className="form-label" htmlFor="delivery-city">
                Ville
              </label>
              <input id="delivery-city" className="form-control" placeholder="Ville" value={city} onChange={(e) => setCity(e.target.value)} />
            </div>
            <div className="col-md-3">
              <label className="form-label" htmlFor="delivery-fee">
                Frais
              </label>
              <AmountInput id="delivery-fee" placeholder="Frais" value={counterSale ? '0' : fee} disabled={counterSale} onChange={setFee} />
            </div>
          </div>
          {counterSale && <div className="form-text">Vente déjà encaissée : les frais de livraison ne peuvent pas être ajoutés.</div>}
          {sale && (
            <>
              <p className="text-muted mt-3">
                Quantités pré-remplies au restant de chaque article. Réduisez-les pour une livraison partielle : le reste pourra être livré lors d'une prochaine livraison.
              </p>
              <table className="table table-sm align-middle" data-testid="delivery-items">
                <thead className="table-light">
                  <tr>
                    <th scope="col">Article</th>
                    <th scope="col">Restant</th>
                    <th scope="col">Qté livrée</th>
                  </tr>
                </thead>
                <tbody>
                  {itemsToDeliver(sale).map((item) => {
                    const remaining = quantityOf(item.remaining_qty);
                    return (
                      <tr key={item.id}>
                        <td>{item.label}</td>
                        <td>{quantityText(remaining)}</td>
                        <td>
                          <input
                            type="number"
                            className="form-control form-control-sm"
                            style={{ width: 130 }}
                            min={0}
                            step="any"
                            max={quantityText(remaining)}
                            aria-label={'Qté livrée — ' + item.label}
                            value={Number(quantityText(quantities[item.id] ?? NO_QUANTITY))}
                            onChange={(e) => {
                              const q = clampQuantity(typedQuantity(e.target.value), NO_QUANTITY, remaining);
                              setQuantities((was) => ({ ...was, [item.id]: q }));
                            }}
                          />
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </>
          )}
          <div className="d-flex gap-2 mt-3">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              <i className="ri-add-line me-1" aria-hidden="true" />
              Créer
            </button>
            <Link to="/delivery" className="btn btn-light">
              Annuler
            </Link>
          </div>
        </form>
      </Card>
    </>
  );
}
