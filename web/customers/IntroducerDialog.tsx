// The introducer of a proforma, on its own copy of the document's: who brought the deal and what they
// earn. The page holds the draft, its busy flag and its error.
import { Alert, AmountInput, Modal, SearchSelect } from '../core/components';
import type { IntroducerDraft, IntroducerKind, InvoicingDocument } from './invoicing';

export interface IntroducerPerson {
  id: string;
  name?: string;
  full_name?: string;
}

export interface IntroducerDialogProps {
  doc: InvoicingDocument | null;
  draft: IntroducerDraft;
  onChange: (draft: IntroducerDraft) => void;
  employees: readonly IntroducerPerson[];
  introducers: readonly IntroducerPerson[];
  busy: boolean;
  error: string;
  onDismissError: () => void;
  onSave: () => void;
  onClose: () => void;
}

export function IntroducerDialog(props: IntroducerDialogProps) {
  const { doc, draft, onChange, busy, error } = props;
  const people = (draft.kind === 'employee' ? props.employees : props.introducers).map((p) => ({
    value: p.id,
    label: p.name ?? p.full_name ?? '',
  }));
  return (
    <Modal
      open={!!doc}
      onClose={props.onClose}
      title={'Apporteur — ' + (doc?.proforma_number ?? doc?.invoice_number ?? '')}
      footer={
        <>
          <button type="button" className="btn btn-outline-secondary" onClick={props.onClose}>Annuler</button>
          <button type="button" className="btn btn-primary" disabled={busy} onClick={props.onSave}>Enregistrer</button>
        </>
      }
    >
      {error && <Alert tone="danger" onClose={props.onDismissError}>{error}</Alert>}
      <p className="text-muted">N'apparaît jamais sur la facture envoyée au client.</p>
      <div className="mb-2">
        <label className="form-label" htmlFor="introducer-kind">Type</label>
        <select id="introducer-kind" className="form-select" value={draft.kind}
          onChange={(e) => onChange({ ...draft, kind: e.target.value as IntroducerKind, id: '' })}>
          <option value="none">— aucun —</option>
          <option value="third_party">Apporteur (tiers)</option>
          <option value="employee">Employé</option>
        </select>
      </div>
      {draft.kind !== 'none' && (
        <>
          <div className="mb-2">
            <label className="form-label" htmlFor="introducer-person">{draft.kind === 'employee' ? 'Employé' : 'Apporteur'}</label>
            <SearchSelect id="introducer-person" value={draft.id} options={people} onChange={(id) => onChange({ ...draft, id })} />
          </div>
          <div className="mb-2">
            <label className="form-label" htmlFor="introducer-mode">Commission</label>
            <select id="introducer-mode" className="form-select" value={draft.mode}
              onChange={(e) => onChange({ ...draft, mode: e.target.value as IntroducerDraft['mode'] })}>
              <option value="pct">Pourcentage</option>
              <option value="fixed">Montant fixe</option>
            </select>
          </div>
          <div className="mb-2">
            <label className="form-label" htmlFor="introducer-value">{draft.mode === 'pct' ? 'Taux (%)' : 'Montant (GNF)'}</label>
            {draft.mode === 'pct' ? (
              <input id="introducer-value" type="number" min={0} className="form-control" value={draft.value}
                onChange={(e) => onChange({ ...draft, value: e.target.value })} />
            ) : (
              <AmountInput id="introducer-value" value={draft.value} onChange={(value) => onChange({ ...draft, value })} />
            )}
          </div>
        </>
      )}
    </Modal>
  );
}
