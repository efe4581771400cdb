// The field agent's one screen, a phone-sized column: what the tournée in progress still carries,
// and a sale to a shop, taken as a quote on the tournée's own stock for a manager to confirm.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { errorMessage } from '../core/api';
import { useAuth } from '../core/auth';
import { Notices } from '../core/components';
import { createOrder, fetchMyTournee, fetchProducts } from './api';
import { ManifestLines } from './ManifestLines';
import { Spinner } from './parts';
import type { Tournee } from './records';
import { EMPTY_MANIFEST_LINE, SALE_INCOMPLETE, tourneeSaleBody, variantOptions, type ManifestLineForm, type VariantOption } from './rules';

export function AgentDispatchPage() {
  const { user, logout } = useAuth();
  const navigate = useNavigate();
  const [tournee, setTournee] = useState<Tournee | null>(null);
  const [options, setOptions] = useState<VariantOption[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [shop, setShop] = useState('');
  const [phone, setPhone] = useState('');
  const [lines, setLines] = useState<ManifestLineForm[]>([EMPTY_MANIFEST_LINE]);

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const products = await fetchProducts();
        if (live) setOptions(variantOptions(products, false));
      } catch (e) {
        if (live) setError(errorMessage(e));
      }
      try {
        const mine = await fetchMyTournee();
        if (live) setTournee(mine);
      } catch (e) {
        if (live) setError(errorMessage(e));
      }
      if (live) setLoading(false);
    })();
    return () => {
      live = false;
    };
  }, []);

  const searchOptions = useMemo(() => options.map((o) => ({ value: o.id, label: o.label })), [options]);

  async function submit() {
    if (!tournee) return;
    const body = tourneeSaleBody(tournee, shop, phone, lines);
    if (!body) {
      setError(SALE_INCOMPLETE);
      return;
    }
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await createOrder(body);
      setSuccess('Vente enregistrée pour ' + body.new_customer.full_name + '. Votre gérante doit encore la valider.');
      setShop('');
      setPhone('');
      setLines([EMPTY_MANIFEST_LINE]);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div style={{ maxWidth: 480, margin: '0 auto', padding: 16 }}>
      <div className="d-flex align-items-center mb-3">
        <div className="flex-grow-1">
          <div className="fw-bold">{user?.full_name}</div>
          <div className="small text-muted">Tournée</div>
        </div>
        <button
          type="button"
          className="btn btn-light border"
          onClick={() => {
            logout();
            navigate('/login', { replace: true });
          }}
        >
          Déconnexion
        </button>
      </div>
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />
      {loading ? (
        <Spinner />
      ) : !tournee ? (
        <div className="alert alert-warning">Aucune tournée en cours. Contactez votre gérante pour en démarrer une.</div>
      ) : (
        <>
          <div className="card mb-3">
            <div className="card-header">
              <h5 className="card-title mb-0">Ce que vous portez encore</h5>
            </div>
            <ul className="list-group list-group-flush" data-testid="carried">
              {tournee.lines.map((l) => (
                <li key={l.line_id} className="list-group-item d-flex justify-content-between">
                  <span>{l.label}</span>
                  <strong>{String(l.book_remaining)}</strong>
                </li>
              ))}
            </ul>
          </div>
          <div className="card">
            <div className="card-header">
              <h5 className="card-title mb-0">Nouvelle vente</h5>
            </div>
            <div className="card-body">
              <form
                onSubmit={(e) => {
                  e.preventDefault();
                  void submit();
                }}
              >
                <div className="mb-3">
                  <label className="form-label" htmlFor="shop-name">
                    Boutique
                  </label>
                  <input id="shop-name" className="form-control mb-2" placeholder="Nom de la boutique" value={shop} onChange={(e) => setShop(e.target.value)} />
                  <input
                    type="tel"
                    className="form-control"
                    placeholder="Téléphone"
                    aria-label="Téléphone"
                    aria-describedby="shop-phone-help"
                    value={phone}
                    onChange={(e) => setPhone(e.target.value)}
                  />
                  <div id="shop-phone-help" className="form-text">
                    Si ce numéro existe déjà, la boutique existante sera utilisée.
                  </div>
                </div>
                <div className="mb-3">
                  <div className="form-label">Articles vendus</div>
                  <ManifestLines
                    lines={lines}
                    options={options}
                    searchOptions={searchOptions}
                    onChange={setLines}
                    placeholder="Produit…"
                    addLabel="+ Ajouter un article"
                    withUnit={false}
                  />
                </div>
                <button type="submit" className="btn btn-primary w-100" disabled={busy}>
                  {busy ? 'Enregistrement…' : 'Enregistrer la vente'}
                </button>
              </form>
            </div>
          </div>
        </>
      )}
    </div>
  );
}
