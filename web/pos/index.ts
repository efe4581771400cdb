// What the point of sale offers the rest of the client (web/app wires it in).
export { posManifest } from './manifest';
