// The active catalogue as the pack cards search it. Each expansion of a card asks for it once; the
// cards expanded while one fetch runs share that fetch, and the next expansion fetches afresh.
import { fetchProducts } from './api';
import { packCatalogue, type PackCatalogue } from './packagingRules';

let running: Promise<PackCatalogue> | null = null;

export function loadActiveCatalogue(): Promise<PackCatalogue> {
  if (running) return running;
  const load = fetchProducts(true).then(packCatalogue);
  running = load;
  const done = () => {
    if (running === load) running = null;
  };
  load.then(done, done);
  return load;
}
