// The movement of money between a third party and a treasury account: "Versement" or "Retrait" in
// the simple mode, a scenario in the advanced one, and the balance it will leave.
import { useState, type FormEvent } from 'react';
import { AmountInput, Field, Modal, TextInput } from '../core/components';
import { accountLabel, activeAccounts } from './accounts';
import { SETTLED_IN_LABELS, THIRD_PARTY_EFFECT_LABELS } from './labels';
import {
  balanceState,
  canSaveMovement,
  effectiveMovement,
  freshPartyMovement,
  movementCurrency,
  partyMovementBody,
  previewBalances,
  SCENARIOS,
  showsPreview,
  toSimple,
  withScenario,
  type PartyMovementForm,
  type Scenario,
  type Tone,
} from './movement';
import type { MoneyDirection, SettledIn, ThirdParty, ThirdPartyEffect, ThirdPartyMovementBody, TreasuryAccount } from './records';

const FORM_ID = 'party-movement';
const toneClass = (tone: Tone) => (tone === 'muted' ? 'text-muted' : 'text-' + tone);

export interface PartyMovementDialogProps {
  party: ThirdParty;
  accounts: readonly TreasuryAccount[];
  busy: boolean;
  onSubmit: (body: ThirdPartyMovementBody) => void;
  onClose: () => void;
}

export function PartyMovementDialog({ party, accounts, busy, onSubmit, onClose }: PartyMovementDialogProps) {
  const [form, setForm] = useState<PartyMovementForm>(() => freshPartyMovement());
  const offered = activeAccounts(accounts);
  const account = offered.find((a) => a.id === form.account_id);
  const currency = movementCurrency(account);
  const foreign = currency !== 'GNF';
  const set = <K extends keyof PartyMovementForm>(key: K, value: PartyMovementForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const ready = canSaveMovement(form, currency);
  const advanced = form.mode === 'advanced';
  const neutral = advanced && effectiveMovement(form).tp_effect === 'none' && form.counterpart_account_id !== '';

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !ready) return;
    onSubmit(partyMovementBody(form, currency));
  }

  const amountLabel = foreign ? 'Montant (' + currency + ')' : 'Montant';
  const accountField = (
    <Field label="Compte de trésorerie" htmlFor="pm-account">
      <select
        id="pm-account"
        className="form-select"
        value={form.account_id}
        onChange={(e) => {
          const id = e.target.value;
          // The counterpart is never the main account itself.
          setForm((f) => ({ ...f, account_id: id, counterpart_account_id: f.counterpart_account_id === id ? '' : f.counterpart_account_id }));
        }}
      >
        <option value="">—</option>
        {offered.map((a) => (
          <option key={a.id} value={a.id}>
            {accountLabel(a)}
          </option>
        ))}
      </select>
    </Field>
  );
  const amountFields = (
    <>
      <Field label={amountLabel} htmlFor="pm-amount">
        <AmountInput id="pm-amount" value={form.amount} onChange={(v) => set('amount', v)} />
      </Field>
      {foreign && (
        <Field label={'Taux (' + currency + ' → GNF, pour 1 unité)'} htmlFor="pm-rate">
          <AmountInput id="pm-rate" placeholder="17.5" value={form.fx_rate} onChange={(v) => set('fx_rate', v)} />
        </Field>
      )}
    </>
  );
  const noteField = (
    <Field label="Note" htmlFor="pm-note">
      <TextInput id="pm-note" value={form.note} onChange={(v) => set('note', v)} />
    </Field>
  );

  let preview = null;
  if (showsPreview(form)) {
    const { current, next } = previewBalances(party.balance, form, currency);
    const now = balanceState(current);
    const after = balanceState(next);
    preview = (
      <div className="border rounded p-2 small" data-testid="movement-preview">
        <div>
          Solde actuel : <span className={toneClass(now.tone)}>{now.text}</span>
        </div>
        <div>
          Nouveau solde après cette opération : <strong className={toneClass(after.tone)}>{after.text}</strong>
        </div>
      </div>
    );
  }

  return (
    <Modal
      open
      onClose={onClose}
      title={'Mouvement — ' + party.name}
      footer={
        <>
          <button type="button" className="btn btn-light" onClick={onClose}>
            Annuler
          </button>
          <button type="submit" form={FORM_ID} className="btn btn-primary" disabled={busy || !ready}>
            Enregistrer
          </button>
        </>
      }
    >
      <form id={FORM_ID} className="modal-body" onSubmit={submit}>
        <div className="row">
          <Field label="Date" htmlFor="pm-date" col={6}>
            <input id="pm-date" type="date" className="form-control" value={form.entry_date} onChange={(e) => set('entry_date', e.target.value)} />
          </Field>
        </div>
        {!advanced ? (
          <>
            <Field label="Type">
              <div className="d-flex gap-2" role="group" aria-label="Type">
                <button
                  type="button"
                  className={'btn flex-fill ' + (form.type === 'rajout' ? 'btn-success' : 'btn-outline-success')}
                  aria-pressed={form.type === 'rajout'}
                  onClick={() => set('type', 'rajout')}
                >
                  Versement
                </button>
                <button
                  type="button"
                  className={'btn flex-fill ' + (form.type === 'retrait' ? 'btn-danger' : 'btn-outline-danger')}
                  aria-pressed={form.type === 'retrait'}
                  onClick={() => set('type', 'retrait')}
                >
                  Retrait
                </button>
              </div>
              <div className="form-text">
                {form.type === 'rajout' ? "Le tiers vous confie de l'argent." : "Vous lui rendez de l'argent confié, ou lui en avancez."}
              </div>
            </Field>
            {accountField}
            {amountFields}
            {noteField}
            <button type="button" className="btn btn-link px-0 mb-2" onClick={() => set('mode', 'advanced')}>
              Cas particulier (transfert, autre) →
            </button>
          </>
        ) : (
          <>
            <button type="button" className="btn btn-link px-0 mb-2" onClick={() => setForm(toSimple)}>
              ← Revenir au mode simple (Versement / Retrait)
            </button>
            <Field label="Que s'est-il passé ?" htmlFor="pm-scenario">
              <select
                id="pm-scenario"
                className="form-select"
                value={form.scenario}
                onChange={(e) => setForm((f) => withScenario(f, e.target.value as Scenario))}
              >
                <option value="" disabled>
                  — choisir —
                </option>
                {SCENARIOS.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.label}
                  </option>
                ))}
              </select>
            </Field>
            {form.scenario === 'tiers_pays' && <p className="small text-muted">Entrée de caisse, apurement de ce qu'il vous devait.</p>}
            {form.scenario === 'we_pay' && (
              <p className="small text-muted">Sortie de caisse : augmente ce que le tiers vous doit, ou réduit votre dette envers lui.</p>
            )}
            {form.scenario === 'transfer' && (
              <Field label="Sens de l'argent sur le compte principal" htmlFor="pm-direction" hint="Sens inverse sur le compte de contrepartie.">
                <select id="pm-direction" className="form-select" value={form.direction} onChange={(e) => set('direction', e.target.value as MoneyDirection)}>
                  <option value="out">Sortie (ex. espèces)</option>
                  <option value="in">Entrée (ex. mobile money)</option>
                </select>
              </Field>
            )}
            {form.scenario === 'advanced' && (
              <>
                <Field label="Sens de l'argent" htmlFor="pm-direction" hint="Sortie = l'entreprise paie le tiers.">
                  <select id="pm-direction" className="form-select" value={form.direction} onChange={(e) => set('direction', e.target.value as MoneyDirection)}>
                    <option value="out">Sortie (on paie le tiers)</option>
                    <option value="in">Entrée (le tiers verse)</option>
                  </select>
                </Field>
                <Field label="Effet sur le solde du tiers" htmlFor="pm-effect" hint={neutral ? 'Neutralisé : opération appariée.' : undefined}>
                  <select
                    id="pm-effect"
                    className="form-select"
                    value={form.tp_effect}
                    disabled={neutral}
                    onChange={(e) => set('tp_effect', e.target.value as ThirdPartyEffect)}
                  >
                    {(Object.keys(THIRD_PARTY_EFFECT_LABELS) as ThirdPartyEffect[]).map((code) => (
                      <option key={code} value={code}>
                        {THIRD_PARTY_EFFECT_LABELS[code]}
                      </option>
                    ))}
                  </select>
                </Field>
              </>
            )}
            {accountField}
            <Field label="Compte de contrepartie" htmlFor="pm-counterpart" hint="Ex. agent OM : entrée e-money ici + sortie caisse.">
              <select id="pm-counterpart" className="form-select" value={form.counterpart_account_id} onChange={(e) => set('counterpart_account_id', e.target.value)}>
                <option value="">— aucun (mouvement simple) —</option>
                {offered
                  .filter((a) => a.id !== form.account_id)
                  .map((a) => (
                    <option key={a.id} value={a.id}>
                      {a.name}
                    </option>
                  ))}
              </select>
            </Field>
            <Field label="Réglé en" htmlFor="pm-settled">
              <select id="pm-settled" className="form-select" value={form.settled_in} onChange={(e) => set('settled_in', e.target.value as SettledIn)}>
                {(Object.keys(SETTLED_IN_LABELS) as SettledIn[]).map((code) => (
                  <option key={code} value={code}>
                    {SETTLED_IN_LABELS[code]}
                  </option>
                ))}
              </select>
            </Field>
            {amountFields}
            {noteField}
          </>
        )}
        {preview}
      </form>
    </Modal>
  );
}
