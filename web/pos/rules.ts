// The register's pure rules: the held-draft key, quantities typed in the cart, what the top bar and
// the cart header say, and the queue every cart call runs on.
import {
  formatQuantity,
  isWholeQuantity,
  maxQuantity,
  NO_QUANTITY,
  ONE_UNIT,
  quantityOf,
  readQuantity,
  units,
  type Quantity,
} from '../core/quantity';
import { DEVICE_KEYS } from '../core/storage';

export function draftKey(storeId: string): string {
  return DEVICE_KEYS.posDraftPrefix + storeId;
}

// The quantity to send for a quantity typed in the cart, or null when nothing should be sent (not
// a number, or the quantity it already has). Below zero is zero, which deletes the line.
export function typedQuantity(text: string, current: number): Quantity | null {
  const typed = readQuantity(text);
  if (typed === null) return null;
  const next = maxQuantity(NO_QUANTITY, typed);
  return next === quantityOf(current) ? null : next;
}

export function stepQuantity(current: number, step: 1 | -1): Quantity {
  return maxQuantity(NO_QUANTITY, quantityOf(current) + units(step));
}

export function receiptLabel(receiptNumber: string | null): string {
  return receiptNumber ? '#' + receiptNumber : 'brouillon';
}

// Pieces are counted one by one; a weighed or measured line counts as one article, whatever it
// weighs (1,75 kg of rice is one article, not 1,75).
export interface CountedLine {
  quantity: number;
  weighed: boolean;
}

export function articleCount(lines: readonly CountedLine[]): string {
  const sum = lines.reduce((a, l) => {
    const q = quantityOf(l.quantity);
    return a + (l.weighed || !isWholeQuantity(q) ? ONE_UNIT : q);
  }, NO_QUANTITY);
  return formatQuantity(sum) + (sum > ONE_UNIT ? ' articles' : ' article');
}

// One task at a time, in the order they were queued; a failed task does not stop the next one.
export class TaskChain {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(task);
    this.tail = result.catch(() => undefined);
    return result;
  }
}

export interface ResumeOutcome<S> {
  sale: S | null;
  // The store's held-draft entry names nothing that can be resumed any more.
  dropHeld: boolean;
}

// Which open sale the register takes back: the "resume" link's sale when it is this store's and
// open, else the store's held draft. A link that fails leaves a held draft that still names an
// open sale where it is.
export async function resumeSale<S extends { store_id: string; status: string }>(
  storeId: string,
  resumeId: string | null,
  heldId: string | null,
  load: (id: string) => Promise<S>,
  isOpen: (sale: S) => boolean,
): Promise<ResumeOutcome<S>> {
  const tryLoad = async (id: string): Promise<S | null> => {
    try {
      const sale = await load(id);
      return sale.store_id === storeId && isOpen(sale) ? sale : null;
    } catch {
      return null;
    }
  };
  if (resumeId) {
    const sale = await tryLoad(resumeId);
    if (sale) return { sale, dropHeld: false };
  }
  if (!heldId) return { sale: null, dropHeld: false };
  if (heldId === resumeId) return { sale: null, dropHeld: true };
  const held = await tryLoad(heldId);
  return held ? { sale: held, dropHeld: false } : { sale: null, dropHeld: true };
}

// The unit a line's price is for: the packaging sold, else the product's own unit ("kg" for rice),
// "u" when nothing better is known.
export function unitOf(
  item: { packaging_id: string | null },
  info: { unit: string; packagings: readonly { id: string; unit_label: string; name: string }[] } | undefined,
): string {
  if (info && item.packaging_id) {
    const packaging = info.packagings.find((p) => p.id === item.packaging_id);
    if (packaging) return packaging.unit_label || packaging.name;
  }
  return info?.unit || 'u';
}
