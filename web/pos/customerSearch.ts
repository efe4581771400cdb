// The customer search of the till: one request per pause in the typing, nothing under two
// characters, and only the reply to the latest request shown.
import type { Customer } from './records';

export const SEARCH_DELAY_MS = 300;
export const SEARCH_MIN_LENGTH = 2;

export interface CustomerSearch {
  type: (text: string) => void;
  cancel: () => void;
}

export function createCustomerSearch(
  search: (text: string) => Promise<Customer[]>,
  show: (results: Customer[]) => void,
  delay = SEARCH_DELAY_MS,
): CustomerSearch {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let latest = 0;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    latest++;
  };
  const type = (text: string) => {
    cancel();
    if (text.trim().length < SEARCH_MIN_LENGTH) {
      show([]);
      return;
    }
    const ticket = latest;
    timer = setTimeout(() => {
      timer = null;
      search(text).then(
        (found) => ticket === latest && show(Array.isArray(found) ? found : []),
        () => undefined,
      );
    }, delay);
  };
  return { type, cancel };
}

// The second line of a result: the phone, the professional badge with its rate, the points.
export function customerDetails(c: Customer): { b2b: string | null; points: string | null } {
  const rate = Number(c.discount_rate);
  const b2b = c.customer_type === 'b2b' ? 'B2B' + (rate > 0 ? ' −' + c.discount_rate + '%' : '') : null;
  return { b2b, points: c.loyalty_points > 0 ? c.loyalty_points + ' pts' : null };
}
