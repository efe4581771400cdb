// The cards of business settings: each saves its own fields with one partial update.
import type { FormEvent, ReactNode } from 'react';
import { AmountInput, Card, CheckField, Field, SelectField, TextAreaField, TextField, labelOptions } from '../../core/components';
import { INGREDIENT_COST_LABELS, ORDER_INVOICING_LABELS, type TenantProfilePatch } from '../records';
import { bonusPatch, invoicingPatch, loyaltyPatch, vatPatch, type Checked, type SettingsFields } from './profile';

export type SettingsCard = 'invoicing' | 'cost' | 'whatsapp' | 'vat' | 'loyalty' | 'bonus';

export interface SettingsCardsProps {
  fields: SettingsFields;
  onChange: (fields: SettingsFields) => void;
  busy: ReadonlySet<SettingsCard>;
  onSave: (card: SettingsCard, checked: Checked, success: string) => void;
  // What the last save of that card said, shown inside it.
  noticeFor?: (card: SettingsCard) => ReactNode;
}

interface CardFormProps {
  title: string;
  notice?: ReactNode;
  busy: boolean;
  // Cards that say "Enregistrement…" while saving.
  savingText?: boolean;
  onSubmit: () => void;
  footer?: ReactNode;
  children: ReactNode;
}

function CardForm({ title, notice, busy, savingText, onSubmit, footer, children }: CardFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Card title={title}>
      {notice}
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

type AmountField =
  | 'loyalty_gnf_per_point'
  | 'loyalty_point_value_gnf'
  | 'production_bonus_rate'
  | 'distribution_bonus_rate'
  | 'delivery_bonus_rate';

const idOf = (field: keyof SettingsFields) => 'company-' + field.replace(/_/g, '-');

const INVOICING_SAVED = 'Réglages de facturation mis à jour.';

const PLACEHOLDERS: [string, string][] = [
  ['{company}', ' (votre entreprise),'],
  ['{supplier}', ' (le fournisseur),'],
  ['{amount}', ' (montant),'],
  ['{reference}', ' (référence facture/livraison),'],
  ['{date}', ' (date de la facture).'],
];

// The cards that hold one choice from a list of labels.
type ChoiceField = 'order_invoicing' | 'ingredient_cost_method';

interface Choice<K extends ChoiceField> {
  card: SettingsCard;
  title: string;
  field: K;
  id: string;
  label: string;
  hint?: string;
  labels: Readonly<Record<SettingsFields[K], string>>;
  patch: (fields: SettingsFields) => TenantProfilePatch;
  success: string;
}

const ORDER_INVOICING: Choice<'order_invoicing'> = {
  card: 'invoicing',
  title: 'Facturation des commandes clients',
  field: 'order_invoicing',
  id: 'company-order-invoicing',
  label: "Quand émettre la facture d'une commande",
  hint: 'La créance naît avec la facture ; une facture émise ne change plus.',
  labels: ORDER_INVOICING_LABELS,
  patch: invoicingPatch,
  success: INVOICING_SAVED,
};

const COST_METHOD: Choice<'ingredient_cost_method'> = {
  card: 'cost',
  title: 'Coût des matières premières',
  field: 'ingredient_cost_method',
  id: 'company-cost-method',
  label: "Méthode à chaque réception d'achat",
  labels: INGREDIENT_COST_LABELS,
  patch: (fields) => ({ ingredient_cost_method: fields.ingredient_cost_method }),
  success: 'Méthode de coût des matières premières mise à jour.',
};

function ChoiceCard<K extends ChoiceField>(props: SettingsCardsProps & { choice: Choice<K> }) {
  const { choice, fields, onChange, busy, onSave, noticeFor } = props;
  return (
    <CardForm
      title={choice.title}
      notice={noticeFor?.(choice.card)}
      busy={busy.has(choice.card)}
      onSubmit={() => onSave(choice.card, { patch: choice.patch(fields) }, choice.success)}
    >
      <SelectField
        label={choice.label}
        id={choice.id}
        hint={choice.hint}
        value={fields[choice.field]}
        options={labelOptions(choice.labels)}
        onChange={(value) => onChange({ ...fields, [choice.field]: value })}
      />
    </CardForm>
  );
}

export function SettingsCards(props: SettingsCardsProps) {
  const { fields, onChange, busy, onSave, noticeFor } = props;
  const set = <K extends keyof SettingsFields>(key: K, value: SettingsFields[K]) => onChange({ ...fields, [key]: value });
  const amount = (key: AmountField) => (
    <AmountInput id={idOf(key)} value={fields[key]} onChange={(v) => set(key, v)} />
  );

  return (
    <>
      <ChoiceCard choice={ORDER_INVOICING} {...props} />

      <CardForm
        title="Facturation : livraison à l'émission"
        notice={noticeFor?.('invoicing')}
        busy={busy.has('invoicing')}
        onSubmit={() => onSave('invoicing', { patch: invoicingPatch(fields) }, INVOICING_SAVED)}
      >
        <CheckField
          id="company-deliver-default"
          label="Cocher « Livrée » par défaut à l'émission d'une facture"
          hint="Modifiable à chaque facture. Décochée, le stock ne sort qu'aux remises et livraisons."
          checked={fields.invoice_deliver_default}
          onChange={(on) => set('invoice_deliver_default', on)}
        />
      </CardForm>

      <ChoiceCard choice={COST_METHOD} {...props} />

      <CardForm
        title="WhatsApp"
        notice={noticeFor?.('whatsapp')}
        busy={busy.has('whatsapp')}
        onSubmit={() => {
          const patch = { whatsapp_default_opt_in: fields.whatsapp_default_opt_in };
          onSave('whatsapp', { patch }, 'Paramètre WhatsApp mis à jour.');
        }}
      >
        <CheckField
          toggle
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
        notice={noticeFor?.('vat')}
        busy={busy.has('vat')}
        savingText
        onSubmit={() => onSave('vat', vatPatch(fields), 'Paramètres de facturation mis à jour.')}
      >
        <CheckField
          toggle
          id="company-vat-enabled"
          label="Entreprise assujettie à la TVA"
          checked={fields.vat_enabled}
          onChange={(on) => set('vat_enabled', on)}
        />
        {fields.vat_enabled && (
          <TextField
            label="Taux de TVA (%)"
            id="company-vat-rate"
            hint="Le taux est figé sur chaque facture à son émission."
            type="number"
            style={{ maxWidth: 160 }}
            min={0}
            max={100}
            step={0.01}
            value={fields.vat_rate}
            onChange={(v) => set('vat_rate', v)}
          />
        )}
        <TextAreaField
          label="Pied de facture (mentions légales, RIB…)"
          id="company-invoice-footer"
          rows={3}
          placeholder="Imprimé en bas de chaque facture / bon de livraison."
          value={fields.invoice_footer}
          onChange={(v) => set('invoice_footer', v)}
        />
        <CheckField
          toggle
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
        notice={noticeFor?.('loyalty')}
        busy={busy.has('loyalty')}
        savingText
        onSubmit={() => onSave('loyalty', { patch: loyaltyPatch(fields) }, 'Réglages du programme de fidélité mis à jour.')}
      >
        <div className="row">
          <Field label="Montant dépensé pour gagner 1 point (GNF)" htmlFor={idOf('loyalty_gnf_per_point')} col={6}>
            {amount('loyalty_gnf_per_point')}
          </Field>
          <Field label="Valeur d'1 point à la reprise (GNF)" htmlFor={idOf('loyalty_point_value_gnf')} col={6}>
            {amount('loyalty_point_value_gnf')}
          </Field>
        </div>
      </CardForm>

      <CardForm
        title="Primes à la pièce (production / livraison)"
        notice={noticeFor?.('bonus')}
        busy={busy.has('bonus')}
        savingText
        onSubmit={() => onSave('bonus', bonusPatch(fields), 'Taux de primes à la pièce mis à jour.')}
        footer={<span className="text-muted small me-auto">Les primes sont versées au prochain cycle de paie.</span>}
      >
        <div className="row">
          <div className="col-md-6">
            <h6 className="mb-3">Taux par article (GNF)</h6>
            <Field
              label="Prime de production"
              htmlFor={idOf('production_bonus_rate')}
              hint="Par unité produite, versée à l'employée qui a fabriqué le lot."
            >
              {amount('production_bonus_rate')}
            </Field>
            <Field
              label="Prime de distribution B2B"
              htmlFor={idOf('distribution_bonus_rate')}
              hint="Par article livré à une boutique cliente (commande grossiste)."
            >
              {amount('distribution_bonus_rate')}
            </Field>
            <Field
              label="Prime de livraison à domicile"
              htmlFor={idOf('delivery_bonus_rate')}
              hint="Par article remis au client par le livreur."
            >
              {amount('delivery_bonus_rate')}
            </Field>
          </div>
          <div className="col-md-6">
            <h6 className="mb-3">Recrutement</h6>
            <TextField
              label="Multiplicateur de la prime de distribution"
              id="company-recruiter-multiplier"
              hint="Appliqué quand la livreuse a recruté la boutique. Par défaut : 2."
              type="number"
              style={{ maxWidth: 160 }}
              min={1}
              max={10}
              step={0.5}
              value={fields.distribution_recruiter_multiplier}
              onChange={(v) => set('distribution_recruiter_multiplier', v)}
            />
          </div>
        </div>
      </CardForm>
    </>
  );
}
