// Data import: customers, products and suppliers from the templates, and the catalogue exported,
// corrected and imported back. Each card works on its own.
import { PageTitle } from '../core/components';
import { IMPORT_DOMAINS } from './dataImport';
import { ImportCard } from './ImportCard';

export function DataImportPage() {
  return (
    <>
      <PageTitle title="Import de données" />
      <div className="row g-3">
        {IMPORT_DOMAINS.map((domain) => (
          <div className="col-lg-4 col-md-6" key={domain.key}>
            <ImportCard domain={domain} />
          </div>
        ))}
      </div>
    </>
  );
}
