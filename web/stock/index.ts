// What the stock area offers the other areas.
export * from './records';
export { stockManifest } from './manifest';
export { STOCK_MOVEMENT_TYPE_LABELS } from './labels';
