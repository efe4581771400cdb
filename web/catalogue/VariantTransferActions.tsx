// Under "Fiche produit": the two buttons that open the move or the merge panel, one at a time.
import { useState } from 'react';
import { MergeVariantPanel } from './MergeVariantPanel';
import { MoveVariantPanel } from './MoveVariantPanel';
import { activeVariants } from './gridRules';
import type { Product } from './records';

type Open = 'move' | 'merge' | null;

export function VariantTransferActions({ product }: { product: Product }) {
  const [open, setOpen] = useState<Open>(null);
  if (activeVariants(product).length === 0) return null;
  const toggle = (which: Exclude<Open, null>) => setOpen((o) => (o === which ? null : which));
  return (
    <div className="mb-3" data-testid="variant-transfer">
      <div className="d-grid gap-2 mb-3">
        <button
          type="button"
          className={'btn ' + (open === 'move' ? 'btn-primary' : 'btn-soft-primary')}
          aria-expanded={open === 'move'}
          onClick={() => toggle('move')}
        >
          Transformer en variante d'un autre produit
        </button>
        <button
          type="button"
          className={'btn ' + (open === 'merge' ? 'btn-warning' : 'btn-soft-warning')}
          aria-expanded={open === 'merge'}
          onClick={() => toggle('merge')}
        >
          Fusionner cette fiche dans une autre (doublon)
        </button>
      </div>
      {open === 'move' && <MoveVariantPanel product={product} onClose={() => setOpen(null)} />}
      {open === 'merge' && <MergeVariantPanel product={product} onClose={() => setOpen(null)} />}
    </div>
  );
}
