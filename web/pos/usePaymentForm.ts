// The payment form of the register: the method chosen, the amount typed, and the credit notes of
// the sale's customer. Choosing a method or a note fills the amount the way a cashier expects;
// cash is left as typed, since it may exceed what is due.
import { useEffect, useState } from 'react';
import { parseMoney, ZERO } from '../core/money';
import { fetchCreditNotes } from './api';
import type { PaymentAsk } from './checkoutFlow';
import { fieldAmount } from './payments';
import type { CreditNote, PaymentMethod, Sale } from './records';

// What a credit note pays of the sale: its balance, or what is due when that is less.
export function noteAmount(note: CreditNote, sale: Pick<Sale, 'balance_due'>): string {
  const balance = parseMoney(note.balance) ?? ZERO;
  const due = parseMoney(sale.balance_due) ?? ZERO;
  return fieldAmount(balance < due ? note.balance : sale.balance_due);
}

// The amount once a method other than cash and credit notes is chosen: the balance due unless an
// amount is typed already.
export function amountForMethod(typed: string, sale: Pick<Sale, 'balance_due'>): string {
  const amount = parseMoney(typed);
  return amount === null || amount <= ZERO ? fieldAmount(sale.balance_due) : typed;
}

export interface PaymentForm {
  method: PaymentMethod;
  amount: string;
  setAmount: (text: string) => void;
  creditNotes: CreditNote[];
  creditNoteId: string | null;
  chooseMethod: (next: PaymentMethod) => void;
  chooseCreditNote: (id: string) => void;
  // The payment as the form holds it now.
  ask: () => PaymentAsk;
  // The payment was recorded: the field empties, and a credit note spent leaves the list.
  recorded: (ask: PaymentAsk) => void;
}

export function usePaymentForm(
  sale: Sale | null,
  currentSale: () => Sale | null,
  fetchNotes: (customerId: string) => Promise<CreditNote[]> = fetchCreditNotes,
): PaymentForm {
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [amount, setAmount] = useState('');
  const [creditNotes, setCreditNotes] = useState<CreditNote[]>([]);
  const [creditNoteId, setCreditNoteId] = useState<string | null>(null);

  const customerId = sale?.customer_id ?? null;
  const saleId = sale?.id ?? null;
  useEffect(() => {
    setCreditNoteId(null);
    if (!customerId) {
      setCreditNotes([]);
      return;
    }
    let live = true;
    fetchNotes(customerId).then(
      (notes) => live && setCreditNotes(notes),
      () => live && setCreditNotes([]),
    );
    return () => {
      live = false;
    };
    // The notes are read again for each sale and each customer, not for each new fetcher.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [customerId, saleId]);

  // With no customer left the credit notes go, and the method they backed goes back to cash.
  useEffect(() => {
    if (method === 'credit_note' && creditNotes.length === 0) setMethod('cash');
  }, [method, creditNotes]);

  const chooseMethod = (next: PaymentMethod) => {
    setMethod(next);
    const current = currentSale();
    if (!current) return;
    if (next === 'credit_note') {
      const note = creditNotes.find((n) => n.id === creditNoteId) ?? creditNotes[0];
      if (note) {
        setCreditNoteId(note.id);
        setAmount(noteAmount(note, current));
      }
    } else if (next !== 'cash') {
      setAmount(amountForMethod(amount, current));
    }
  };

  const chooseCreditNote = (id: string) => {
    const note = creditNotes.find((n) => n.id === id);
    const current = currentSale();
    setCreditNoteId(id);
    if (note && current) setAmount(noteAmount(note, current));
  };

  const recorded = (ask: PaymentAsk) => {
    setAmount('');
    if (ask.method !== 'credit_note') return;
    setCreditNoteId(null);
    setCreditNotes((notes) => notes.filter((n) => n.id !== ask.creditNoteId));
  };

  return {
    method,
    amount,
    setAmount,
    creditNotes,
    creditNoteId,
    chooseMethod,
    chooseCreditNote,
    ask: () => ({ method, typed: amount, creditNoteId }),
    recorded,
  };
}
