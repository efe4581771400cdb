// The expenses page's rules: the body of a new expense and the list's total.
import { parseMoney, sumMoney, ZERO } from '../core/money';
import type { Expense, ExpenseBody } from './records';
import { trimmedOrNull, utcToday } from './format';

export interface ExpenseForm {
  category_id: string;
  amount: string;
  expense_date: string;
  account_id: string;
  method: string;
  description: string;
  reference: string;
}

export const freshExpense = (today: string = utcToday()): ExpenseForm => ({
  category_id: '',
  amount: '',
  expense_date: today,
  account_id: '',
  method: 'cash',
  description: '',
  reference: '',
});

export const EXPENSE_REQUIRED = 'Catégorie et montant sont obligatoires.';

export function expenseReady(form: ExpenseForm): boolean {
  return form.category_id !== '' && (parseMoney(form.amount) ?? ZERO) > ZERO;
}

// An emptied date is today's, in UTC.
export function expenseBody(form: ExpenseForm, today: string = utcToday()): ExpenseBody {
  return {
    category_id: form.category_id,
    amount: form.amount,
    expense_date: form.expense_date === '' ? today : form.expense_date,
    account_id: form.account_id === '' ? null : form.account_id,
    method: form.method === '' ? null : form.method,
    description: trimmedOrNull(form.description),
    reference: trimmedOrNull(form.reference),
  };
}

export const expensesTotal = (expenses: readonly Expense[]) => sumMoney(expenses, (e) => parseMoney(e.amount) ?? ZERO);
