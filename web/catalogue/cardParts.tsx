// What the product page's cards share: the list of one variant edited locally, the button that
// drops a row, and the header button that expands or collapses a card.
import { useEffect, useState, type ReactNode } from 'react';
import { errorMessage } from '../core/api';

export interface VariantRows<R> {
  // True once the chosen variant's rows are in: until then the card shows that it is loading and
  // neither adds nor saves, so rows typed early are not replaced by the list when it lands, and an
  // empty list is never saved over the variant's own.
  loaded: boolean;
  rows: R[];
  setRows: React.Dispatch<React.SetStateAction<R[]>>;
  setRow: (index: number, change: Partial<R>) => void;
  removeRow: (index: number) => void;
  error: string;
  setError: (text: string) => void;
  success: string;
  setSuccess: (text: string) => void;
}

// The rows of the chosen variant, fetched again (messages cleared) whenever it changes; a failed
// fetch empties them, says why and leaves the card unloaded.
export function useVariantRows<T, R>(variantId: string, fetch: (id: string) => Promise<T[]>, toRow: (item: T) => R): VariantRows<R> {
  const [rows, setRows] = useState<R[]>([]);
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  useEffect(() => {
    if (!variantId) return;
    let live = true;
    setLoadedFor(null);
    setRows([]);
    setError('');
    setSuccess('');
    fetch(variantId).then(
      (list) => {
        if (!live) return;
        setRows(list.map(toRow));
        setLoadedFor(variantId);
      },
      (e) => {
        if (!live) return;
        setError(errorMessage(e));
        setRows([]);
      },
    );
    return () => {
      live = false;
    };
    // The fetch and the row maker are the card's own, fixed functions.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [variantId]);
  return {
    loaded: variantId !== '' && loadedFor === variantId,
    rows,
    setRows,
    setRow: (index, change) => setRows((all) => all.map((r, i) => (i === index ? { ...r, ...change } : r))),
    removeRow: (index) => setRows((all) => all.filter((_, i) => i !== index)),
    error,
    setError,
    success,
    setSuccess,
  };
}

// What stands in a card's list until the variant's rows are in; nothing once a failed load has said why.
export function RowsPending({ error }: { error: string }) {
  return error ? null : (
    <p className="text-muted" role="status">
      Chargement…
    </p>
  );
}

export function RemoveButton({ title, onClick, icon = 'ri-close-line' }: { title: string; onClick: () => void; icon?: string }) {
  return (
    <button type="button" className="btn btn-sm btn-soft-danger" title={title} aria-label={title} onClick={onClick}>
      <i className={icon} />
    </button>
  );
}

export function ExpandToggle({ expanded, onToggle, collapsed }: { expanded: boolean; onToggle: () => void; collapsed: ReactNode }) {
  return (
    <button type="button" className="btn btn-sm btn-light" aria-expanded={expanded} onClick={onToggle}>
      {expanded ? (
        <>
          <i className="ri-arrow-up-s-line" /> Réduire
        </>
      ) : (
        <>
          <i className="ri-arrow-down-s-line" /> {collapsed}
        </>
      )}
    </button>
  );
}
