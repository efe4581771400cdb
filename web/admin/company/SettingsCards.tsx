// The cards of business settings: each saves its own fields with one partial update.
import type { FormEvent, ReactNode } from 'react';
import { AmountInput, Card, Field } from '../../core/components';
import type { IngredientCostMethod, OrderInvoicingMode } from '../../core/records';
import { INGREDIENT_COST_LABELS, ORDER_INVOICING_LABELS } from '../records';
import { bonusPatch, invoicingPatch, loyaltyPatch, vatPatch, type Checked, type SettingsFields } from './profile';

export type SettingsCard = 'invoicing' | 'cost' | 'whatsapp' | 'vat' | 'loyalty' | 'bonus';

export interface SettingsCardsProps {
  fields: SettingsFields;
  onChange: (fields: SettingsFields) => void;
  busy: ReadonlySet<SettingsCard>;
  onSave: (card: SettingsCard, checked: Checked, success: string) => void;
}

interface CardFormProps {
  title: string;
  busy: boolean;
  // Cards that say "Enregistrement…" while saving.
  savingText?: boolean;
  onSubmit: () => void;
  footer?: ReactNode;
  children: ReactNode;
}

function CardForm({ title, busy, savingText, onSubmit, footer, children }: CardFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Card title={title}>
      <form noValidate onSubmit={submit}>
        {children}
        <div className="d-flex align-items-center justify-content-end gap-3">
          {footer}
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy && savingText ? 'Enregistrement…' : 'Enregistrer'}
          </button>
        </div>
      </form>
    </Card>
  );
}

function Switch({ id, label, checked, onChange }: { id: string; label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="form-check form-switch mb-3">
      <input id={id} className="form-check-input" type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <label className="form-check-label" htmlFor={id}>
        {label}
      </label>
    </div>
  );
}

const INVOICING_SAVED = 'Réglages de facturation mis à jour.';

const PLACEHOLDERS: [string, string][] = [
  ['{company}', ' (votre entreprise),'],
  ['{supplier}', ' (le fournisseur),'],
  ['{amount}', ' (montant),'],
  ['{reference}', ' (référence facture/livraison),'],
  ['{date}', ' (date de la facture).'],
];

export function SettingsCards({ fields, onChange, busy, onSave }: SettingsCardsProps) {
  const set = <K extends keyof SettingsFields>(key: K, value: SettingsFields[K]) => onChange({ ...fields, [key]: value });
  const saveInvoicing = () => onSave('invoicing', { patch: invoicingPatch(fields) }, INVOICING_SAVED);

  return (
    <>
      <CardForm title="Facturation des commandes clients" busy={busy.has('invoicing')} onSubmit={saveInvoicing}>
        <Field
          label="Quand émettre la facture d'une commande"
          htmlFor="company-order-invoicing"
          hint="La créance naît avec la facture ; une facture émise ne change plus."
        >
          <select
            id="company-order-invoicing"
            className="form-select"
            value={fields.order_invoicing}
            onChange={(e) => set('order_invoicing', e.target.value as OrderInvoicingMode)}
          >
            {Object.entries(ORDER_INVOICING_LABELS).map(([code, label]) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        </Field>
      </CardForm>

      <CardForm title="Facturation : livraison à l'émission" busy={busy.has('invoicing')} onSubmit={saveInvoicing}>
        <div className="form-check mb-1">
          <input
            id="company-deliver-default"
            className="form-check-input"
            type="checkbox"
            checked={fields.invoice_deliver_default}
            onChange={(e) => set('invoice_deliver_default', e.target.checked)}
          />
          <label className="form-check-label" htmlFor="company-deliver-default">
            Cocher « Livrée » par défaut à l'émission d'une facture
          </label>
        </div>
        <div className="form-text mb-3">Modifiable à chaque facture. Décochée, le stock ne sort qu'aux remises et livraisons.</div>
      </CardForm>

      <CardForm
        title="Coût des matières premières"
        busy={busy.has('cost')}
        onSubmit={() =>
          onSave('cost', { patch: { ingredient_cost_method: fields.ingredient_cost_method } }, 'Méthode de coût des matières premières mise à jour.')
        }
      >
        <Field label="Méthode à chaque réception d'achat" htmlFor="company-cost-method">
          <select
            id="company-cost-method"
            className="form-select"
            value={fields.ingredient_cost_method}
            onChange={(e) => set('ingredient_cost_method', e.target.value as IngredientCostMethod)}
          >
            {Object.entries(INGREDIENT_COST_LABELS).map(([code, label]) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        </Field>
      </CardForm>

      <CardForm
        title="WhatsApp"
        busy={busy.has('whatsapp')}
        onSubmit={() =>
          onSave('whatsapp', { patch: { whatsapp_default_opt_in: fields.whatsapp_default_opt_in } }, 'Paramètre WhatsApp mis à jour.')
        }
      >
        <Switch
          id="company-whatsapp-opt-in"
          label="Les nouveaux clients acceptent WhatsApp par défaut"
          checked={fields.whatsapp_default_opt_in}
          onChange={(on) => set('whatsapp_default_opt_in', on)}
        />
        <p className="form-text">
          Vous confirmez être autorisé à contacter vos clients par WhatsApp ; chacun peut refuser depuis sa fiche.
        </p>
      </CardForm>

      <CardForm
        title="TVA & facturation"
        busy={busy.has('vat')}
        savingText
        onSubmit={() => onSave('vat', vatPatch(fields), 'Paramètres de facturation mis à jour.')}
      >
        <Switch id="company-vat-enabled" label="Entreprise assujettie à la TVA" checked={fields.vat_enabled} onChange={(on) => set('vat_enabled', on)} />
        {fields.vat_enabled && (
          <Field label="Taux de TVA (%)" htmlFor="company-vat-rate" hint="Le taux est figé sur chaque facture à son émission.">
            <input
              id="company-vat-rate"
              type="number"
              className="form-control"
              style={{ maxWidth: 160 }}
              min={0}
              max={100}
              step={0.01}
              value={fields.vat_rate}
              onChange={(e) => set('vat_rate', e.target.value)}
            />
          </Field>
        )}
        <Field label="Pied de facture (mentions légales, RIB…)" htmlFor="company-invoice-footer">
          <textarea
            id="company-invoice-footer"
            className="form-control"
            rows={3}
            placeholder="Imprimé en bas de chaque facture / bon de livraison."
            value={fields.invoice_footer}
            onChange={(e) => set('invoice_footer', e.target.value)}
          />
        </Field>
        <Switch
          id="company-debt-ack-enabled"
          label="Activer la reconnaissance de dette fournisseur"
          checked={fields.debt_acknowledgment_enabled}
          onChange={(on) => set('debt_acknowledgment_enabled', on)}
        />
        <Field label="Texte de la reconnaissance de dette fournisseur" htmlFor="company-debt-ack-text">
          <textarea
            id="company-debt-ack-text"
            className="form-control"
            rows={3}
            disabled={!fields.debt_acknowledgment_enabled}
            placeholder="Vide : texte par défaut. Emplacements disponibles : {company} {supplier} {amount} {reference} {date}"
            value={fields.debt_acknowledgment_text}
            onChange={(e) => set('debt_acknowledgment_text', e.target.value)}
          />
          <div className="form-text">Imprimé sur la « Reconnaissance de dette » des factures et livraisons fournisseurs.</div>
          <div className="form-text">
            Variables disponibles :{' '}
            {PLACEHOLDERS.map(([code, meaning]) => (
              <span key={code}>
                <code>{code}</code>
                {meaning}{' '}
              </span>
            ))}
          </div>
        </Field>
      </CardForm>

      <CardForm
        title="Programme de fidélité"
        busy={busy.has('loyalty')}
        savingText
        onSubmit={() => onSave('loyalty', { patch: loyaltyPatch(fields) }, 'Réglages du programme de fidélité mis à jour.')}
      >
        <div className="row">
          <Field label="Montant dépensé pour gagner 1 point (GNF)" htmlFor="company-loyalty-per-point" col={6}>
            <AmountInput id="company-loyalty-per-point" value={fields.loyalty_gnf_per_point} onChange={(v) => set('loyalty_gnf_per_point', v)} />
          </Field>
          <Field label="Valeur d'1 point à la reprise (GNF)" htmlFor="company-loyalty-point-value" col={6}>
            <AmountInput id="company-loyalty-point-value" value={fields.loyalty_point_value_gnf} onChange={(v) => set('loyalty_point_value_gnf', v)} />
          </Field>
        </div>
      </CardForm>

      <CardForm
        title="Primes à la pièce (production / livraison)"
        busy={busy.has('bonus')}
        savingText
        onSubmit={() => onSave('bonus', bonusPatch(fields), 'Taux de primes à la pièce mis à jour.')}
        footer={<span className="text-muted small me-auto">Les primes sont versées au prochain cycle de paie.</span>}
      >
        <div className="row">
          <div className="col-md-6">
            <h6 className="mb-3">Taux par article (GNF)</h6>
            <Field label="Prime de production" htmlFor="company-production-bonus" hint="Par unité produite, versée à l'employée qui a fabriqué le lot.">
              <AmountInput id="company-production-bonus" value={fields.production_bonus_rate} onChange={(v) => set('production_bonus_rate', v)} />
            </Field>
            <Field
              label="Prime de distribution B2B"
              htmlFor="company-distribution-bonus"
              hint="Par article livré à une boutique cliente (commande grossiste)."
            >
              <AmountInput id="company-distribution-bonus" value={fields.distribution_bonus_rate} onChange={(v) => set('distribution_bonus_rate', v)} />
            </Field>
            <Field label="Prime de livraison à domicile" htmlFor="company-delivery-bonus" hint="Par article remis au client par le livreur.">
              <AmountInput id="company-delivery-bonus" value={fields.delivery_bonus_rate} onChange={(v) => set('delivery_bonus_rate', v)} />
            </Field>
          </div>
          <div className="col-md-6">
            <h6 className="mb-3">Recrutement</h6>
            <Field
              label="Multiplicateur de la prime de distribution"
              htmlFor="company-recruiter-multiplier"
              hint="Appliqué quand la livreuse a recruté la boutique. Par défaut : 2."
            >
              <input
                id="company-recruiter-multiplier"
                type="number"
                className="form-control"
                style={{ maxWidth: 160 }}
                min={1}
                max={10}
                step={0.5}
                value={fields.distribution_recruiter_multiplier}
                onChange={(e) => set('distribution_recruiter_multiplier', e.target.value)}
              />
            </Field>
          </div>
        </div>
      </CardForm>
    </>
  );
}
