// What the ticket printing offers the rest of the client: the print entry points for the register
// and the sales history, the receipt record they take, and the panel of « Réglages du poste ».
export { printTicket, printTextTicket } from './print';
export type { ReceiptTicket, ReceiptInfoEntry, ReceiptItem, ReceiptTotal } from './receipt';
export { TicketPrinterPanel } from './TicketPrinterPanel';
export { TicketNotices } from './TicketNotices';
