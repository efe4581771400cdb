// The production plan: a recipe chain exploded for a quantity into its steps and their materials.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import { Card, Notices, PageTitle, SearchSelect } from '../core/components';
import { formatQty } from '../core/format';
import { fetchBoms, fetchPlan } from './api';
import { usePageState } from './page';
import type { Bom, PlanStep } from './records';

export function ProductionPlanPage() {
  const page = usePageState();
  const [boms, setBoms] = useState<Bom[]>([]);
  const [bom, setBom] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [steps, setSteps] = useState<PlanStep[] | null>(null);
  const { setError } = page;

  useEffect(() => {
    fetchBoms().then(setBoms, (e: unknown) => setError(errorMessage(e)));
  }, [setError]);

  async function compute() {
    setSteps(null);
    page.setError('');
    if (bom === '') {
      page.setError('Choisissez une nomenclature pour le plan.');
      return;
    }
    // The quantity goes as typed: the server says when it is no number above 0.
    await page.act(async () => setSteps(await fetchPlan(bom, quantity)));
  }

  return (
    <>
      <PageTitle title="Plan de production" pageTitle="Production" />
      <Notices error={page.error} success={page.success} onCloseError={() => page.setError('')} onCloseSuccess={() => page.setSuccess('')} />
      <Card title="Plan de production">
        <form
          className="row g-2 align-items-end"
          onSubmit={(e) => {
            e.preventDefault();
            void compute();
          }}
        >
          <div className="col-md-6">
            <label className="form-label" htmlFor="plan-bom">
              Nomenclature
            </label>
            <SearchSelect id="plan-bom" value={bom} onChange={setBom} options={boms.map((b) => ({ value: b.id, label: b.name }))} placeholder="Rechercher une nomenclature…" />
          </div>
          <div className="col-md-3">
            <label className="form-label" htmlFor="plan-quantity">
              Quantité
            </label>
            <input id="plan-quantity" type="number" min={0.001} step="any" className="form-control" value={quantity} onChange={(e) => setQuantity(e.target.value)} />
          </div>
          <div className="col-md-3">
            <button type="submit" className="btn btn-primary w-100" disabled={page.busy}>
              Calculer
            </button>
          </div>
        </form>
        {steps !== null && (
          <div className="mt-4" data-testid="plan-result">
            {steps.length === 0 && <p className="text-muted mb-0">Aucune étape trouvée.</p>}
            {steps.map((s, i) => (
              <div key={s.bom_id + '-' + i} className="border-start border-3 border-primary ps-3 mb-3" data-testid="plan-step">
                <div>
                  <span className="fw-semibold">{'Étape ' + (i + 1) + ' — ' + s.bom_name}</span>{' '}
                  <span className="text-muted">{'→ ' + formatQty(s.output_quantity) + ' unités'}</span>
                </div>
                <div>
                  <em>Matières nécessaires :</em> {s.components.map((c) => c.label + ' × ' + formatQty(c.needed)).join(', ')}
                </div>
                {s.by_products.length > 0 && (
                  <div>
                    <em>Co-produits générés :</em> {s.by_products.map((b) => b.label + ' × ' + formatQty(b.quantity)).join(', ')}
                  </div>
                )}
              </div>
            ))}
          </div>
        )}
      </Card>
    </>
  );
}
