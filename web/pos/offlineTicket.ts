// The ticket of a sale kept offline: 40 columns of text and its graphic twin, made on the device
// from what the queue kept, since the server that would give the receipt is out of reach.
import { formatGnf } from '../core/format';
import { quantityOf, quantityText } from '../core/quantity';
import { labelOf, PAYMENT_METHOD_LABELS } from '../core/vocabulary';
import { printTicket, type ReceiptTicket } from '../printing';
import type { QueuedSale } from './offline';

export const OFFLINE_TICKET_COLUMNS = 40;

export function twoColumnLine(left: string, right: string): string {
  const width = (text: string) => Array.from(text).length;
  return left + ' '.repeat(Math.max(1, OFFLINE_TICKET_COLUMNS - width(left) - width(right))) + right;
}

const dateFormat = new Intl.DateTimeFormat('fr-FR', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

export function offlineDateText(soldAt: string | null | undefined, now: Date = new Date()): string {
  const parsed = soldAt ? new Date(soldAt) : now;
  const date = Number.isNaN(parsed.getTime()) ? now : parsed;
  return dateFormat.format(date).replace(',', '');
}

function titleOf(sale: QueuedSale): string {
  return sale.invoice_number ? 'FACTURE ' + sale.invoice_number : 'VENTE HORS-LIGNE';
}

const methodLabel = (method: string) => labelOf(PAYMENT_METHOD_LABELS, method);

function paymentsOf(sale: QueuedSale): readonly { method: string; amount: string }[] {
  return sale.local ? sale.local.payments : sale.payments;
}

export function buildOfflineTicketText(sale: QueuedSale, now: Date = new Date()): string {
  const rule = '-'.repeat(OFFLINE_TICKET_COLUMNS);
  const lines = [titleOf(sale), offlineDateText(sale.sold_at, now)];
  const customer = sale.local?.customer_name;
  if (customer) lines.push('Client : ' + customer);
  lines.push(rule);
  for (const item of sale.local?.items ?? []) {
    lines.push(item.label);
    lines.push(twoColumnLine('  ' + quantityText(quantityOf(item.quantity)) + ' x ' + formatGnf(item.unit_price), formatGnf(item.line_total)));
  }
  lines.push(rule);
  if (sale.local) lines.push(twoColumnLine('TOTAL', formatGnf(sale.local.total)));
  for (const p of paymentsOf(sale)) lines.push(twoColumnLine(methodLabel(p.method), formatGnf(p.amount)));
  return lines.join('\n');
}

export function buildOfflineReceipt(sale: QueuedSale, now: Date = new Date()): ReceiptTicket {
  const customer = sale.local?.customer_name;
  return {
    title: titleOf(sale),
    info: [{ label: 'Date', value: offlineDateText(sale.sold_at, now) }, ...(customer ? [{ label: 'Client', value: customer }] : [])],
    items: (sale.local?.items ?? []).map((item) => ({
      label: item.label,
      quantity: quantityText(quantityOf(item.quantity)),
      unit_price: formatGnf(item.unit_price),
      line_total: formatGnf(item.line_total),
    })),
    totals: [
      ...(sale.local ? [{ label: 'TOTAL', amount: formatGnf(sale.local.total), strong: true }] : []),
      ...paymentsOf(sale).map((p) => ({ label: methodLabel(p.method), amount: formatGnf(p.amount) })),
    ],
    footer: [],
  };
}

// Never reports a failure to the register: the ticket is a courtesy, the sale is kept either way.
export function printOfflineTicket(sale: QueuedSale): void {
  const now = new Date();
  void printTicket(buildOfflineReceipt(sale, now), buildOfflineTicketText(sale, now)).catch(() => undefined);
}
