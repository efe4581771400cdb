// Which kind of sale to make, for a walk-in or a chosen customer: the counter register, a quote or
// invoice, or an order delivered in several times.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../../core/api';
import { Alert, Card, PageTitle, SearchSelect, type SearchSelectOption } from '../../core/components';
import { fetchCustomers } from './api';
import { SALE_KINDS, customerLabel, isProfessional, kindTarget, unavailableReason, type ChooserCustomer } from './kinds';

export function NewSalePage() {
  const navigate = useNavigate();
  const [customers, setCustomers] = useState<ChooserCustomer[]>([]);
  const [customerId, setCustomerId] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    fetchCustomers().then(
      (list) => live && setCustomers(list),
      (e: unknown) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const options = useMemo<SearchSelectOption[]>(
    () => customers.map((c) => ({ value: c.id, label: customerLabel(c), hint: c.phone })),
    [customers],
  );
  const customer = customers.find((c) => c.id === customerId) ?? null;

  return (
    <>
      <PageTitle title="Nouvelle vente" pageTitle="Ventes" />
      {error && (
        <Alert tone="danger" onClose={() => setError('')}>
          {error}
        </Alert>
      )}
      <Card>
        <label className="form-label" htmlFor="new-sale-customer">
          Client
        </label>
        <div style={{ maxWidth: 480 }}>
          <SearchSelect
            id="new-sale-customer"
            value={customerId}
            onChange={setCustomerId}
            options={options}
            placeholder="— client de passage —"
            clearable
          />
        </div>
        <div className="mt-2" data-testid="pricing-badge">
          {isProfessional(customer) ? (
            <span className="badge bg-info-subtle text-info">
              Client professionnel : tarif <strong>en gros</strong> (prix de gros, paliers par quantité)
            </span>
          ) : (
            <span className="badge bg-light text-body">
              Tarif <strong>détail</strong>
            </span>
          )}
        </div>
      </Card>
      <div className="row">
        {SALE_KINDS.map((kind) => {
          const reason = unavailableReason(kind.key, customer);
          return (
            <div key={kind.key} className="col-md-4 mb-3">
              <div className="card h-100" style={reason ? { opacity: 0.5 } : undefined} data-testid={'sale-kind-' + kind.key}>
                <div className="card-body d-flex flex-column">
                  <h5 className="card-title d-flex align-items-center gap-2">
                    <i className={kind.icon + ' fs-3'} />
                    {kind.title}
                  </h5>
                  <p className="mb-2">
                    <strong>Quand :</strong> {kind.when}
                  </p>
                  <p className="text-muted small">{kind.effect}</p>
                  {reason && <p className="text-warning small">{reason}</p>}
                  <button
                    type="button"
                    className="btn btn-primary mt-auto align-self-start"
                    disabled={reason !== null}
                    onClick={() => navigate(kindTarget(kind.key, customer))}
                  >
                    Choisir
                  </button>
                </div>
              </div>
            </div>
          );
        })}
      </div>
    </>
  );
}
