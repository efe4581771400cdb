// What the production area offers the others.
export { productionManifest } from './manifest';
