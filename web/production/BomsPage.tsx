// The recipes: their list with editing, deletion and a quick plan check.
import { useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { DataTable, Notices, PageTitle, RowActionItem, RowActions, type DataTableColumn } from '../core/components';
import { formatGnf, formatQty } from '../core/format';
import { deleteBom, fetchBoms, fetchPlan, fetchProducts } from './api';
import type { Bom, BomComponent } from './records';
import { useLoaded, usePageState } from './page';
import { labelOf, planCheckQuantity, variantOptions, type VariantOption } from './rules';

function linesText(lines: readonly BomComponent[], options: readonly VariantOption[]): string {
  return lines.map((l) => labelOf(options, l.variant_id) + ' ×' + formatQty(l.quantity)).join(', ');
}

async function loadRecipes() {
  const [products, boms] = await Promise.all([fetchProducts(), fetchBoms()]);
  return { boms, options: variantOptions(products) };
}

export function BomsPage() {
  const page = usePageState();
  const { value, loaded, reload: load } = useLoaded(loadRecipes, { boms: [] as Bom[], options: [] as VariantOption[] }, page.setError);
  const { boms, options } = value;
  const [planQuantity, setPlanQuantity] = useState('1');

  const names = useMemo(() => new Map(boms.map((b) => [b.id, b.name])), [boms]);

  async function remove(bom: Bom) {
    if (!window.confirm('Supprimer la nomenclature « ' + bom.name + ' » ?')) return;
    if (await page.act(() => deleteBom(bom.id), 'Nomenclature « ' + bom.name + ' » supprimée.')) await load();
  }

  function planCheck(bom: Bom) {
    const quantity = planCheckQuantity(planQuantity);
    void page.act(
      () => fetchPlan(bom.id, quantity),
      (steps) =>
        'Plan calculé pour « ' + bom.name + ' » (×' + quantity + ') : ' + steps.reduce((n, s) => n + s.components.length, 0) + ' matière(s) requise(s).',
    );
  }

  const columns: DataTableColumn<Bom>[] = [
    { key: 'name', header: 'Nom', sortable: true, value: (b) => b.name, render: (b) => b.name },
    { key: 'output', header: 'Produit fini', render: (b) => labelOf(options, b.output_variant_id) },
    { key: 'yield', header: 'Rendement', headerClassName: 'text-end', className: 'text-end', render: (b) => formatQty(b.output_quantity) },
    { key: 'components', header: 'Composants', render: (b) => linesText(b.components, options) },
    { key: 'by', header: 'Co-produits', render: (b) => (b.by_products.length > 0 ? linesText(b.by_products, options) : '—') },
    { key: 'next', header: 'Étape suivante', render: (b) => (b.next_bom_id ? (names.get(b.next_bom_id) ?? b.next_bom_id) : '—') },
    { key: 'labor', header: 'M.O.', headerClassName: 'text-end', className: 'text-end', render: (b) => formatGnf(b.labor_cost) },
    { key: 'overhead', header: 'Frais gén.', headerClassName: 'text-end', className: 'text-end', render: (b) => formatGnf(b.overhead_cost) },
    { key: 'shelf', header: 'Péremption', render: (b) => (b.shelf_life_days ? b.shelf_life_days + ' j' : '—') },
    {
      key: 'actions',
      header: 'Actions',
      headerClassName: 'text-end',
      className: 'text-end',
      render: (b) => (
        <RowActions>
          <RowActionItem icon="ri-pencil-line" label="Modifier" to={'/production/boms/' + encodeURIComponent(b.id) + '/edit'} disabled={page.busy} />
          <RowActionItem icon="ri-calendar-line" tone="primary" label="Planifier la production" disabled={page.busy} onClick={() => planCheck(b)} />
          <RowActionItem icon="ri-delete-bin-line" tone="danger" label="Supprimer" disabled={page.busy} onClick={() => void remove(b)} />
        </RowActions>
      ),
    },
  ];

  return (
    <>
      <PageTitle title="Nomenclatures" pageTitle="Production" />
      <Notices error={page.error} success={page.success} onCloseError={() => page.setError('')} onCloseSuccess={() => page.setSuccess('')} />
      <DataTable
        title={`Nomenclatures (${boms.length})`}
        rows={boms}
        rowKey={(b) => b.id}
        loading={!loaded}
        storageKey="production-boms"
        searchAccessor={(b) => b.name + ' ' + labelOf(options, b.output_variant_id)}
        searchPlaceholder="Rechercher une nomenclature..."
        emptyText="Aucune nomenclature."
        headerActions={
          <div className="d-flex align-items-center gap-2">
            <label className="small text-muted mb-0" htmlFor="bom-plan-quantity">
              Qté plan
            </label>
            <input
              id="bom-plan-quantity"
              type="number"
              min={1}
              className="form-control form-control-sm"
              style={{ width: 90 }}
              value={planQuantity}
              onChange={(e) => setPlanQuantity(e.target.value)}
            />
            <Link to="/production/boms/new" className="btn btn-primary btn-sm text-nowrap">
              <i className="ri-add-line me-1" />
              Nouvelle nomenclature
            </Link>
          </div>
        }
        columns={columns}
      />
    </>
  );
}
