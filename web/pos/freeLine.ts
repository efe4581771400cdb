// The free line form ("Ligne libre"): a service or an article outside the catalogue, billed without
// touching the stock, with what the shop paid for it itself recorded as an expense when asked.
import { formatMoneyGnf, multiplyMoney, parseMoney, ZERO } from '../core/money';
import { NO_QUANTITY, quantityText, readQuantity } from '../core/quantity';
import type { MiscItemRequest } from './records';

export interface FreeLineForm {
  label: string;
  quantity: string;
  unit_price: string;
  recordExpense: boolean;
  expense_category_id: string;
  expense_amount: string;
  expense_account_id: string;
  expense_note: string;
}

export const EMPTY_FREE_LINE: FreeLineForm = {
  label: '',
  quantity: '1',
  unit_price: '',
  recordExpense: false,
  expense_category_id: '',
  expense_amount: '',
  expense_account_id: '',
  expense_note: '',
};

export function freeLineReady(form: FreeLineForm): boolean {
  const quantity = readQuantity(form.quantity);
  return form.label.trim() !== '' && quantity !== null && quantity > NO_QUANTITY && form.unit_price !== '';
}

// The expense fields go only with the box ticked, and only those filled in: values typed before the
// box was unticked are never sent.
// "1,5" goes as 1.5; what is no quantity goes as typed, for the server to say why.
function quantityOrTyped(text: string): string {
  const quantity = readQuantity(text);
  return quantity === null ? text : quantityText(quantity);
}

export function freeLineRequest(form: FreeLineForm): MiscItemRequest {
  const expense = (value: string) => (form.recordExpense && value !== '' ? value : null);
  return {
    label: form.label.trim(),
    quantity: quantityOrTyped(form.quantity),
    unit_price: form.unit_price,
    expense_category_id: expense(form.expense_category_id),
    expense_amount: expense(form.expense_amount),
    expense_account_id: expense(form.expense_account_id),
    expense_note: expense(form.expense_note),
  };
}

// What the customer is billed, shown as the expense when no other amount is typed.
export function billedText(form: FreeLineForm): string {
  const price = parseMoney(form.unit_price) ?? ZERO;
  return formatMoneyGnf(multiplyMoney(price, readQuantity(form.quantity) ?? NO_QUANTITY));
}
