// What the stock area offers the other areas.
export * from './records';
