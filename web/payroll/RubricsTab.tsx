// Tab "Rubriques": the catalogue of pay rubrics.
import { useState } from 'react';
import { AmountInput, Card, CheckField, DataTable, Field } from '../core/components';
import { createRubric, seedDefaultRubrics } from './api';
import type { TabProps } from './page';
import { rubricKindLabel } from './records';
import { rubricAmountText } from './rules';

const EMPTY = { code: '', label: '', kind: 'allowance', default_amount: '', is_percent: false };

export function RubricsTab({ data, busy, act }: TabProps) {
  const [form, setForm] = useState(EMPTY);
  async function submit() {
    const body = {
      code: form.code.trim(),
      label: form.label.trim(),
      kind: form.kind,
      default_amount: form.default_amount === '' ? '0' : form.default_amount,
      is_percent: form.is_percent,
    };
    if (await act(() => createRubric(body), 'Rubrique créée.')) setForm(EMPTY);
  }
  return (
    <div className="row">
      <div className="col-lg-4">
        <Card
          title="Nouvelle rubrique"
          actions={
            <button type="button" className="btn btn-link btn-sm" disabled={busy} onClick={() => void act(seedDefaultRubrics, 'Défauts créés.')}>
              défauts
            </button>
          }
        >
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <Field label="Code" htmlFor="rub-code">
              <input id="rub-code" className="form-control" value={form.code} onChange={(e) => setForm({ ...form, code: e.target.value })} />
            </Field>
            <Field label="Libellé" htmlFor="rub-label">
              <input id="rub-label" className="form-control" value={form.label} onChange={(e) => setForm({ ...form, label: e.target.value })} />
            </Field>
            <Field label="Type" htmlFor="rub-kind">
              <select id="rub-kind" className="form-select" value={form.kind} onChange={(e) => setForm({ ...form, kind: e.target.value })}>
                <option value="allowance">Indemnité / prime</option>
                <option value="deduction">Retenue</option>
                <option value="employer_charge">Charge patronale</option>
              </select>
            </Field>
            <Field label="Montant / taux" htmlFor="rub-amount">
              {form.is_percent ? (
                <input
                  id="rub-amount"
                  type="number"
                  className="form-control"
                  value={form.default_amount}
                  onChange={(e) => setForm({ ...form, default_amount: e.target.value })}
                />
              ) : (
                <AmountInput id="rub-amount" value={form.default_amount} onChange={(v) => setForm({ ...form, default_amount: v })} />
              )}
            </Field>
            <CheckField id="rp" label="%" checked={form.is_percent} onChange={(v) => setForm({ ...form, is_percent: v })} />
            <button type="submit" className="btn btn-primary w-100" disabled={busy}>
              Créer
            </button>
          </form>
        </Card>
      </div>
      <div className="col-lg-8">
        <DataTable
          title={`Rubriques (${data.rubrics.length})`}
          rows={data.rubrics}
          rowKey={(r) => r.id}
          emptyText="Aucune rubrique."
          columns={[
            { key: 'code', header: 'Code', value: (r) => r.code },
            { key: 'label', header: 'Libellé', value: (r) => r.label },
            { key: 'kind', header: 'Type', render: (r) => rubricKindLabel(r.kind) },
            {
              key: 'default',
              header: 'Défaut',
              className: 'text-end',
              headerClassName: 'text-end',
              render: (r) => rubricAmountText(r.default_amount, r.is_percent),
            },
          ]}
        />
      </div>
    </div>
  );
}
