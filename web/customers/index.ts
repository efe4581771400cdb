// What the customers area offers the rest of the client (web/app wires it in).
export { customersManifest } from './manifest';
