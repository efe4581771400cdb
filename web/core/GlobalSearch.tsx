// The top bar's search over products and customers.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { hasRole, PRODUCT_SEARCH_ROLES, useAuth } from './auth';
import { searchCustomers, searchProducts } from './coreApi';

export interface ProductSearchHit {
  id: string;
  name: string;
  category: string | null;
}

export interface CustomerHit {
  id: string;
  full_name: string;
  phone: string;
}

export const SEARCH_DEBOUNCE_MS = 300;
export const SEARCH_HIT_LIMIT = 6;

export function GlobalSearch() {
  const { user } = useAuth();
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [products, setProducts] = useState<ProductSearchHit[]>([]);
  const [customers, setCustomers] = useState<CustomerHit[]>([]);
  const boxRef = useRef<HTMLDivElement>(null);
  const latest = useRef(0);
  const query = text.trim();

  useEffect(() => {
    const asked = ++latest.current;
    if (query.length < 2) {
      setProducts([]);
      setCustomers([]);
      setWaiting(false);
      return;
    }
    setWaiting(true);
    const withProducts = hasRole(user?.role, PRODUCT_SEARCH_ROLES);
    const timer = window.setTimeout(() => {
      // Answers to an older text are dropped: they may arrive after the answer to the newest one.
      const current = () => asked === latest.current;
      if (withProducts) {
        searchProducts(query, SEARCH_HIT_LIMIT)
          .then((hits) => current() && setProducts(hits.slice(0, SEARCH_HIT_LIMIT)))
          .catch(() => current() && setProducts([]));
      } else {
        setProducts([]);
      }
      searchCustomers(query)
        .then((hits) => current() && setCustomers(hits.slice(0, SEARCH_HIT_LIMIT)))
        .catch(() => current() && setCustomers([]))
        .finally(() => current() && setWaiting(false));
    }, SEARCH_DEBOUNCE_MS);
    return () => window.clearTimeout(timer);
    // Each keystroke starts the wait again; the query is read from the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, user]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (!boxRef.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const choose = (to: string) => {
    setOpen(false);
    setText('');
    navigate(to);
  };

  return (
    <div className="app-search d-none d-md-block position-relative" ref={boxRef} data-testid="global-search">
      <div className="position-relative">
        <input
          type="text"
          className="form-control"
          placeholder="Rechercher un produit, un client..."
          autoComplete="off"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            // Waiting shows with the very text typed, never a stale "no result" first.
            if (e.target.value.trim().length >= 2) setWaiting(true);
          }}
          onFocus={() => setOpen(true)}
        />
        <i className="ri-search-line search-widget-icon" aria-hidden="true" />
      </div>
      {open && query.length >= 2 && (
        <SearchResults query={query} waiting={waiting} products={products} customers={customers} onChoose={choose} />
      )}
    </div>
  );
}

interface ResultsProps {
  query: string;
  waiting: boolean;
  products: ProductSearchHit[];
  customers: CustomerHit[];
  onChoose: (to: string) => void;
}

export function SearchResults({ query, waiting, products, customers, onChoose }: ResultsProps) {
  const noHit = products.length === 0 && customers.length === 0;
  return (
    <div className="dropdown-menu show global-search-results" data-bs-popper="static" data-testid="global-search-results">
      {waiting ? (
        <div className="px-3 py-2 text-muted">Recherche...</div>
      ) : noHit ? (
        <div className="px-3 py-2 text-muted">Aucun résultat pour « {query} ».</div>
      ) : (
        <>
          {products.length > 0 && (
            <>
              <h6 className="dropdown-header">Produits</h6>
              {products.map((hit) => (
                <button key={hit.id} type="button" className="dropdown-item" onClick={() => onChoose(`/products/${hit.id}`)}>
                  <i className="ri-box-3-line me-2" />
                  {hit.name}
                  {hit.category && <small className="text-muted"> — {hit.category}</small>}
                </button>
              ))}
            </>
          )}
          {customers.length > 0 && (
            <>
              <h6 className="dropdown-header">Clients</h6>
              {customers.map((hit) => (
                <button key={hit.id} type="button" className="dropdown-item" onClick={() => onChoose(`/customers/${hit.id}`)}>
                  <i className="ri-user-3-line me-2" />
                  {hit.full_name}
                  <small className="text-muted"> — {hit.phone}</small>
                </button>
              ))}
            </>
          )}
        </>
      )}
    </div>
  );
}
