// A line's price changed at the till: who may do it, what is sent, and the two calls it takes (the
// line at the new price is added, then the old one removed). Pure: the calls are handed in.
import { hasPermission } from '../core/auth';
import { parseMoney, ZERO } from '../core/money';
import type { User } from '../core/records';
import type { VariantInfo, VariantInfoLookup } from './catalogue/RegisterCatalogue';
import { isOpenSale, type NegotiatedLine, type Sale, type SaleItem } from './records';

export const DISCOUNT_PERMISSION = 'pos.discount';
export const NO_PRICE_RIGHT = "Vous n'avez pas le droit de modifier le prix d'une ligne.";
export const NO_DISCOUNT_RIGHT = "Vous n'avez pas le droit d'accorder une remise.";
export const PIN_MIN_LENGTH = 4;

export function mayNegotiate(
  user: User | null | undefined,
  sale: Sale | null,
  item: SaleItem,
  info: VariantInfoLookup,
): boolean {
  if (!isOpenSale(sale) || item.is_misc || !item.variant_id) return false;
  return hasPermission(user, DISCOUNT_PERMISSION) && info.get(item.variant_id)?.negotiable === true;
}

// The floor to show under the editor; none when the variant has none (absent or 0).
export function shownFloor(info: VariantInfo | undefined): string | null {
  const floor = parseMoney(info?.floorPrice ?? null);
  return floor !== null && floor > ZERO ? (info?.floorPrice ?? null) : null;
}

export function pinReady(pin: string): boolean {
  return pin.length >= PIN_MIN_LENGTH;
}

export function negotiatedLine(item: SaleItem, price: string, reason: string, pin?: string): NegotiatedLine {
  const line: NegotiatedLine = {
    variant_id: item.variant_id ?? '',
    quantity: item.quantity,
    packaging_id: item.packaging_id ?? null,
    negotiated_price: price,
  };
  if (reason !== '') line.reason = reason;
  if (pin !== undefined) line.manager_pin = pin;
  return line;
}

export interface NegotiationAttempt {
  saleId: string;
  item: SaleItem;
  price: string;
  reason: string;
  pin?: string;
  // The line at the new price is already on the sale: only the old one is left to remove.
  posted: boolean;
}

export interface NegotiationCalls {
  post: (saleId: string, line: NegotiatedLine) => Promise<Sale>;
  remove: (saleId: string, itemId: string) => Promise<Sale>;
  reload: (saleId: string) => Promise<Sale>;
  show: (sale: Sale) => void;
  isForbidden: (error: unknown) => boolean;
}

export type NegotiationResult =
  | { status: 'done' }
  // 'refused': the server wants a manager's approval (403); 'failed': any other failure.
  | { status: 'refused' | 'failed'; error: unknown; posted: boolean };

// Every reply is shown as it comes, so the cart never hides a line the server holds. When the
// removal fails, the sale is read again: if the old line went after all, the change is complete.
export async function runNegotiation(calls: NegotiationCalls, attempt: NegotiationAttempt): Promise<NegotiationResult> {
  const { saleId, item } = attempt;
  const failure = (error: unknown, posted: boolean): NegotiationResult => ({
    status: calls.isForbidden(error) ? 'refused' : 'failed',
    error,
    posted,
  });
  if (!attempt.posted) {
    try {
      calls.show(await calls.post(saleId, negotiatedLine(item, attempt.price, attempt.reason, attempt.pin)));
    } catch (e) {
      return failure(e, false);
    }
  }
  try {
    calls.show(await calls.remove(saleId, item.id));
    return { status: 'done' };
  } catch (e) {
    let real: Sale | null = null;
    try {
      real = await calls.reload(saleId);
      calls.show(real);
    } catch {
      // The last reply stays on screen.
    }
    if (real && !real.items.some((i) => i.id === item.id)) return { status: 'done' };
    return failure(e, true);
  }
}
