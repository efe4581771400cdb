// What the stock area offers the rest of the client.
export type { StockLevel } from './records';
