// What the finance area offers the others.
export { financeManifest } from './manifest';
