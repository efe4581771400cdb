// What the finance area offers the other areas.
export { financeManifest } from './manifest';
