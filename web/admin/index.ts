// What the administration area offers the rest of the client (web/app wires it in).
export { adminManifest } from './manifest';
