// What the point of sale offers the rest of the client (web/app wires it in).
export { posManifest } from './manifest';
// The invoicing screens open the exchange on an issued invoice.
export { ExchangeModal, type ExchangeModalProps } from './history/ExchangeModal';
