// What the distribution area offers the rest of the client (web/app wires it in); the customers
// area shows the order invoices with this area's records and badges.
export { distributionManifest } from './manifest';
export { ORDER_INVOICE_STATUS_BADGES, ORDER_INVOICE_STATUS_LABELS, invoiceStatusLook } from './labels';
export type { OrderInvoice, OrderInvoicePaymentStatus } from './records';
