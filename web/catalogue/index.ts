// What the catalogue area offers the rest of the client.
export * from './records';
