// Automatic promotions and promo codes: both lists with their state, their creation and final
// deactivation, and the simulator that asks the server what a code gives on an amount. One red and
// one green alert and one busy flag serve the whole page.
import { useEffect, useState } from 'react';
import { errorMessage } from '../core/api';
import {
  AmountInput,
  Card,
  DataTable,
  Field,
  Notices,
  PageTitle,
  RowActionItem,
  RowActions,
  Select,
  TextInput,
  type DataTableColumn,
} from '../core/components';
import { formatGnf } from '../core/format';
import {
  createPromoCode,
  createPromotion,
  deactivatePromoCode,
  deactivatePromotion,
  fetchPromoCodes,
  fetchPromotions,
  simulatePromoCode,
} from './api';
import {
  CODE_MISSING_TEXT,
  DISCOUNT_TYPE_FORM_LABELS,
  EMPTY_CODE,
  EMPTY_PROMOTION,
  PROMOTION_MISSING_TEXT,
  SCOPE_PLACEHOLDERS,
  SIMULATION_MISSING_TEXT,
  codeBody,
  minimumText,
  promoCodeStatus,
  promotionBody,
  promotionStatus,
  scopeText,
  typeText,
  usesText,
  validityText,
  valueText,
  type CodeFields,
  type PromotionFields,
  type RowState,
} from './promotionRules';
import {
  PROMOTION_SCOPE_LABELS,
  type PromoCode,
  type PromoCodeSimulation,
  type Promotion,
  type PromotionDiscountType,
  type PromotionScope,
} from './records';

const TYPE_OPTIONS = (Object.keys(DISCOUNT_TYPE_FORM_LABELS) as PromotionDiscountType[]).map((value) => ({
  value,
  label: DISCOUNT_TYPE_FORM_LABELS[value],
}));
const SCOPE_OPTIONS = (Object.keys(PROMOTION_SCOPE_LABELS) as PromotionScope[]).map((value) => ({
  value,
  label: PROMOTION_SCOPE_LABELS[value],
}));

function StateBadge({ state }: { state: RowState }) {
  return <span className={state.badge}>{state.label}</span>;
}

// The value field of both forms: a number of hundredths of a per cent, or an amount in GNF. Both
// edit the same text, which a change of type keeps.
function ValueField({
  id,
  type,
  value,
  onChange,
  percentPlaceholder,
}: {
  id: string;
  type: PromotionDiscountType;
  value: string;
  onChange: (v: string) => void;
  percentPlaceholder: string;
}) {
  return (
    <Field label="Valeur" htmlFor={id}>
      {type === 'percentage' ? (
        <input
          id={id}
          type="number"
          min={0}
          step={0.01}
          className="form-control"
          placeholder={percentPlaceholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : (
        <AmountInput id={id} placeholder="5000" value={value} onChange={onChange} />
      )}
    </Field>
  );
}

export function PromotionsPage() {
  const [promotions, setPromotions] = useState<Promotion[]>([]);
  // Until the first reply the table shows loading; a failure is never shown as an empty list.
  const [promotionsState, setPromotionsState] = useState<'loading' | 'loaded' | 'failed'>('loading');
  const [codes, setCodes] = useState<PromoCode[]>([]);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);
  const [promotion, setPromotion] = useState<PromotionFields>(EMPTY_PROMOTION);
  const [code, setCode] = useState<CodeFields>(EMPTY_CODE);
  const [trial, setTrial] = useState({ code: '', amount: '' });
  const [simulation, setSimulation] = useState<PromoCodeSimulation | null>(null);
  const now = new Date();

  // A failed load says so and keeps the rows shown: it is no empty list.
  async function loadPromotions() {
    try {
      setPromotions(await fetchPromotions());
      setPromotionsState('loaded');
    } catch (e) {
      setError(errorMessage(e));
      setPromotionsState((s) => (s === 'loaded' ? s : 'failed'));
    }
  }

  async function loadCodes() {
    try {
      setCodes(await fetchPromoCodes());
    } catch (e) {
      setError(errorMessage(e));
    }
  }

  useEffect(() => {
    void loadCodes();
    void loadPromotions();
  }, []);

  async function run(action: () => Promise<void>) {
    setBusy(true);
    try {
      await action();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  }

  function onCreatePromotion() {
    setError('');
    setSuccess('');
    if (promotion.name === '' || promotion.value === '') {
      setError(PROMOTION_MISSING_TEXT);
      return;
    }
    void run(async () => {
      await createPromotion(promotionBody(promotion));
      setSuccess(`Promotion « ${promotion.name} » créée.`);
      setPromotion(EMPTY_PROMOTION);
      await loadPromotions();
    });
  }

  function onDeactivatePromotion(p: Promotion) {
    if (!window.confirm(`Désactiver la promotion « ${p.name} » ?`)) return;
    void run(async () => {
      await deactivatePromotion(p.id);
      setSuccess(`Promotion « ${p.name} » désactivée.`);
      await loadPromotions();
    });
  }

  function onCreateCode() {
    setError('');
    setSuccess('');
    if (code.code === '' || code.value === '') {
      setError(CODE_MISSING_TEXT);
      return;
    }
    const body = codeBody(code);
    void run(async () => {
      await createPromoCode(body);
      setSuccess(`Code promo « ${body.code} » créé.`);
      setCode({ ...EMPTY_CODE, discount_type: code.discount_type });
      await loadCodes();
    });
  }

  function onDeactivateCode(c: PromoCode) {
    if (!window.confirm(`Désactiver le code « ${c.code} » ?`)) return;
    setError('');
    setSuccess('');
    void run(async () => {
      await deactivatePromoCode(c.id);
      setSuccess(`Code « ${c.code} » désactivé.`);
      await loadCodes();
    });
  }

  function onSimulate() {
    setError('');
    setSimulation(null);
    if (trial.code === '' || trial.amount === '') {
      setError(SIMULATION_MISSING_TEXT);
      return;
    }
    void run(async () => {
      setSimulation(await simulatePromoCode(trial.code.toUpperCase(), trial.amount));
    });
  }

  const promotionColumns: DataTableColumn<Promotion>[] = [
    { key: 'name', header: 'Nom', sortable: true, value: (p) => p.name, render: (p) => <span className="fw-semibold">{p.name}</span> },
    { key: 'type', header: 'Type', render: (p) => typeText(p.discount_type) },
    { key: 'value', header: 'Remise', render: (p) => valueText(p.discount_type, p.value) },
    { key: 'scope', header: 'Périmètre', render: scopeText },
    { key: 'validity', header: 'Validité', render: (p) => validityText(p.valid_from, p.valid_until, 'Illimitée') },
    { key: 'status', header: 'Statut', render: (p) => <StateBadge state={promotionStatus(p, now)} /> },
    {
      key: 'actions',
      header: 'Actions',
      render: (p) =>
        p.is_active && (
          <RowActions>
            <RowActionItem icon="ri-forbid-line" label="Désactiver" tone="danger" disabled={busy} onClick={() => onDeactivatePromotion(p)} />
          </RowActions>
        ),
    },
  ];

  const codeColumns: DataTableColumn<PromoCode>[] = [
    { key: 'code', header: 'Code', sortable: true, value: (c) => c.code, render: (c) => <span className="fw-semibold">{c.code}</span> },
    { key: 'type', header: 'Type', render: (c) => typeText(c.discount_type) },
    { key: 'value', header: 'Valeur', render: (c) => valueText(c.discount_type, c.value) },
    { key: 'min', header: 'Min. commande', render: (c) => minimumText(c.min_amount) },
    { key: 'uses', header: 'Utilisations', render: usesText },
    { key: 'validity', header: 'Validité', render: (c) => validityText(c.valid_from, c.valid_until, '—') },
    { key: 'description', header: 'Description', render: (c) => c.description || '—' },
    { key: 'status', header: 'Statut', render: (c) => <StateBadge state={promoCodeStatus(c, now)} /> },
    {
      key: 'actions',
      header: 'Actions',
      render: (c) =>
        c.is_active && (
          <RowActions>
            <RowActionItem icon="ri-forbid-line" label="Désactiver" tone="danger" disabled={busy} onClick={() => onDeactivateCode(c)} />
          </RowActions>
        ),
    },
  ];

  const setP = <K extends keyof PromotionFields>(key: K, value: PromotionFields[K]) => setPromotion((f) => ({ ...f, [key]: value }));
  const setC = <K extends keyof CodeFields>(key: K, value: CodeFields[K]) => setCode((f) => ({ ...f, [key]: value }));
  const scoped = promotion.scope !== 'all';

  return (
    <>
      <PageTitle title="Promotions" />
      <Notices error={error} success={success} onCloseError={() => setError('')} onCloseSuccess={() => setSuccess('')} />

      <div className="mb-3">
        <DataTable
          title={`Promotions automatiques (${promotions.length})`}
          columns={promotionColumns}
          rows={promotions}
          rowKey={(p) => p.id}
          searchAccessor={(p) => p.name + ' ' + (p.scope_value ?? '')}
          emptyText={promotionsState === 'failed' ? 'Les promotions n’ont pas pu être chargées.' : 'Aucune promotion automatique.'}
          loading={promotionsState === 'loading'}
          storageKey="promotions"
        />
      </div>

      <Card title="Nouvelle promotion automatique" className="mb-3">
        <form
          onSubmit={(e) => {
            e.preventDefault();
            onCreatePromotion();
          }}
        >
          <div className="row g-2">
            <div className="col-md-5">
              <Field label="Nom de la promotion" htmlFor="promo-name">
                <TextInput id="promo-name" placeholder="-20% Yaourts ce weekend" value={promotion.name} onChange={(v) => setP('name', v)} />
              </Field>
            </div>
            <div className="col-md-4">
              <Field label="Type de remise" htmlFor="promo-type">
                <Select id="promo-type" value={promotion.discount_type} options={TYPE_OPTIONS} onChange={(v) => setP('discount_type', v)} />
              </Field>
            </div>
            <div className="col-md-3">
              <ValueField id="promo-value" type={promotion.discount_type} value={promotion.value} onChange={(v) => setP('value', v)} percentPlaceholder="20" />
            </div>
          </div>
          <div className="row g-2">
            <div className={scoped ? 'col-md-3' : 'col-md-4'}>
              <Field label="Périmètre" htmlFor="promo-scope">
                <Select
                  id="promo-scope"
                  value={promotion.scope}
                  options={SCOPE_OPTIONS}
                  onChange={(v) => setPromotion((f) => ({ ...f, scope: v, scope_value: '' }))}
                />
              </Field>
            </div>
            {scoped && (
              <div className="col-md-3">
                <Field label={PROMOTION_SCOPE_LABELS[promotion.scope]} htmlFor="promo-scope-value">
                  <TextInput
                    id="promo-scope-value"
                    placeholder={SCOPE_PLACEHOLDERS[promotion.scope as Exclude<PromotionScope, 'all'>]}
                    value={promotion.scope_value}
                    onChange={(v) => setP('scope_value', v)}
                  />
                </Field>
              </div>
            )}
            <div className={scoped ? 'col-md-3' : 'col-md-4'}>
              <Field label="Valide du" htmlFor="promo-from">
                <TextInput id="promo-from" type="datetime-local" value={promotion.valid_from} onChange={(v) => setP('valid_from', v)} />
              </Field>
            </div>
            <div className={scoped ? 'col-md-3' : 'col-md-4'}>
              <Field label="Au" htmlFor="promo-until">
                <TextInput id="promo-until" type="datetime-local" value={promotion.valid_until} onChange={(v) => setP('valid_until', v)} />
              </Field>
            </div>
          </div>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? 'Enregistrement…' : 'Créer la promotion'}
          </button>
        </form>
      </Card>

      <div className="mb-3">
        <DataTable
          title={`Codes promo (${codes.length})`}
          columns={codeColumns}
          rows={codes}
          rowKey={(c) => c.id}
          searchAccessor={(c) => c.code + ' ' + (c.description ?? '')}
          emptyText="Aucun code promo."
          storageKey="promo-codes"
        />
      </div>

      <Card title="Nouveau code promo" className="mb-3">
        <form
          onSubmit={(e) => {
            e.preventDefault();
            onCreateCode();
          }}
        >
          <div className="row g-2">
            <div className="col-md-4">
              <Field label="Code" htmlFor="code-code">
                <TextInput id="code-code" placeholder="BIENVENUE10" value={code.code} onChange={(v) => setC('code', v.toUpperCase())} />
              </Field>
            </div>
            <div className="col-md-4">
              <Field label="Type de remise" htmlFor="code-type">
                <Select id="code-type" value={code.discount_type} options={TYPE_OPTIONS} onChange={(v) => setC('discount_type', v)} />
              </Field>
            </div>
            <div className="col-md-4">
              <ValueField id="code-value" type={code.discount_type} value={code.value} onChange={(v) => setC('value', v)} percentPlaceholder="10" />
            </div>
          </div>
          <div className="row g-2">
            <div className="col-md-6">
              <Field label="Montant minimum (GNF)" htmlFor="code-min">
                <AmountInput id="code-min" placeholder="0" value={code.min_amount} onChange={(v) => setC('min_amount', v)} />
              </Field>
            </div>
            <div className="col-md-6">
              <Field label="Utilisations max" htmlFor="code-uses">
                <input
                  id="code-uses"
                  type="number"
                  min={1}
                  step={1}
                  className="form-control"
                  placeholder="illimité"
                  value={code.max_uses}
                  onChange={(e) => setC('max_uses', e.target.value)}
                />
              </Field>
            </div>
          </div>
          <div className="row g-2">
            <div className="col-md-4">
              <Field label="Valide du" htmlFor="code-from">
                <TextInput id="code-from" type="datetime-local" value={code.valid_from} onChange={(v) => setC('valid_from', v)} />
              </Field>
            </div>
            <div className="col-md-4">
              <Field label="Valide jusqu'au" htmlFor="code-until">
                <TextInput id="code-until" type="datetime-local" value={code.valid_until} onChange={(v) => setC('valid_until', v)} />
              </Field>
            </div>
            <div className="col-md-4">
              <Field label="Description" htmlFor="code-description">
                <TextInput id="code-description" placeholder="Offre de bienvenue" value={code.description} onChange={(v) => setC('description', v)} />
              </Field>
            </div>
          </div>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? 'Enregistrement…' : 'Créer le code'}
          </button>
        </form>
      </Card>

      <Card title="Simulateur de remise" className="mb-3">
        <form
          className="row g-2 align-items-end"
          onSubmit={(e) => {
            e.preventDefault();
            onSimulate();
          }}
        >
          <div className="col-md-4">
            <TextInput
              aria-label="Code promo"
              placeholder="Code promo"
              value={trial.code}
              onChange={(v) => setTrial((t) => ({ ...t, code: v.toUpperCase() }))}
            />
          </div>
          <div className="col-md-4">
            <AmountInput label="Montant (GNF)" placeholder="Montant (GNF)" value={trial.amount} onChange={(v) => setTrial((t) => ({ ...t, amount: v }))} />
          </div>
          <div className="col-md-4">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              Tester
            </button>
          </div>
        </form>
        {simulation && (
          <div className="alert alert-success mt-3 mb-0" data-testid="simulation">
            Remise : <strong>{formatGnf(simulation.discount)}</strong> — Montant final :<strong>{formatGnf(simulation.final_amount)}</strong>
            {simulation.message && <span className="text-muted"> ({simulation.message})</span>}
          </div>
        )}
      </Card>
    </>
  );
}
