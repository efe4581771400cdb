// What the catalogue offers the other areas.
export * from './records';
